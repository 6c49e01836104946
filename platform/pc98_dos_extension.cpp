// Placeholder until the service is built: answers as no service would.

#include "platform/interrupt_services.h"

void pc98_dos_extension(Registers& regs) { regs.carry = true; }
