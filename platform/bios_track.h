#pragma once
// What a BIOS knows of a track beyond one attempt: where it ends, for the controller's
// multi-track mode.

#include "platform/controller.h"

// The highest sector number (R) recorded in a density on the track under the unit's head;
// 0 when the drive is empty or the track records no sector in that density. Makes no attempt,
// so no fault is counted.
int bios_track_last_sector(int unit, int head, Density density);
