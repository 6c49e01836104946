#pragma once
// The speed a serial line is set to, in bits a second, whether set by a fixed speed or any rate.

#include <cstdint>

// The line's output speed, or 0 when fd is no serial line.
uint32_t line_speed(int fd);
