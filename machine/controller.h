#pragma once
// The floppy units and their controller: one attempt at a time on the disk in a unit. Every
// service (DOS, the PC-98 DISK-BIOS, the PC/AT BIOS) stands on these calls, so that a sector
// written through one reads back through another, a fault counts the attempts of all of them,
// and an eject or a disk swap is seen by all.

#include <cstddef>
#include <cstdint>

#include "machine/floppy_terms.h"

// The device classes through which the unit answers (0 for a unit not described).
uint8_t unit_answers(int unit);

// True when the unit holds a disk that has not been ejected.
bool unit_ready(int unit);

// Moves the unit's head to a cylinder (0 to 255), as a seek does. The eject point takes the
// disk out at the first attempt (READ ID, read or write) on its cylinder and head.
void unit_seek(int unit, int cylinder);

// The cylinder the unit's head is on (0 at start).
int unit_head_cylinder(int unit);

// One READ ID on the track under the head (the head's cylinder, the given head) in a density.
// On success stores the ID (C, H, R, N) of the first sector recorded on the track in that
// density. Not ready, no track in that density (E0h/02h) and faults with op "id" fail.
AttemptStatus controller_read_id(int unit, int head, Density density, uint8_t id[4]);

// One attempt to read the sector whose ID field is id (C, H, R, N) on the track under the head,
// in a density. Moves the first `bytes` bytes of the sector's data (at most its size) into
// buffer, also for a data CRC error; a missing sector moves nothing. *moved gets the count.
AttemptStatus controller_read_sector(int unit, int head, const uint8_t id[4], Density density,
                                     uint8_t* buffer, size_t bytes, size_t* moved);

// One attempt to write the first `bytes` bytes of the sector whose ID field is id, from buffer,
// onto the disk at once. A protected disk gives 70h/03h and writes nothing.
AttemptStatus controller_write_sector(int unit, int head, const uint8_t id[4], Density density,
                                      const uint8_t* buffer, size_t bytes);

// One attempt to move a run of `count` whole sectors R, R + 1, ... (C, H and N from first_id;
// `bytes` each) on the track under the head with one host call, the sectors one after another
// in buffer. True when all of them moved. False when they did not, or when the run is not one
// that a single call may move (a fault scripted on the track, a sector missing, damaged or
// deleted, a protected disk, data not in one piece); nothing is counted then, and the caller
// moves the sectors one at a time, which gives each its own status.
bool controller_read_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                         uint8_t* buffer, size_t bytes);
bool controller_write_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                          const uint8_t* buffer, size_t bytes);

// The parts of a transfer that crosses tracks (a DOS call) moved with one host call, when the
// unit has no fault scripted and no eject point, every part is a run (as above) and the parts
// follow one another in the disk file; the head ends on the last part's cylinder. True when all
// moved; false otherwise, having moved nothing that counts, and the caller goes track by track.
bool controller_move_runs(int unit, const RunPart parts[], int part_count, Density density,
                          uint8_t* buffer, size_t bytes, bool write);

// The highest sector number (R) recorded in a density on the track under the unit's head, where
// a multi-track transfer goes on to the other head; 0 when the drive is empty or the track
// records no sector in that density, or a drive has not read it yet. Makes no attempt, so no
// fault is counted.
int controller_track_last_sector(int unit, int head, Density density);

// The operator's swap at a prompt: every unit with a `next` list takes out its disk and puts
// in the next one of the list (none once the list is used up). console_wait_key calls it when
// the key has come.
void units_next_disks();
