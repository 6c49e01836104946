// The kernel's termios2 record holds any rate; the C library's holds only its fixed speeds, so
// this file is apart from those that use the C library's.

#include "tests/board/emulator/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t line_speed(int fd) {
    termios2 settings{};
    return ioctl(fd, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}
