// The words for the results of the functions that speak to a flux board.

#include "machine/board/board_status.h"

const char* board_result_text(int result) {
    switch (result) {
    case board_done:
        return "done";
    case board_unknown_command:
        return "a command the board does not know";
    case board_no_drive_picked:
        return "no drive selected";
    case board_no_bus_chosen:
        return "no bus type set";
    case board_no_such_drive:
        return "no such drive unit";
    case board_no_such_pin:
        return "no such pin";
    case board_no_such_cylinder:
        return "no such cylinder";
    case board_saw_no_index:
        return "no index pulse (no disk)";
    case board_found_no_track0:
        return "track 0 not found (the head stepped out and never reached it)";
    case board_disk_protected:
        return "write protected";
    case board_read_overran:
        return "flux overflow on every try (the USB line did not keep up with the disk)";
    case board_write_underran:
        return "flux underflow on every try (the USB line did not keep up with the write)";
    case board_memory_full:
        return "out of board memory";
    case board_flash_full:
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
    case board_track0_not_set:
        return "no track-0 signal at cylinder 0";
    case board_track0_set_away:
        return "the track-0 signal away from cylinder 0";
    case board_identity_garbled:
        return "an identity record no board gives";
    case board_stream_garbled:
        return "a garbled flux stream";
    case board_stream_unknown_opcode:
        return "an unknown opcode in the flux stream";
    case board_flux_without_end:
        return "a read of flux without end (more than a few turns of the disk hold)";
    case board_flux_too_slow:
        return "a read of flux that did not end in time (a few turns of the disk)";
    default:
        return "an answer code the protocol does not have";
    }
}
