#pragma once
// The data rate a track was recorded at, measured from its flux. MFM puts two, three or four
// cells between transitions, so the shortest intervals of a revolution are two cells: one data
// bit's time, 4 us on a 2DD disk (250 kbit/s), 2 us on a high density one (500 kbit/s).

#include <cstdint>
#include <vector>

// The data bits a second of one revolution's flux, in kbit/s, rounded to the nearest rate a PC
// controller reads at (250, 300, 500 or 1000); 0 when the revolution holds too little flux.
uint32_t flux_data_rate_kbps(const std::vector<uint32_t>& intervals_ns);

// The same rounding of a bitstream's bit rate (bits a second); 0 when it names none.
uint32_t bitstream_data_rate_kbps(uint32_t bit_rate);

// True for a rate a 2DD drive does not read: high density (500 kbit/s) and above.
bool rate_beyond_2dd(uint32_t rate_kbps);
