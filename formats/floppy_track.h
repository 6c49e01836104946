#pragma once
// The bytes of an MFM floppy track as a floppy controller reads and writes them, and the layout
// an MSX's format lays down on a 2DD track: the marks, the gaps, and the CRC that guards every
// field. The one home of these facts for the DMK image and the machine's flux encoder and
// decoder alike.

#include <cstddef>
#include <cstdint>

// The marks: three A1 syncs (written with a clock left out) before an ID or data mark, three C2
// before the index mark.
constexpr uint8_t track_sync_byte = 0xA1;
constexpr uint8_t track_index_sync_byte = 0xC2;
constexpr int track_sync_count = 3;
constexpr uint8_t track_index_mark = 0xFC;
constexpr uint8_t track_id_mark = 0xFE;
constexpr uint8_t track_data_mark = 0xFB;
constexpr uint8_t track_deleted_data_mark = 0xF8;

// The MSX 2DD layout's gaps, in bytes, as its format writes them.
constexpr uint8_t track_gap_byte = 0x4E;
constexpr size_t track_gap4a_bytes = 80;    // 4E from the index to the index mark's sync
constexpr size_t track_sync_gap_bytes = 12; // 00 before each mark, for the data separator
constexpr size_t track_gap1_bytes = 50;     // 4E after the index mark
constexpr size_t track_gap2_bytes = 22;     // 4E between an ID field and its data field
constexpr size_t track_gap3_bytes = 84;     // 4E after a data field
// The least 4E after a data field, where the track's own length leaves less: the cells after its
// CRC's last bit let a data separator read that bit whole, and a controller pass on to the next
// ID field's sync gap.
constexpr size_t track_gap3_least_bytes = 8;

// CRC-16/CCITT (polynomial 1021h, MSB first, no final XOR) of bytes, continuing from crc: a
// field's CRC starts from FFFFh and covers its sync bytes, its mark and its contents.
uint16_t track_field_crc(const uint8_t* bytes, size_t count, uint16_t crc = 0xFFFF);
