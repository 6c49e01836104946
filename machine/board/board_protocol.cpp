// The commands of a flux board.

#include "machine/board/board_protocol.h"

#include <chrono>

#include "machine/board/board_status.h"

namespace {

void put_u16(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(std::vector<uint8_t>& bytes, uint32_t value) {
    put_u16(bytes, value);
    put_u16(bytes, value >> 16);
}

uint32_t u32_at(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// A command of its number and parameters, with the length byte that counts them all.
std::vector<uint8_t> command_of(uint8_t number, const std::vector<uint8_t>& parameters = {}) {
    std::vector<uint8_t> command;
    command.reserve(2 + parameters.size());
    command.push_back(number);
    command.push_back(static_cast<uint8_t>(2 + parameters.size()));
    for (uint8_t parameter : parameters) {
        command.push_back(parameter);
    }
    return command;
}

// One read of the flux and its status; its stream must end within the bound, counted from the
// command. 0, or the errors of board_read_flux.
int read_flux_once(const BoardLine& line, const std::vector<uint8_t>& command,
                   const BoardReadBound& bound, std::vector<uint8_t>& stream) {
    using Clock = std::chrono::steady_clock;
    stream.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bound.time_ms);
    if (const int result = board_command(line, command); result != 0) {
        return result;
    }
    // The end byte is the only 0 a stream holds: every other byte of it is 1 or more. What has
    // come is taken before the deadline is looked at, so that a host slow to read never makes a
    // stream that did end late.
    uint8_t chunk[4096];
    while (stream.empty() || stream.back() != 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const long long left_ms = left.count() > 0 ? left.count() : 0;
        const int wait_ms =
            left_ms < line.answer_wait_ms ? static_cast<int>(left_ms) : line.answer_wait_ms;
        const long got = board_receive_within(line, chunk, sizeof chunk, wait_ms);
        if (got == board_no_answer && Clock::now() >= deadline) {
            return board_flux_too_slow;
        }
        if (got < 0) {
            return static_cast<int>(got);
        }
        for (long i = 0; i < got; ++i) {
            stream.push_back(chunk[i]);
            if (chunk[i] == 0 && i + 1 < got) {
                return board_stream_garbled; // bytes after the end of the stream
            }
        }
        if (stream.size() > bound.bytes) {
            return board_flux_without_end;
        }
    }
    return board_command(line, command_of(board_request_flux_result));
}

// One write of the flux and its status. 0, or the errors of board_write_flux.
int write_flux_once(const BoardLine& line, const std::vector<uint8_t>& command,
                    const std::vector<uint8_t>& stream) {
    if (const int result = board_command(line, command); result != 0) {
        return result;
    }
    if (const int result = board_send(line, stream.data(), stream.size()); result != 0) {
        return result;
    }
    // The board's one byte once the write is done, before its status can be asked for.
    uint8_t done = 0;
    if (const int result = board_receive(line, &done, 1); result != 0) {
        return result;
    }
    return board_command(line, command_of(board_request_flux_result));
}

} // namespace

int board_command(const BoardLine& line, const std::vector<uint8_t>& command) {
    if (const int result = board_send(line, command.data(), command.size()); result != 0) {
        return result;
    }
    uint8_t answer[2] = {};
    if (const int result = board_receive(line, answer, sizeof answer); result != 0) {
        return result;
    }
    if (answer[0] != command[0]) {
        return board_garbled;
    }
    return answer[1];
}

int board_get_info(const BoardLine& line, BoardInfo& info) {
    const uint8_t firmware_record = 0;
    if (const int result =
            board_command(line, command_of(board_request_identity, {firmware_record}));
        result != 0) {
        return result;
    }
    uint8_t record[board_info_bytes] = {};
    if (const int result = board_receive(line, record, sizeof record); result != 0) {
        return result;
    }
    // A flag of the main firmware other than 0 or 1, or a sample clock no board runs at, is no
    // board's record, whatever its version says.
    if (record[2] > 1) {
        return board_identity_garbled;
    }
    info.major = record[0];
    info.minor = record[1];
    info.main_firmware = record[2] != 0;
    info.last_command = record[3];
    info.sample_hz = u32_at(record + 4);
    info.model = record[8];
    info.submodel = record[9];
    const bool too_old = info.major < board_oldest_major ||
                         (info.major == board_oldest_major && info.minor < board_oldest_minor);
    if (!info.main_firmware || too_old || info.last_command < board_request_pin_level ||
        info.sample_hz == 0) {
        return board_other_version;
    }
    if (info.sample_hz < board_least_sample_hz || info.sample_hz > board_most_sample_hz) {
        return board_identity_garbled;
    }
    return 0;
}

int board_set_bus_type(const BoardLine& line, BoardBus bus) {
    return board_command(line, command_of(board_request_bus, {static_cast<uint8_t>(bus)}));
}

int board_select(const BoardLine& line, uint8_t unit) {
    return board_command(line, command_of(board_request_pick_drive, {unit}));
}

int board_deselect(const BoardLine& line) {
    return board_command(line, command_of(board_request_drop_drive));
}

int board_motor(const BoardLine& line, uint8_t unit, bool on) {
    return board_command(line, command_of(board_request_motor, {unit, static_cast<uint8_t>(on)}));
}

int board_head(const BoardLine& line, uint8_t head) {
    return board_command(line, command_of(board_request_side, {head}));
}

int board_seek(const BoardLine& line, int cylinder) {
    // A signed byte of cylinder while it fits, else the two-byte form.
    std::vector<uint8_t> parameters = {static_cast<uint8_t>(cylinder)};
    if (cylinder < -128 || cylinder > 127) {
        parameters.push_back(static_cast<uint8_t>(cylinder >> 8));
    }
    if (const int result = board_command(line, command_of(board_request_step, parameters));
        result != 0) {
        return result;
    }
    bool high = true;
    if (const int result = board_get_pin(line, board_pin_track0, high); result != 0) {
        return result;
    }
    const bool at_track0 = !high;
    if (cylinder == 0 && !at_track0) {
        return board_track0_not_set;
    }
    return cylinder > 0 && at_track0 ? board_track0_set_away : 0;
}

int board_get_pin(const BoardLine& line, uint8_t pin, bool& high) {
    if (const int result = board_command(line, command_of(board_request_pin_level, {pin}));
        result != 0) {
        return result;
    }
    uint8_t level = 0;
    if (const int result = board_receive(line, &level, 1); result != 0) {
        return result;
    }
    high = level != 0;
    return 0;
}

int board_write_protected(const BoardLine& line, bool& write_protected) {
    bool high = true;
    const int result = board_get_pin(line, board_pin_write_protect, high);
    write_protected = !high;
    return result;
}

int board_disk_changed(const BoardLine& line, bool& changed) {
    bool high = true;
    const int result = board_get_pin(line, board_pin_disk_change, high);
    changed = !high;
    return result;
}

int board_read_flux(const BoardLine& line, uint32_t ticks, uint16_t max_index,
                    const BoardReadBound& bound, std::vector<uint8_t>& stream) {
    std::vector<uint8_t> parameters;
    put_u32(parameters, ticks);
    put_u16(parameters, max_index);
    const std::vector<uint8_t> command = command_of(board_request_flux_in, parameters);
    int result = 0;
    for (int read = 0; read < board_overflow_reads; ++read) {
        result = read_flux_once(line, command, bound, stream);
        if (result != board_read_overran) {
            break;
        }
    }
    return result;
}

int board_write_flux(const BoardLine& line, const std::vector<uint8_t>& stream, bool cue_at_index,
                     bool terminate_at_index) {
    const std::vector<uint8_t> command =
        command_of(board_request_flux_out,
                   {static_cast<uint8_t>(cue_at_index), static_cast<uint8_t>(terminate_at_index)});
    int result = 0;
    for (int write = 0; write < board_underflow_writes; ++write) {
        result = write_flux_once(line, command, stream);
        if (result != board_write_underran) {
            break;
        }
    }
    return result;
}
