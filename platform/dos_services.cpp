// Placeholder until the DOS services are built.

#include "platform/interrupt_services.h"

void dos_function_service(Registers& regs) { set_low_byte(regs.ax, 0xFF); }
void dos_absolute_read(Registers& regs) { regs.carry = true; }
void dos_absolute_write(Registers& regs) { regs.carry = true; }
