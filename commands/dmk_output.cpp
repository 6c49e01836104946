// V's output as a DMK image: a track at a time, each laid out (formats/dmk.h) from the disk's own
// record of it where the machine gives one, else from the sectors the copy read. The sectors
// the copy could not read are laid with a data CRC that does not match, so a DMK says of them
// what the error image says.

#include "commands/dmk_output.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "disk/error_map.h"
#include "formats/dmk.h"
#include "host/files.h"
#include "host/status_line.h"
#include "services/services.h"

namespace {

// The cylinders past the format's that a copy looks at for IDs (tracks 80 to 84 of an 80-track
// disk, where some loaders keep a protection track).
constexpr int extra_cylinders = 5;

uint8_t header_flags(const MsxFormat& format) { return format.heads == 1 ? dmk_single_sided : 0; }

int write_header(const DmkOutput& output, int cylinders) {
    uint8_t header[dmk_header_bytes];
    dmk_make_header(cylinders, false, dmk_track_bytes, header);
    header[4] = header_flags(*output.format);
    return file_write_at(output.file, header, sizeof header, 0) == static_cast<long>(sizeof header)
               ? 0
               : -1;
}

long track_offset(const DmkOutput& output, int cylinder, int head) {
    DmkHeader header;
    header.sides = output.format->heads;
    header.track_bytes = dmk_track_bytes;
    return static_cast<long>(dmk_track_offset(header, cylinder, head));
}

void tell(int cylinder, int head, const char* text) {
    status_line_erase();
    std::fprintf(stderr, "quillet: cylinder %d head %d: %s\n", cylinder, head, text);
}

// True when the copy marked logical sector R of the track unreadable.
bool copy_found_unreadable(const DmkOutput& output, int cylinder, int head, int r) {
    int number = disk_sector_number(cylinder, head, output.format->heads,
                                    output.format->sectors_per_track, r);
    return error_map != nullptr && number >= 0 && number < error_map_bytes &&
           error_map[number] != error_code_none;
}

// The track's sectors 1 to S in the MSX layout from the bytes the copy read (plain: none for a
// track past the format's).
std::vector<DmkSectorLaid> standard_sectors(const DmkOutput& output, int cylinder, int head,
                                            const uint8_t* plain) {
    std::vector<DmkSectorLaid> sectors;
    if (plain == nullptr) {
        return sectors;
    }
    for (int r = 1; r <= output.format->sectors_per_track; ++r) {
        DmkSectorLaid& sector = sectors.emplace_back();
        sector.id[0] = static_cast<uint8_t>(cylinder);
        sector.id[1] = static_cast<uint8_t>(head);
        sector.id[2] = static_cast<uint8_t>(r);
        sector.id[3] = 2;
        const uint8_t* slot = plain + static_cast<size_t>(r - 1) * sector_bytes;
        sector.data.assign(slot, slot + sector_bytes);
        sector.data_crc_error = copy_found_unreadable(output, cylinder, head, r);
    }
    return sectors;
}

// The R of the logical sector the sector is (its ID that of a sector the copy read into the
// track's slots: the track's C and H, R 1 to S, N 2), or 0 when it is none.
int logical_slot(const DmkOutput& output, int cylinder, int head, const RecordedSector& sector) {
    if (sector.id[0] != cylinder || sector.id[1] != head || sector.id[3] != 2 || sector.id[2] < 1 ||
        sector.id[2] > output.format->sectors_per_track) {
        return 0;
    }
    return sector.id[2];
}

// The track's sectors as the disk records them. A sector that gave no data keeps what the copy
// holds for it (its slot, with the mark of an unreadable sector), else zeros, under a data CRC
// that does not match; a logical sector the copy could not read (the drive's failure, not the
// record's) the same.
std::vector<DmkSectorLaid> recorded_sectors(const DmkOutput& output, int cylinder, int head,
                                            const RecordedTrack& track, const uint8_t* plain) {
    std::vector<DmkSectorLaid> sectors;
    bool fm_told = false;
    std::vector<bool> slot_taken(static_cast<size_t>(output.format->sectors_per_track) + 1);
    for (const RecordedSector& recorded : track.sectors) {
        if (recorded.fm) {
            if (!fm_told) {
                tell(cylinder, head, "a sector recorded in FM is left out of the DMK");
                fm_told = true;
            }
            continue;
        }
        DmkSectorLaid& sector = sectors.emplace_back();
        std::memcpy(sector.id, recorded.id, 4);
        sector.deleted = recorded.deleted;
        sector.id_crc_error = recorded.id_crc_error;
        sector.no_data_mark = recorded.no_data_mark;
        sector.data_crc_error = recorded.data_crc_error;
        sector.data = recorded.data;
        int r = plain != nullptr ? logical_slot(output, cylinder, head, recorded) : 0;
        bool first_of_slot = r > 0 && !slot_taken[static_cast<size_t>(r)];
        if (first_of_slot) {
            slot_taken[static_cast<size_t>(r)] = true;
        }
        // A record with data keeps it as read, whatever its CRC; one without gets the copy's slot
        // (or zeros), and so does a sector the record has sound that the copy could not read.
        bool unread_by_copy = first_of_slot && copy_found_unreadable(output, cylinder, head, r);
        bool take_slot = recorded.unreadable || (unread_by_copy && !recorded.data_crc_error);
        if (!take_slot || sector.id_crc_error || sector.no_data_mark) {
            continue;
        }
        sector.data_crc_error = true;
        if (first_of_slot) {
            const uint8_t* slot = plain + static_cast<size_t>(r - 1) * sector_bytes;
            sector.data.assign(slot, slot + sector_bytes);
        } else if (sector.data.empty()) {
            sector.data.assign(size_t{128} << (sector.id[3] & 7), 0);
        }
    }
    return sectors;
}

// Writes the track of cylinder and head; plain holds the sectors the copy read (nullptr past the
// format's cylinders). 0, or -1.
int write_track(DmkOutput& output, int cylinder, int head, const uint8_t* plain) {
    RecordedTrack track;
    std::vector<DmkSectorLaid> sectors;
    if (machine_recorded_track(output.drive_number, cylinder, head, track) == 0) {
        sectors = recorded_sectors(output, cylinder, head, track, plain);
    } else {
        sectors = standard_sectors(output, cylinder, head, plain);
    }
    std::vector<uint8_t> bytes;
    if (dmk_lay_track(sectors, dmk_track_bytes, bytes) != 0) {
        tell(cylinder, head,
             "its sectors do not fit a DMK track of 6,272 bytes; only the sectors read are kept");
        sectors = standard_sectors(output, cylinder, head, plain);
        dmk_lay_track(sectors, dmk_track_bytes, bytes);
    }
    long at = track_offset(output, cylinder, head);
    return file_write_at(output.file, bytes.data(), bytes.size(), at) ==
                   static_cast<long>(bytes.size())
               ? 0
               : -1;
}

} // namespace

bool dmk_output_wanted(const char* file_name) { return dmk_name_says(file_name); }

void dmk_output_begin(DmkOutput& output, int file, uint8_t drive_number, const MsxFormat& format) {
    output.file = file;
    output.drive_number = drive_number;
    output.format = &format;
    output.gathered.clear();
    output.next_track = 0;
}

long dmk_output_write(DmkOutput& output, const uint8_t* bytes, size_t count) {
    const size_t track = static_cast<size_t>(track_bytes(*output.format));
    const int tracks = output.format->cylinders * output.format->heads;
    for (size_t i = 0; i < count;) {
        size_t take = track - output.gathered.size();
        take = take < count - i ? take : count - i;
        output.gathered.insert(output.gathered.end(), bytes + i, bytes + i + take);
        i += take;
        if (output.gathered.size() < track) {
            continue;
        }
        // The header with the first track: the first write cuts an existing file, which stays as
        // it was should the copy end before.
        if (output.next_track == 0 && write_header(output, output.format->cylinders) != 0) {
            return -1;
        }
        if (output.next_track < tracks) {
            int cylinder = output.next_track / output.format->heads;
            int head = output.next_track % output.format->heads;
            if (write_track(output, cylinder, head, output.gathered.data()) != 0) {
                return -1;
            }
        }
        ++output.next_track;
        output.gathered.clear();
    }
    return static_cast<long>(count);
}

int dmk_output_end(DmkOutput& output) {
    const MsxFormat& format = *output.format;
    int cylinders = format.cylinders;
    for (int cylinder = format.cylinders; cylinder < format.cylinders + extra_cylinders;
         ++cylinder) {
        bool any = false;
        for (int head = 0; head < format.heads; ++head) {
            RecordedTrack track;
            if (machine_recorded_track(output.drive_number, cylinder, head, track) == 0 &&
                !track.sectors.empty()) {
                any = true;
            }
        }
        if (!any) {
            continue;
        }
        // Every cylinder up to one that holds IDs has its tracks, empty ones laid as gap.
        for (int between = cylinders; between <= cylinder; ++between) {
            for (int head = 0; head < format.heads; ++head) {
                if (write_track(output, between, head, nullptr) != 0) {
                    return -1;
                }
            }
        }
        cylinders = cylinder + 1;
    }
    return write_header(output, cylinders);
}
