#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once as built for users
# (followed by the guest test on real drives under QEMU), once with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any compiler warning fails the build; any sanitizer report fails
# its test. The fuzz targets then run for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
build_and_test() {
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DQUILLET_WERROR=ON "$@" >/dev/null
    cmake --build "$folder" -j "$jobs"
    ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program as built for users, on real drives of the distribution kernel booted under QEMU.
# A failure here ends the script with status 1, after the other tests have run too.
guest_test_failed=0
bash tests/guest/run.sh build/quillet || guest_test_failed=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
    build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON

# Fuzz targets, built with clang; each runs for a bounded time on a fresh corpus seeded with the
# valid inputs of tests/fuzz/seeds/<target> (a D88 disk of four tracks, a machine description
# that uses every table), so that the time goes past the first bytes a reader checks.
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLET_WERROR=ON -DQUILLET_FUZZ=ON \
    -DQUILLET_BENCH=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"
for fuzzer in build-fuzz/tests/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    corpus=$(mktemp -d)
    cp tests/fuzz/seeds/"$(basename "$fuzzer" | sed 's/^fuzz_//')"/* "$corpus"/
    echo "fuzzing $(basename "$fuzzer")"
    "$fuzzer" -max_total_time="${QUILLET_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
done

if [ $guest_test_failed -ne 0 ]; then
    echo "The guest test failed (its FAIL lines are above)." >&2
    exit 1
fi
