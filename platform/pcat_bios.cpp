// Placeholder until the service is built: answers as no service would.

#include "platform/interrupt_services.h"

void pcat_disk_service(Registers& regs) { regs.carry = true; }
