#pragma once
// The services of the machine that the program's own code calls: interrupts with their
// registers, the system work area, the console and the heap. The machine in machine/
// supplies them; unit tests of the disk layers link a recording stand-in instead, so the
// choice is made when linking and the program's code holds no callbacks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/recorded_track.h"
#include "services/registers.h"

// Reads the machine description named by QUILLET_MACHINE (or takes the host machine when it
// is unset or empty). A description that cannot be used ends the program with status 1 and one
// message.
void machine_start();

// Sets `lines` to the drives a run would use, one line each (with a newline) in the order of their
// letters: what stands behind each letter and how it stands now, seen without taking any drive.
// With QUILLET_MACHINE, a first line names the description, and each letter's line its unit's
// disks; a description that cannot be used ends the program as machine_start does.
void machine_drive_lines(std::string& lines);

// True when writing the named file would change one of the machine's disks (a unit's disk or
// one of its next disks): the name leads, through links, to a file the disk is made of, or to
// one its kind would take as its own (a stream name of a KryoFlux set's folder, made yet or
// not). A command must not write such a file, since it would destroy the disk it may be reading.
bool machine_disk_file(const char* name);

// Raises a software interrupt: 13h, 1Bh, 21h, 25h, 26h or DCh. The registers carry the inputs
// in and the results out; carry is the carry flag on return.
void call_interrupt(uint8_t vector, Registers& regs);

// Reads one byte of the machine's memory outside the program (the system work area).
uint8_t peek_byte(uint16_t segment, uint16_t offset);

// Throws away every key already waiting at the console.
void console_discard_keys();

// Waits for one key, read without echo, and gives its value. When no key can ever come
// (end of input) or the user presses Ctrl-C, the line on standard error (the prompt's question)
// is ended and the program ends with status 1.
int console_wait_key();

// Allocates a zero-filled block from the program's heap; nullptr when it does not fit.
void* heap_alloc(size_t bytes);

// Gives a block of heap_alloc back; nullptr is allowed.
void heap_free(void* block);

// Has the disk behind a DOS drive (0 the current drive, 1 A, 2 B, ...) keep the flux of every
// track read from it from now on in an SCP file made at `name` (as a copy's image is made), the
// disk itself left untouched. 0; 1 when the disk there is not read live from a flux board
// (nothing is made); -1 when the file cannot be made (host files.h file_open_failure says why).
int machine_keep_flux(uint8_t drive_number, const char* name);

// Ends machine_keep_flux: the file written whole and on the storage device. 0 (also when
// nothing is kept), or -1 with `reason`, the system's words.
int machine_end_keeping_flux(std::string& reason);

// Gives the sectors of the track of cylinder and head as the disk behind a DOS drive (0 the
// current drive, 1 A, 2 B, ...) records them: every ID in track order with its data as read,
// CRC errors, deleted and missing data marks as found (the track kept from the copy's own read
// of it, else read now). 0 with track set (no sectors where the disk holds no such track); 1
// when no disk there can tell (an empty drive, a disk that cannot be read now).
int machine_recorded_track(uint8_t drive_number, int cylinder, int head, RecordedTrack& track);

// What machine_write_laid_track gives.
enum LaidTrackWrite : int {
    LAID_WRITTEN = 0,
    LAID_NOT_TAKEN = 1, // the disk there writes sectors only (all but a flux board's)
    LAID_PROTECTED = 2, // the disk is write protected
    LAID_NOT_READY = 3, // no disk, or none that can be used now
    LAID_TOO_LONG = 4,  // its fields run past what one turn of the drive holds
    LAID_FAILED = 5,    // the write failed otherwise
};

// Writes a whole track of the disk behind a DOS drive (0 the current drive, 1 A, ...) as `track`
// lays it out, for a disk that writes whole tracks.
LaidTrackWrite machine_write_laid_track(uint8_t drive_number, int cylinder, int head,
                                        const LaidTrack& track);
