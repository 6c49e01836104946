// The serial line to a flux board. The kernel's own termios2 record is used, not the C
// library's, because the reset needs a speed (10000) that the C library's fixed speeds lack.

#include "machine/board/board_line.h"

#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "machine/board/board_status.h"

namespace {

// Waits for the line to be ready one way, at most wait_ms. 0, or board_no_answer,
// board_line_gone.
int wait_for(const BoardLine& line, short events, int wait_ms) {
    pollfd entry{line.fd, events, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, wait_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return board_line_gone;
    }
    if (ready == 0) {
        return board_no_answer;
    }
    if (entry.revents & events) {
        return 0;
    }
    return board_line_gone; // POLLHUP, POLLERR, POLLNVAL without the line being ready
}

bool gone(int error) { return error != EAGAIN && error != EINTR; }

} // namespace

int board_open_line(const std::string& path, BoardLine& line) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == EBUSY ? board_in_use : board_no_line;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return board_in_use;
    }
    line.fd = fd;
    int result = board_raw_mode(fd);
    if (result == 0) {
        result = board_reset_line(line);
    }
    if (result != 0) {
        board_close_line(line);
    }
    return result;
}

void board_close_line(BoardLine& line) {
    if (line.fd >= 0) {
        close(line.fd);
        line.fd = -1;
    }
}

int board_raw_mode(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return board_no_line;
    }
    settings.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &settings) == 0 ? 0 : board_no_line;
}

int board_line_speed(int fd, uint32_t baud) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return board_no_line;
    }
    settings.c_cflag &= ~(CBAUD | CBAUD << IBSHIFT);
    settings.c_cflag |= BOTHER | BOTHER << IBSHIFT;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &settings) == 0 ? 0 : board_no_line;
}

int board_reset_line(const BoardLine& line) {
    if (ioctl(line.fd, TCFLSH, TCOFLUSH) != 0) {
        return board_no_line;
    }
    int result = board_line_speed(line.fd, board_clear_comms_baud);
    if (result == 0) {
        result = board_line_speed(line.fd, board_normal_baud);
    }
    if (result == 0 && ioctl(line.fd, TCFLSH, TCIFLUSH) != 0) {
        result = board_no_line;
    }
    return result;
}

int board_send(const BoardLine& line, const uint8_t* bytes, size_t count) {
    size_t sent = 0;
    while (sent < count) {
        const ssize_t written = write(line.fd, bytes + sent, count - sent);
        if (written > 0) {
            sent += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && gone(errno)) {
            return board_line_gone;
        }
        if (const int waited = wait_for(line, POLLOUT, line.answer_wait_ms); waited != 0) {
            return waited;
        }
    }
    return 0;
}

long board_receive_some(const BoardLine& line, uint8_t* bytes, size_t room) {
    return board_receive_within(line, bytes, room, line.answer_wait_ms);
}

long board_receive_within(const BoardLine& line, uint8_t* bytes, size_t room, int wait_ms) {
    for (;;) {
        const ssize_t got = read(line.fd, bytes, room);
        if (got > 0) {
            return got;
        }
        // A tty reads 0 bytes once it has hung up.
        if (got == 0 || gone(errno)) {
            return board_line_gone;
        }
        if (const int waited = wait_for(line, POLLIN, wait_ms); waited != 0) {
            return waited;
        }
    }
}

int board_receive(const BoardLine& line, uint8_t* bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        const long some = board_receive_some(line, bytes + got, count - got);
        if (some < 0) {
            return static_cast<int>(some);
        }
        got += static_cast<size_t>(some);
    }
    return 0;
}
