#!/usr/bin/env bash
# Times V and R through DOS on the machine against dd copying the same 720 KB file with 4 KiB
# blocks, in the same run, as whole processes. Not part of ctest.
#
# Usage: tests/bench/bench_dos_copy.sh [BUILD_FOLDER] [RUNS]
#   BUILD_FOLDER holds quillet and make_example_disk (default: build); RUNS per timing (default 50).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${2:-50}"
for tool in quillet make_example_disk; do
    if [ ! -x "$build/$tool" ]; then
        echo "$build/$tool is missing: build the targets quillet and make_example_disk" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_example_disk" disk.dsk
printf '[unit.0]\ndisk = "disk.dsk"\n' > machine.toml
export QUILLET_MACHINE="$work/machine.toml"

# Runs a command line RUNS times and prints the mean time of one run in microseconds.
mean_us() {
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do
        "$@" 2>/dev/null
    done
    end=$(date +%s%N)
    echo $(((end - start) / runs / 1000))
}

"$build/quillet" V A: image.dsk 2>/dev/null
cmp -s disk.dsk image.dsk || { echo "V did not copy the disk" >&2; exit 1; }

v_us=$(mean_us "$build/quillet" V A: image.dsk)
dd_read_us=$(mean_us dd if=disk.dsk of=copy.dsk bs=4096 status=none)
r_us=$(mean_us "$build/quillet" R image.dsk A:)
dd_write_us=$(mean_us dd if=image.dsk of=disk.dsk bs=4096 conv=notrunc status=none)
# What a run costs before and after its copy: S moves one sector, through the same start-up
# (machine description, disk, DOS) and the same end.
s_us=$(mean_us "$build/quillet" S A: boot.bsc)
dd_one_us=$(mean_us dd if=disk.dsk of=boot.bsc bs=512 count=1 status=none)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-28s %10s %10s %8s\n' "720 KB disk, $runs runs" "quillet" "dd bs=4096" "ratio"
printf '%-28s %8s us %8s us %8s\n' "V (disk to file)" "$v_us" "$dd_read_us" "$(ratio "$v_us" "$dd_read_us")"
printf '%-28s %8s us %8s us %8s\n' "R (file to disk)" "$r_us" "$dd_write_us" "$(ratio "$r_us" "$dd_write_us")"
printf '%-28s %8s us %8s us %8s\n' "one sector (S; dd count=1)" "$s_us" "$dd_one_us" "$(ratio "$s_us" "$dd_one_us")"
printf 'The copy alone, start-up taken out: V %s us, R %s us against dd %s us and %s us.\n' \
    $((v_us - s_us)) $((r_us - s_us)) $((dd_read_us - dd_one_us)) $((dd_write_us - dd_one_us))
