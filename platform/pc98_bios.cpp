// Placeholder until the service is built: answers as no service would.

#include "platform/interrupt_services.h"

void pc98_disk_service(Registers& regs) { regs.carry = true; }
