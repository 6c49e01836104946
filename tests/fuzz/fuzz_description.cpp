// Fuzz target: any text as a machine description. It either loads or is refused with a message;
// a loaded machine answers a few DOS calls. The folder holds a raw disk and a D88 disk that
// descriptions can name ("a.dsk", "b.d88").

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/far_memory.h"
#include "machine/bios/controller.h"
#include "machine/core/machine.h"
#include "machine/description.h"
#include "services/services.h"
#include "tests/support/d88_writer.h"
#include "tests/support/run_program.h"

namespace {

const std::string& raw_disk() {
    static const std::string bytes = raw_2dd(9);
    return bytes;
}

const std::string& d88_disk() {
    static const std::string bytes = d88_bytes(d88_2dd(8));
    return bytes;
}

const std::filesystem::path& fuzz_folder() {
    static const std::filesystem::path folder = make_test_folder();
    return folder;
}

alignas(16) uint8_t memory[0x1010];

void use_machine() {
    for (uint8_t dl = 0; dl <= 4; ++dl) {
        Registers regs;
        regs.ax = 0x3200;
        regs.dx = dl;
        call_interrupt(0x21, regs);
    }
    FarAddress data = far_address(memory);
    for (uint8_t drive = 0; drive < 4; ++drive) {
        Registers regs;
        regs.ax = drive;
        regs.cx = 2;
        regs.dx = 7;
        regs.ds = data.segment;
        regs.bx = data.offset;
        call_interrupt(0x25, regs);
    }
    units_next_disks();
    void* block = heap_alloc(100);
    heap_free(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = fuzz_folder();
    write_file(folder / "machine.toml", std::string(reinterpret_cast<const char*>(data), size));
    // A trace named like a disk appends to it: every input starts from the same disks.
    write_file(folder / "a.dsk", raw_disk());
    write_file(folder / "b.d88", d88_disk());
    std::string error;
    if (machine_load_description((folder / "machine.toml").string(), error) == 0) {
        use_machine();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort(); // a refusal is one line that says why
    }
    machine_reset();
    return 0;
}
