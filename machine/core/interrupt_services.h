#pragma once
// The interrupt services of the machine, one function per interrupt; call_interrupt routes
// each vector to its service.

#include "services/registers.h"

void pcat_disk_service(Registers& regs);                   // INT 13h, PC/AT BIOS disk services
void pc98_disk_service(Registers& regs);                   // INT 1Bh, PC-98 DISK-BIOS
void dos_function_service(Registers& regs);                // INT 21h, DOS functions 19h, 30h, 32h
void dos_absolute_read(Registers& regs);                   // INT 25h
void dos_absolute_write(Registers& regs);                  // INT 26h
void pc98_dos_extension(Registers& regs);                  // INT DCh, functions 12h and 13h
uint8_t work_area_byte(uint16_t segment, uint16_t offset); // the system work area
