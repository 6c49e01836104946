// Routes a software interrupt to the machine's service for its vector.

#include "host/process.h"
#include "machine/core/interrupt_services.h"
#include "services/services.h"

void call_interrupt(uint8_t vector, Registers& regs) {
    exit_if_interrupted();
    switch (vector) {
    case 0x13:
        pcat_disk_service(regs);
        break;
    case 0x1B:
        pc98_disk_service(regs);
        break;
    case 0x21:
        dos_function_service(regs);
        break;
    case 0x25:
        dos_absolute_read(regs);
        break;
    case 0x26:
        dos_absolute_write(regs);
        break;
    case 0xDC:
        pc98_dos_extension(regs);
        break;
    default:
        // No handler behind the vector: the call returns with the registers unchanged.
        break;
    }
}

uint8_t peek_byte(uint16_t segment, uint16_t offset) {
    exit_if_interrupted();
    return work_area_byte(segment, offset);
}
