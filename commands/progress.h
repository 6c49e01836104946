#pragma once
// The progress line of V and R: disk k of n, the track being moved, the sectors that could not
// be moved so far and the time left, on one line of a terminal updated in place. Where
// standard error is no terminal nothing at all is written. The time left counts only the time
// spent moving tracks, not the waits at the prompt between disks.

// Begins a run of disk_count disks of tracks_per_disk tracks each (disk_tracks of their format).
void progress_start(int disk_count, int tracks_per_disk);

// Shows that track (from 0, track_index) of disk (from 0) is being moved.
void progress_track(int disk, int track);

// Adds sectors that could not be moved (read, written or verified) to the count shown.
void progress_count_failed(int sectors);

// The run waits for the user: the line goes, and the time until progress_resume is not counted.
void progress_pause();
void progress_resume();

// The run is over: the line goes.
void progress_end();

// The copy has come to its end: on a terminal only (where the progress line was drawn), one
// closing line says what went from where to where, in how long, whether it was read back
// (verified), how many sectors could not be moved (failed_as says how: "unreadable", "not
// written") and, when some could not, the error image that marks them (nullptr: none).
void progress_report_copy(const char* from, const char* to, int sectors_per_disk,
                          const char* failed_as, bool verified, const char* error_image);
