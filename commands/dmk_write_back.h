#pragma once
// R from a DMK file: onto a disk that writes whole tracks (a flux board), each track as the DMK
// lays it out, so that a protected disk is written back whole; onto any other disk, the logical
// sectors as R writes a plain file's, with one line for each track that cannot be reproduced so.

#include <cstdint>

#include "image/virtual_disk_file.h"

// Writes the DMK file `name` (open in image, checked as R checks its file) onto the disk in the
// DOS drive drive_number track by track, every track the DMK holds, when the disk takes whole
// tracks; with /V each track is read back and its sectors compared with the DMK's, each that
// differs named in one line and counted in *unverified. 0 when the disk took the tracks; 1
// when it writes sectors only, nothing written, after the lines that name each track of the
// DMK a drive writing sectors cannot reproduce. A failed write ends the command with
// cant_write (or its own line for a track longer than the drive's turn), giving buffer back.
int write_dmk_tracks(const char* name, VirtualDiskFile& image, uint8_t drive_number,
                     const char* cant_write, void* buffer, int* unverified);
