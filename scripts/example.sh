#!/usr/bin/env bash
# Installs what is missing, builds quillet and runs its main job on the example machine: a
# 9-sector MSX disk in drive A copied into game.dsk in the folder this is run from.
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target quillet
cd "$here"
"$top/build/quillet" || true
