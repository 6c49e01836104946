// The board's serial line on a pseudo-terminal: opened raw and exclusively, speeds of any rate
// (the reset needs 10000 baud), the reset drops what the board had sent before.

#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "machine/board/board_line.h"
#include "machine/board/board_status.h"
#include "tests/support/folder_test.h"

namespace {

// A pseudo-terminal left as the kernel makes it (echo, line editing), held open at both ends.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        path = ptsname(master);
        slave = open(path.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
    }
    ~Pty() {
        close(slave);
        close(master);
    }
    termios2 settings() const {
        termios2 now{};
        EXPECT_EQ(ioctl(slave, TCGETS2, &now), 0);
        return now;
    }
};

TEST(BoardLine, OpensRawAtTheOrdinarySpeed) {
    Pty pty;
    BoardLine line;
    ASSERT_EQ(board_open_line(pty.path, line), 0);
    const termios2 now = pty.settings();
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(now.c_cflag & (PARENB | CRTSCTS), 0u);
    EXPECT_EQ(now.c_ospeed, 9600u);
    // Bytes pass untouched both ways: no CR-LF, no echo.
    const uint8_t sent[] = {0x0A, 0x0D, 0x03, 0x00, 0xFF};
    ASSERT_EQ(write(pty.master, sent, sizeof sent), 5);
    uint8_t got[5] = {};
    EXPECT_EQ(board_receive(line, got, 5), 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), std::vector<uint8_t>(sent, sent + 5));
    EXPECT_EQ(board_send(line, sent, sizeof sent), 0);
    uint8_t back[8] = {};
    EXPECT_EQ(read(pty.master, back, sizeof back), 5);
    board_close_line(line);
}

TEST(BoardLine, TakesAnySpeedTheResetNeeds) {
    Pty pty;
    ASSERT_EQ(board_line_speed(pty.slave, 10000), 0);
    EXPECT_EQ(pty.settings().c_ospeed, 10000u);
    EXPECT_EQ(pty.settings().c_ispeed, 10000u);
}

TEST(BoardLine, ResetDropsWhatTheBoardHadSentAndEndsAtTheOrdinarySpeed) {
    Pty pty;
    BoardLine line;
    line.fd = pty.slave;
    ASSERT_EQ(board_raw_mode(pty.slave), 0);
    const uint8_t stale[] = {7, 0, 0x55, 0x66};
    ASSERT_EQ(write(pty.master, stale, sizeof stale), 4);
    ASSERT_EQ(board_line_speed(pty.slave, 115200), 0);
    ASSERT_EQ(board_reset_line(line), 0);
    EXPECT_EQ(pty.settings().c_ospeed, 9600u);
    const uint8_t fresh = 0x42;
    ASSERT_EQ(write(pty.master, &fresh, 1), 1);
    uint8_t got = 0;
    line.answer_wait_ms = 1000;
    EXPECT_EQ(board_receive(line, &got, 1), 0);
    EXPECT_EQ(got, 0x42);
}

TEST(BoardLine, FailuresAreNamed) {
    Pty pty;
    BoardLine first;
    ASSERT_EQ(board_open_line(pty.path, first), 0);
    BoardLine second;
    EXPECT_EQ(board_open_line(pty.path, second), board_in_use);
    EXPECT_EQ(second.fd, -1);
    // Silence within the wait, then the board's end of the line closed.
    first.answer_wait_ms = 50;
    uint8_t byte = 0;
    EXPECT_EQ(board_receive(first, &byte, 1), board_no_answer);
    close(pty.master);
    close(pty.slave);
    pty.master = pty.slave = -1;
    EXPECT_EQ(board_receive(first, &byte, 1), board_line_gone);
    board_close_line(first);

    BoardLine none;
    EXPECT_EQ(board_open_line("/nonexistent/ttyACM0", none), board_no_line);
    const std::filesystem::path folder = make_test_folder();
    write_file(folder / "plain", "");
    EXPECT_EQ(board_open_line((folder / "plain").string(), none), board_no_line);
    EXPECT_EQ(none.fd, -1);
    std::filesystem::remove_all(folder);
}

} // namespace
