// The words for the results of the functions that speak to a flux board.

#include "machine/board/board_status.h"

const char* board_result_text(int result) {
    switch (result) {
    case 0:
        return "done";
    case board_ack_bad_command:
        return "command not known to the board";
    case board_ack_no_index:
        return "no index pulse (no disk)";
    case board_ack_no_track0:
        return "track 0 not found";
    case board_ack_flux_overflow:
        return "flux overflow";
    case board_ack_flux_underflow:
        return "flux underflow";
    case board_ack_write_protected:
        return "write protected";
    case board_ack_no_unit:
        return "no drive selected";
    case board_ack_no_bus:
        return "no bus type set";
    case board_ack_bad_unit:
        return "no such drive unit";
    case board_ack_bad_pin:
        return "no such pin";
    case board_ack_bad_cylinder:
        return "no such cylinder";
    case board_ack_out_of_sram:
        return "out of board memory";
    case board_ack_out_of_flash:
        return "out of board flash";
    case board_no_answer:
        return "no answer";
    case board_other_version:
        return "another protocol version";
    case board_line_gone:
        return "the board went away";
    case board_garbled:
        return "garbled answer";
    case board_in_use:
        return "in use";
    case board_no_line:
        return "not a serial line";
    case board_track0_wrong:
        return "track 0 signal wrong after a seek";
    default:
        return "board error";
    }
}
