// The drive's time a whole-disk copy from a flux board takes, counted by the board emulator in
// turns of the disk (each read from its command to its last flux, its wait for an index pulse
// included): the reads of a turn and a sector from wherever the disk stands, beside the reads
// from the index to the third index pulse that /K keeps.

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/board/emulator/board_emulator.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/run_program.h"

namespace {

// The turns a track of `V A: disk.dsk /98` from the board, and whether it ran through.
double turns_a_track(const std::filesystem::path& folder, bool weak_sector, bool keeping,
                     bool& ran) {
    BoardEmulatorSetup setup;
    const std::string disk = patterned_disk(9, 3);
    setup.image.assign(disk.begin(), disk.end());
    if (weak_sector) {
        setup.spoils = {EmulatedSpoil{40, 1, 6, 1}};
    }
    BoardEmulator board(setup);
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"" + board.path() + "\"\nboard_patience = 100\n");
    options.time_limit_seconds = 600;
    std::vector<std::string> args = {"V", "A:", "disk.dsk", "/98"};
    if (keeping) {
        args.push_back("/Kdisk.scp");
    }
    ran = run_quillet(args, options).status == 0;
    return board.turns_read() / 160;
}

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quillet_bench_board_" + std::to_string(getpid()));
    std::printf(
        "| disk | turns a track, short reads | turns a track, reads from the index (/K) |\n");
    std::printf("|---|---|---|\n");
    for (bool weak : {false, true}) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        bool short_ran = false;
        bool cued_ran = false;
        const double short_turns = turns_a_track(folder, weak, false, short_ran);
        const double cued_turns = turns_a_track(folder, weak, true, cued_ran);
        if (!short_ran || !cued_ran) {
            std::fprintf(stderr, "bench_board_reads: a copy failed\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
        std::printf("| %s | %.3f | %.3f |\n", weak ? "one weak sector" : "sound", short_turns,
                    cued_turns);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
