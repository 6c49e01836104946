#pragma once
// What M and N share: the part of a new virtual disk file after its boot sector.

#include <cstdint>

// Writes the two FATs, the empty root directory and the zero data area of the MediaType media
// (any other value: MEDIA_2DD9) to file, which is open for writing just after the boot sector,
// then closes the file and gives the buffer back; both pass into its ownership. buffer holds at
// least 1024 bytes and is overwritten. Gives 0; a write that falls short ends the program with
// "Can't write Virtual disk file.\n" and status 1.
int finish_new_image(uint8_t* buffer, int file, int16_t media);

// The work buffer of M and N: only its first 1024 bytes are used.
constexpr int new_image_buffer_bytes = 4096;
