// The files of a KryoFlux set as the folder holds them: each named in a reason as every shown
// name is (escaped), and each that is no stream said for what it is, looked at without being
// opened, so that a FIFO never holds the program up.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/shown_name.h"
#include "machine/flux/kryoflux_reader.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/flux_fixture.h"

namespace {

namespace fs = std::filesystem;

// A stream of one revolution of four fluxes between two index pulses.
std::vector<uint8_t> small_stream() {
    return {0x0D, 0x02, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // index at 0
            0x30, 0x30, 0x30, 0x30,                                     // four fluxes
            0x0D, 0x02, 0x0C, 0x00, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // index at 4
            0x0D, 0x03, 0x08, 0x00, 4, 0, 0, 0, 0, 0, 0, 0,             // stream end at 4
            0x0D, 0x0D, 0x0D, 0x0D};
}

class StreamSetFiles : public testing::Test {
  protected:
    void SetUp() override {
        folder = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
        write_bytes((folder / "disk00.0.raw").string(), small_stream());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The reason the set named by disk00.0.raw is refused for, or "" when it opens.
    std::string refusal() {
        KryofluxSet set;
        std::string reason;
        return kryoflux_open((folder / "disk00.0.raw").c_str(), set, reason) == 0 ? "" : reason;
    }

    fs::path folder;
};

// Every file of the set's name that is no regular file, or a link that leads to none, is said
// for what it is.
TEST_F(StreamSetFiles, OneThatIsNoStreamIsSaidForWhatItIs) {
    const fs::path other = folder / "disk05.1.raw";
    const struct {
        const char* name;
        std::function<void()> make;
        const char* words;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(other.c_str(), 0600), 0); }, "is a FIFO"},
        {"folder", [&] { fs::create_directory(other); }, "is a folder"},
        {"device", [&] { fs::create_symlink("/dev/zero", other); }, "is a device"},
        {"broken_link", [&] { fs::create_symlink("nowhere.raw", other); }, "is a broken link"},
        {"looping_link", [&] { fs::create_symlink(other.filename(), other); },
         "is a link that loops"},
        {"cut_short",
         [&] {
             write_bytes(other.string(), {0x0D, 0x02, 0x0C});
         },
         "ends early (no end-of-file block)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(other);
        c.make();
        EXPECT_EQ(refusal(), std::string("belongs to a stream set whose disk05.1.raw ") + c.words);
    }
    fs::remove_all(other);
    EXPECT_EQ(refusal(), "");
}

// A file of the set replaced by a FIFO after the set was opened is said so at the track's read,
// which does not wait for a writer.
TEST_F(StreamSetFiles, OneReplacedByAFifoIsSaidAtTheRead) {
    KryofluxSet set;
    std::string reason;
    ASSERT_EQ(kryoflux_open((folder / "disk00.0.raw").c_str(), set, reason), 0) << reason;
    fs::remove(folder / "disk00.0.raw");
    ASSERT_EQ(mkfifo((folder / "disk00.0.raw").c_str(), 0600), 0);
    FluxTrack track;
    EXPECT_EQ(kryoflux_read_track(set, 0, 0, track, reason), -1);
    EXPECT_EQ(reason, "has a stream disk00.0.raw that is a FIFO");
}

// The name of another file of the set is shown as every name from outside is: its escape codes
// and a newline written as escapes, so that the reason stays one line and moves no cursor.
TEST_F(StreamSetFiles, TheirNamesAreEscapedInTheReasons) {
    const std::string prefix = "\x1b]0;owned\x07\x1b[2J\nx";
    const fs::path named = folder / (prefix + "00.0.raw");
    write_bytes(named.string(), small_stream());
    const std::string other = prefix + "03.1.raw";
    write_bytes((folder / other).string(), {0x0D, 0x02});
    KryofluxSet set;
    std::string reason;
    ASSERT_EQ(kryoflux_open(named.c_str(), set, reason), -1);
    EXPECT_EQ(reason, "belongs to a stream set whose " + shown_name(other) +
                          " ends early (no end-of-file "
                          "block)");
    EXPECT_EQ(reason.find_first_of("\x1b\x07\n"), std::string::npos) << reason;

    // At a track's read: a stream whose end position is not the bytes received.
    std::vector<uint8_t> wrong_end = small_stream();
    wrong_end[40] = 3;
    write_bytes((folder / other).string(), wrong_end);
    ASSERT_EQ(kryoflux_open(named.c_str(), set, reason), 0) << reason;
    FluxTrack track;
    EXPECT_EQ(kryoflux_read_track(set, 3, 1, track, reason), -1);
    EXPECT_EQ(reason, "has a stream " + shown_name(other) +
                          " that ends early (its stream is cut "
                          "short)");
    EXPECT_EQ(reason.find_first_of("\x1b\x07\n"), std::string::npos) << reason;
}

} // namespace
