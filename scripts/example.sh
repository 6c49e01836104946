#!/usr/bin/env bash
# Installs what is missing, builds quillet and runs its main job on the example machine: the
# 9-sector MSX disk in drive A copied into game.dsk in the folder this is run from. The example
# machine's disks (examples/msx_disk.dsk, examples/msx_disk_8.dsk) and base boot sector files
# (examples/default.bsc and one for each other format) are written by the project's own
# generator.
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
# Only what building the program needs: the tests are not built here (scripts/test.sh builds
# them, with what they need).
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target quillet make_example_disk
"$top/build/make_example_disk" "$top/examples/msx_disk.dsk"
cd "$here"
QUILLET_MACHINE="$top/examples/machine.toml" "$top/build/quillet" V A: game.dsk
