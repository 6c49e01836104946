// Placeholder until the work area is built.

#include "platform/interrupt_services.h"

uint8_t work_area_byte(uint16_t, uint16_t) { return 0; }
