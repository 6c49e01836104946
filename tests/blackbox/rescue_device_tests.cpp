// A rescue pass on a real block device with real read errors: a loop device under a
// device-mapper table whose "error" target fails one 4 KiB page of the disk (sectors 224 to
// 231), so the host's reads there end in EIO. V through the PC/AT BIOS marks those sectors;
// once the table is made whole again (the disk "in a better drive"), one pass recovers them.
// Needs root, losetup and dmsetup; skipped where they are missing.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int first_bad = 224; // 4 KiB aligned: the page cache fails the page as a whole
constexpr int bad_count = 8;
constexpr int disk_sectors = 1440;

class RescueOnDevice : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder<>::SetUp();
        if (geteuid() != 0 ||
            run_tool(folder, "command -v losetup && command -v dmsetup").status != 0) {
            GTEST_SKIP() << "needs root, losetup and dmsetup";
        }
        disk = raw_2dd(9);
        write_file(folder / "backing.img", disk);
        ToolResult attached = run_tool(folder, "losetup --find --show backing.img");
        if (attached.status != 0) {
            GTEST_SKIP() << "no loop device: " << attached.output;
        }
        loop = attached.output.substr(0, attached.output.find('\n'));
        name = "quillet-rescue-" + std::to_string(getpid());
        // The node under /dev/mapper is made here too: without udev nothing else makes it.
        ToolResult made = run_tool(folder, "dmsetup create --noudevsync " + name + " --table '" +
                                               failing_table() + "' && dmsetup mknodes " + name);
        if (made.status != 0) {
            run_tool(folder, "losetup -d " + loop);
            loop.clear();
            GTEST_SKIP() << "device mapper unavailable: " << made.output;
        }
        mapped = true;
    }
    void TearDown() override {
        if (mapped) {
            run_tool(folder, "dmsetup remove --noudevsync " + name);
        }
        if (!loop.empty()) {
            run_tool(folder, "losetup -d " + loop);
        }
        InFolder<>::TearDown();
    }
    std::string failing_table() {
        return "0 " + std::to_string(first_bad) + " linear " + loop + " 0\n" +
               std::to_string(first_bad) + " " + std::to_string(bad_count) + " error\n" +
               std::to_string(first_bad + bad_count) + " " +
               std::to_string(disk_sectors - first_bad - bad_count) + " linear " + loop + " " +
               std::to_string(first_bad + bad_count);
    }
    // Puts the whole disk back under the same device.
    void make_whole() {
        ToolResult swapped = run_tool(folder, "dmsetup load " + name + " --table '0 " +
                                                  std::to_string(disk_sectors) + " linear " + loop +
                                                  " 0' && dmsetup resume --noudevsync " + name);
        ASSERT_EQ(swapped.status, 0) << swapped.output;
    }

    std::string disk;
    std::string loop;
    std::string name;
    bool mapped = false;
};

TEST_F(RescueOnDevice, FailedPageIsRecoveredOnceTheDeviceReads) {
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"/dev/mapper/" + name + "\"\n");
    RunResult copied = run_quillet({"V", "A:", "game.dsk", "/AT"}, options);
    ASSERT_EQ(copied.status, 0) << copied.err;
    std::vector<int> bad;
    std::map<int, uint8_t> codes;
    std::string marked = disk;
    for (int n = first_bad; n < first_bad + bad_count; ++n) {
        bad.push_back(n);
        // A failed host read is INT 13h status 20h: error code 12, error image byte 0Ch.
        codes[n] = 0x0C;
        marked = with_unreadable_mark(marked, static_cast<size_t>(n), 12, no_data_pattern());
    }
    EXPECT_EQ(copied.err,
              expected_err(bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n" +
                           sector_lines("Read", bad)));
    EXPECT_TRUE(read_file(folder / "game.dsk") == marked);
    EXPECT_EQ(read_file(folder / "game.DDS"), error_image(codes));

    // Still failing: the pass reads them again and keeps them marked.
    RunResult unchanged = run_quillet({"V", "A:", "game.dsk", "/AT", "/U"}, options);
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_EQ(unchanged.err,
              expected_err(bios_preamble("/AT", 9) + "Rescuing Virtual disk from real disk...\n"
                                                     "8 sectors are still unreadable.\n"));
    EXPECT_TRUE(read_file(folder / "game.dsk") == marked);

    make_whole();
    RunResult rescued = run_quillet({"V", "A:", "game.dsk", "/AT", "/U"}, options);
    EXPECT_EQ(rescued.status, 0);
    std::string recovered;
    for (int n : bad) {
        recovered += "Recovered sector " + std::to_string(n) + ".\n";
    }
    EXPECT_EQ(rescued.err,
              expected_err(bios_preamble("/AT", 9) + "Rescuing Virtual disk from real disk...\n" +
                           recovered + "0 sectors are still unreadable.\n"));
    EXPECT_TRUE(read_file(folder / "game.dsk") == disk);
    EXPECT_EQ(read_file(folder / "game.DDS"), error_image());
}

} // namespace
