// The recording stand-in for the machine's services; see recording_services.h.

#include "tests/fakes/recording_services.h"

#include <cstdlib>
#include <cstring>

#include "platform/far_memory.h"
#include "platform/services.h"

FakeDos fake_dos;
std::vector<ServiceCall> service_calls;

namespace {

constexpr size_t sector_bytes = 512;

uint16_t word_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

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
        start = word_at(packet) | (static_cast<uint32_t>(word_at(packet + 2)) << 16);
        count = word_at(packet + 4);
        buffer = far_pointer(word_at(packet + 8), word_at(packet + 6));
    }
    size_t first = start * sector_bytes;
    size_t bytes = count * sector_bytes;
    if (fake_dos.transfers_fail || buffer == nullptr || first + bytes > fake_dos.disk.size()) {
        regs.carry = true;
        return;
    }
    if (write) {
        std::memcpy(fake_dos.disk.data() + first, buffer, bytes);
    } else {
        std::memcpy(buffer, fake_dos.disk.data() + first, bytes);
    }
    regs.carry = false;
}

} // namespace

void reset_fake_services() {
    fake_dos = FakeDos{};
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

void machine_start() {}

void call_interrupt(uint8_t vector, Registers& regs) {
    ServiceCall call;
    call.in = regs;
    switch (vector) {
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

uint8_t peek_byte(uint16_t, uint16_t) { return 0; }

void console_discard_keys() { service_calls.push_back({"discard keys", {}, {}, {}}); }

int console_wait_key() {
    service_calls.push_back({"wait key", {}, {}, {}});
    return ' ';
}

void* heap_alloc(size_t bytes) { return std::calloc(1, bytes); }

void heap_free(void* block) { std::free(block); }
