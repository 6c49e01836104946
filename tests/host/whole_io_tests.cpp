// Moving whole transfers: one piece or several, at an offset or at the descriptor's position, a
// pipe that delivers a transfer in small parts, and the end of a file.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/whole_io.h"
#include "tests/support/folder_test.h"
#include "tests/support/same_bytes.h"

namespace {

using WholeIo = InFolder<>;

// A pattern that tells every byte's place.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    return bytes;
}

// The pieces of buffer cut at `cuts` (the sizes of all but the last piece).
std::vector<iovec> pieces_of(std::string& buffer, const std::vector<size_t>& cuts) {
    std::vector<iovec> pieces;
    size_t at = 0;
    for (size_t cut : cuts) {
        pieces.push_back({buffer.data() + at, cut});
        at += cut;
    }
    pieces.push_back({buffer.data() + at, buffer.size() - at});
    return pieces;
}

struct Shape {
    const char* title;
    std::vector<size_t> cuts; // none: a single piece
    long long offset;         // at_position: at the descriptor's position, after 100 bytes
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.title; }

class WholeIoShapes : public InFolder<testing::TestWithParam<Shape>> {};

TEST_P(WholeIoShapes, WriteThenReadBackMovesEveryByteInPlace) {
    const Shape& shape = GetParam();
    std::string file = (folder / "f.bin").string();
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string lead(100, 'L');
    ASSERT_EQ(write_fully(fd, lead.data(), lead.size(), 0), 100);
    ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
    std::string data = pattern(9000);
    std::string source = data;
    std::vector<iovec> out = pieces_of(source, shape.cuts);
    ASSERT_EQ(
        write_vector_fully(fd, out.data(), static_cast<int>(out.size()), data.size(), shape.offset),
        static_cast<long>(data.size()));
    long long at = shape.offset == at_position ? 100 : shape.offset;
    ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
    std::string back(data.size(), '\0');
    std::vector<iovec> in = pieces_of(back, shape.cuts);
    ASSERT_EQ(
        read_vector_fully(fd, in.data(), static_cast<int>(in.size()), back.size(), shape.offset),
        static_cast<long>(back.size()));
    EXPECT_SAME_BYTES(back, data);
    std::string whole(static_cast<size_t>(at) + data.size(), '\0');
    ASSERT_EQ(read_fully(fd, whole.data(), whole.size(), 0), static_cast<long>(whole.size()));
    EXPECT_SAME_BYTES(whole.substr(static_cast<size_t>(at)), data);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeIoShapes,
    testing::Values(Shape{"one_piece_at_an_offset", {}, 4000},
                    Shape{"one_piece_at_the_position", {}, at_position},
                    Shape{"three_pieces_at_an_offset", {512, 16}, 704},
                    Shape{"three_pieces_at_the_position", {512, 16}, at_position}),
    [](const auto& info) { return std::string(info.param.title); });

// A pipe whose writer sends the bytes in small parts: each call moves only what has come, and the
// move goes on until all of it has.
TEST_F(WholeIo, ReadsFromAPipeThatDeliversInParts) {
    for (int count : {1, 3}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::string data = pattern(5000);
        std::thread writer([&] {
            for (size_t at = 0; at < data.size(); at += 700) {
                size_t part = std::min<size_t>(700, data.size() - at);
                ASSERT_EQ(write(ends[1], data.data() + at, part), static_cast<ssize_t>(part));
                std::this_thread::yield();
            }
            close(ends[1]);
        });
        std::string back(data.size(), '\0');
        std::vector<iovec> in =
            pieces_of(back, count == 1 ? std::vector<size_t>{} : std::vector<size_t>{1000, 1});
        EXPECT_EQ(read_vector_fully(ends[0], in.data(), static_cast<int>(in.size()), back.size(),
                                    at_position),
                  static_cast<long>(back.size()));
        writer.join();
        close(ends[0]);
        EXPECT_SAME_BYTES(back, data) << count << " piece(s)";
    }
}

// At the end of a file a plain read stops with what there was; a vector read, which must move
// all of its pieces, fails with EIO.
TEST_F(WholeIo, TheEndOfTheFile) {
    std::string file = (folder / "short.bin").string();
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string data = pattern(1000);
    ASSERT_EQ(write_fully(fd, data.data(), data.size(), 0), 1000);
    std::string back(4096, '\0');
    EXPECT_EQ(read_fully(fd, back.data(), back.size(), 200), 800);
    EXPECT_SAME_BYTES(back.substr(0, 800), data.substr(200));
    for (int count : {1, 2}) {
        std::vector<iovec> in =
            pieces_of(back, count == 1 ? std::vector<size_t>{} : std::vector<size_t>{512});
        errno = 0;
        EXPECT_EQ(read_vector_fully(fd, in.data(), static_cast<int>(in.size()), back.size(), 0),
                  -1);
        EXPECT_EQ(errno, EIO) << count << " piece(s)";
    }
    close(fd);
}

} // namespace
