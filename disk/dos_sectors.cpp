// Placeholder until DOS sector access is built.

#include "disk/dos_sectors.h"

int dos_major_version = 0;

void dos_start() {}
uint8_t dos_drive_number(const char*) { return 0; }
const uint8_t* dos_get_dpb(uint8_t) { return nullptr; }
DosMedia dos_media_check(uint8_t) { return DOSMEDIA_UNSUPPORTED; }
int dos_read_sectors(void*, uint8_t, uint16_t, uint32_t) { return -1; }
int dos_write_sectors(const void*, uint8_t, uint16_t, uint32_t) { return -1; }
