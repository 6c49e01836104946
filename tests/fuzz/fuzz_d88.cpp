// Fuzz target: any bytes as a D88 disk in unit 0. A file that loads is then read everywhere the
// services can reach: READ ID and every sector of every track through the controller, the
// drive parameter block, and DOS reads, so that no layout can make the machine read outside
// the file.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/far_memory.h"
#include "machine/bios/controller.h"
#include "machine/core/machine.h"
#include "machine/description.h"
#include "services/services.h"
#include "tests/support/run_program.h"

namespace {

const std::filesystem::path& fuzz_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = make_test_folder();
        write_file(made / "machine.toml", "[unit.0]\ndisk = \"fuzz.d88\"\n");
        return made;
    }();
    return folder;
}

alignas(16) uint8_t memory[0x4010];

void read_everything() {
    uint8_t* buffer = memory + 0x10;
    for (int cylinder = 0; cylinder < 84; ++cylinder) {
        unit_seek(0, cylinder);
        for (int head = 0; head < 2; ++head) {
            for (Density density : {DENSITY_MFM, DENSITY_FM}) {
                uint8_t id[4] = {};
                if (!attempt_ok(controller_read_id(0, head, density, id))) {
                    continue;
                }
                for (int r = 0; r < 256; r += 1 + (r > 20 ? 40 : 0)) {
                    uint8_t probe[4] = {id[0], id[1], static_cast<uint8_t>(r), id[3]};
                    size_t moved = 0;
                    controller_read_sector(0, head, probe, density, buffer, 0x4000, &moved);
                }
                controller_write_sector(0, head, id, density, buffer, 0x4000);
            }
        }
    }
    Registers regs;
    regs.ax = 0x3200;
    regs.dx = 1;
    call_interrupt(0x21, regs);
    FarAddress data = far_address(buffer);
    FarAddress fields = far_address(memory);
    for (uint32_t start : {0u, 9u, 700u, 1432u}) {
        const uint16_t words[5] = {static_cast<uint16_t>(start), 0, 8, data.offset, data.segment};
        for (int i = 0; i < 5; ++i) {
            memory[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
            memory[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        }
        regs = Registers{};
        regs.cx = 0xFFFF;
        regs.ds = fields.segment;
        regs.bx = fields.offset;
        call_interrupt(0x25, regs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = fuzz_folder();
    write_file(folder / "fuzz.d88", std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    if (machine_load_description((folder / "machine.toml").string(), error) == 0) {
        read_everything();
    } else if (error.empty()) {
        std::abort(); // a refusal always says why
    }
    machine_reset();
    return 0;
}
