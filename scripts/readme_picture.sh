#!/usr/bin/env bash
# Makes docs/worn.png, the picture the README shows: the README's example rescue run on the
# example machine (V of drive B's worn disk through the PC-98 DISK-BIOS, then L with a picture),
# in a folder of its own, and the SVG that L writes rendered by rsvg-convert. Run it again when
# the picture's drawing changes.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh" test # rsvg-convert is one of the tests' tools
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target quillet make_example_disk
"$top/build/make_example_disk" "$top/examples/msx_disk.dsk"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QUILLET_MACHINE="$top/examples/machine.toml"
"$top/build/quillet" V B: worn.dsk /98 2>/dev/null
"$top/build/quillet" L worn.dsk worn.svg >/dev/null 2>&1
rsvg-convert -o "$top/docs/worn.png" worn.svg
echo "wrote $top/docs/worn.png"
