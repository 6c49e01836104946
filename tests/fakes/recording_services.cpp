// The recording stand-in for the machine's services; see recording_services.h.

#include "tests/fakes/recording_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "host/far_memory.h"
#include "host/little_endian.h"
#include "services/services.h"

FakeDos fake_dos;
FakeBios fake_bios;
FakePc98System fake_pc98_system;
std::vector<ServiceCall> service_calls;
std::vector<std::string> fake_machine_disk_names;

namespace {

constexpr size_t sector_bytes = 512;

void dos_function(Registers& regs) {
    switch (high_byte(regs.ax)) {
    case 0x19:
        set_low_byte(regs.ax, fake_dos.current_drive);
        break;
    case 0x30:
        set_low_byte(regs.ax, fake_dos.version);
        break;
    case 0x32: {
        int drive = low_byte(regs.dx) == 0 ? fake_dos.current_drive + 1 : low_byte(regs.dx);
        auto found = fake_dos.dpbs.find(drive);
        if (found == fake_dos.dpbs.end()) {
            set_low_byte(regs.ax, 0xFF);
            break;
        }
        FarAddress address = far_address(found->second.data());
        set_low_byte(regs.ax, 0);
        regs.ds = address.segment;
        regs.bx = address.offset;
        break;
    }
    default:
        break;
    }
}

// Moves sectors between the fake disk and the buffer the registers (or the packet) name.
void absolute_transfer(bool write, Registers& regs, ServiceCall& call) {
    uint32_t start = regs.dx;
    uint16_t count = regs.cx;
    uint8_t* buffer = far_pointer(regs.ds, regs.bx);
    if (regs.cx == 0xFFFF) {
        const uint8_t* packet = far_pointer(regs.ds, regs.bx);
        call.packet.assign(packet, packet + 10);
        start = le16(packet) | (static_cast<uint32_t>(le16(packet + 2)) << 16);
        count = le16(packet + 4);
        buffer = far_pointer(le16(packet + 8), le16(packet + 6));
    }
    size_t first = start * sector_bytes;
    size_t bytes = count * sector_bytes;
    if (fake_dos.transfers_fail || buffer == nullptr || first + bytes > fake_dos.disk.size()) {
        regs.carry = true;
        return;
    }
    if (!write && fake_dos.reads_not_ready) {
        regs.carry = true;
        regs.ax = 0x8002;
        return;
    }
    if (write) {
        std::memcpy(fake_dos.disk.data() + first, buffer, bytes);
    } else {
        std::memcpy(buffer, fake_dos.disk.data() + first, bytes);
    }
    regs.carry = false;
}

BiosAnswer next_answer(std::deque<BiosAnswer>& queue) {
    if (queue.empty()) {
        return fake_bios.when_empty;
    }
    BiosAnswer answer = queue.front();
    queue.pop_front();
    return answer;
}

// A disk BIOS call: records what a write hands over, puts the answer's data into the buffer
// (at most the bytes the call moves), and returns the answer's status and carry.
void answer_transfer(const BiosAnswer& answer, uint8_t* buffer, size_t bytes, bool write,
                     ServiceCall& call, Registers& regs) {
    if (buffer != nullptr && write) {
        call.written.assign(buffer, buffer + bytes);
    }
    if (buffer != nullptr && !answer.data.empty()) {
        std::memcpy(buffer, answer.data.data(), std::min(bytes, answer.data.size()));
    }
    set_high_byte(regs.ax, answer.status);
    regs.carry = answer.carry;
}

void pc98_disk_bios(Registers& regs, ServiceCall& call) {
    BiosAnswer answer = next_answer(fake_bios.pc98);
    uint8_t function = high_byte(regs.ax) & 0x0F;
    if (function == 0x0A) { // READ ID
        set_high_byte(regs.ax, answer.status);
        regs.carry = answer.carry;
        if (!answer.carry) {
            regs.cx = make_word(answer.id[3], answer.id[0]);
            regs.dx = make_word(answer.id[1], answer.id[2]);
        }
        return;
    }
    bool write = function == 0x05;
    answer_transfer(answer, far_pointer(regs.es, regs.bp), regs.bx, write, call, regs);
}

void at_disk_bios(Registers& regs, ServiceCall& call) {
    BiosAnswer answer = next_answer(fake_bios.at);
    bool write = high_byte(regs.ax) == 0x03;
    size_t bytes = low_byte(regs.ax) * sector_bytes;
    answer_transfer(answer, far_pointer(regs.es, regs.bx), bytes, write, call, regs);
}

void pc98_dos_extension(Registers& regs) {
    if (!fake_pc98_system.extension) {
        return;
    }
    switch (low_byte(regs.cx)) {
    case 0x12:
        regs.ax = 0x0001;
        break;
    case 0x13: {
        uint8_t* table = far_pointer(regs.ds, regs.dx);
        if (table != nullptr) {
            std::memcpy(table, fake_pc98_system.drive_table.data(),
                        fake_pc98_system.drive_table.size());
        }
        regs.ax = 0x0001;
        break;
    }
    default:
        break;
    }
}

// A console call, with how much of standard error had been written when it came.
void record(const char* what) {
    ServiceCall call;
    call.what = what;
    struct stat info = {};
    if (fstat(2, &info) == 0 && S_ISREG(info.st_mode)) {
        call.errors_written = static_cast<long>(info.st_size);
    }
    service_calls.push_back(call);
}

} // namespace

void reset_fake_services() {
    fake_machine_disk_names.clear();
    fake_dos = FakeDos{};
    fake_bios = FakeBios{};
    fake_pc98_system = FakePc98System{};
    service_calls.clear();
}

std::array<uint8_t, 32> make_dpb(uint16_t bytes_per_sector, uint16_t first_data_sector) {
    std::array<uint8_t, 32> dpb = {};
    dpb[0x02] = static_cast<uint8_t>(bytes_per_sector & 0xFF);
    dpb[0x03] = static_cast<uint8_t>(bytes_per_sector >> 8);
    dpb[0x0B] = static_cast<uint8_t>(first_data_sector & 0xFF);
    dpb[0x0C] = static_cast<uint8_t>(first_data_sector >> 8);
    return dpb;
}

BiosAnswer bios_success() { return BiosAnswer{}; }

BiosAnswer bios_failure(uint8_t status) {
    BiosAnswer answer;
    answer.status = status;
    answer.carry = true;
    return answer;
}

BiosAnswer bios_id(uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t length_code) {
    BiosAnswer answer;
    answer.id = {cylinder, head, sector, length_code};
    return answer;
}

BiosAnswer bios_data(std::vector<uint8_t> bytes, uint8_t status) {
    BiosAnswer answer;
    answer.status = status;
    answer.carry = status != 0;
    answer.data = std::move(bytes);
    return answer;
}

std::vector<ServiceCall> calls_named(const std::string& what) {
    std::vector<ServiceCall> found;
    for (const ServiceCall& call : service_calls) {
        if (call.what == what) {
            found.push_back(call);
        }
    }
    return found;
}

void machine_start() {}

// No disk of the stand-in is a flux board.
int machine_keep_flux(uint8_t, const char*) { return 1; }

LaidTrackWrite machine_write_laid_track(uint8_t, int, int, const LaidTrack&) {
    return LAID_NOT_TAKEN;
}

int machine_recorded_track(uint8_t, int, int, RecordedTrack& track) {
    track.sectors.clear();
    return 1;
}

int machine_end_keeping_flux(std::string&) { return 0; }

bool machine_disk_file(const char* name) {
    for (const std::string& disk : fake_machine_disk_names) {
        if (disk == name) {
            return true;
        }
    }
    return false;
}

void call_interrupt(uint8_t vector, Registers& regs) {
    ServiceCall call;
    call.in = regs;
    switch (vector) {
    case 0x13:
        call.what = "int 13";
        at_disk_bios(regs, call);
        break;
    case 0x1B:
        call.what = "int 1b";
        pc98_disk_bios(regs, call);
        break;
    case 0xDC:
        call.what = "int dc";
        pc98_dos_extension(regs);
        break;
    case 0x21:
        call.what = "int 21";
        dos_function(regs);
        break;
    case 0x25:
        call.what = "int 25";
        absolute_transfer(false, regs, call);
        break;
    case 0x26:
        call.what = "int 26";
        absolute_transfer(true, regs, call);
        break;
    default:
        call.what = "int ?";
        break;
    }
    call.out = regs;
    service_calls.push_back(call);
}

uint8_t peek_byte(uint16_t segment, uint16_t offset) {
    uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    auto found = fake_pc98_system.memory.find(linear);
    uint8_t value = found == fake_pc98_system.memory.end() ? 0 : found->second;
    ServiceCall call;
    call.what = "peek";
    call.peek_segment = segment;
    call.peek_offset = offset;
    set_low_byte(call.out.ax, value);
    service_calls.push_back(call);
    return value;
}

void console_discard_keys() { record("discard keys"); }

int console_wait_key() {
    record("wait key");
    return ' ';
}

void* heap_alloc(size_t bytes) {
    void* block = std::calloc(1, bytes);
    far_register(block, bytes);
    return block;
}

void heap_free(void* block) {
    far_release(block);
    std::free(block);
}
