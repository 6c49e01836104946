#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: as built for users (followed by
# the guest test on real drives under QEMU), with AddressSanitizer and UndefinedBehaviorSanitizer,
# then at the other optimisation levels CMake offers (Release's -O3, MinSizeRel's -Os), where the
# compiler's warnings differ. Any compiler warning fails the build; any sanitizer report fails
# its test. The fuzz targets then run for a short while. The last line says what ran and that
# all of it passed, or what failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

jobs=$(nproc)
summary=()
# Builds in the folder given, runs its ctest tests and notes how many passed.
build_and_test() {
    local folder=$1 title=$2
    shift 2
    # BUILD_TESTING is given: scripts/example.sh builds in build without the tests.
    cmake -S . -B "$folder" -G Ninja -DQUILLET_WERROR=ON -DBUILD_TESTING=ON "$@" >/dev/null
    cmake --build "$folder" -j "$jobs"
    ctest --test-dir "$folder" --output-on-failure -j "$jobs" | tee "$folder/ctest.log"
    local total
    total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$folder/ctest.log")
    summary+=("$total ctest tests $title")
}

build_and_test build "as built for users" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program as built for users, on real drives of the distribution kernel booted under QEMU.
# A failure here ends the script with status 1, after the other tests have run too.
guest_test_failed=0
bash tests/guest/run.sh build/quillet | tee build/guest.log || guest_test_failed=1
summary+=("$(grep -c '^PASS' build/guest.log || true) guest checks under QEMU")
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
    build_and_test build-sanitize "with sanitizers" -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON
# The optimisers of the other build types inline more and warn where -O2 does not (GCC 12's
# -Wrestrict and -Warray-bounds inside the standard library at -O3).
build_and_test build-release "built with -O3 (Release)" -DCMAKE_BUILD_TYPE=Release
build_and_test build-minsizerel "built with -Os (MinSizeRel)" -DCMAKE_BUILD_TYPE=MinSizeRel

# Fuzz targets, built with clang; each runs for a bounded time on a fresh corpus seeded with the
# valid inputs of tests/fuzz/seeds/<target> (a D88 disk of four tracks, a machine description
# that uses every table), so that the time goes past the first bytes a reader checks. A fuzzer's
# own output is shown only when it finds something.
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLET_WERROR=ON -DQUILLET_FUZZ=ON \
    -DQUILLET_BENCH=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_seconds=${QUILLET_FUZZ_SECONDS:-20}
fuzzers=0
for fuzzer in build-fuzz/tests/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    corpus=$(mktemp -d)
    cp tests/fuzz/seeds/"$(basename "$fuzzer" | sed 's/^fuzz_//')"/* "$corpus"/
    echo "fuzzing $(basename "$fuzzer") for $fuzz_seconds s"
    if ! "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "$corpus" \
        >"$corpus.log" 2>&1; then
        cat "$corpus.log" >&2
        echo "The fuzz target $(basename "$fuzzer") found a fault (its output is above)." >&2
        exit 1
    fi
    rm -rf "$corpus" "$corpus.log"
    fuzzers=$((fuzzers + 1))
done
summary+=("$fuzzers fuzz targets for $fuzz_seconds s each")

if [ $guest_test_failed -ne 0 ]; then
    echo "The guest test failed (its FAIL lines are above)." >&2
    exit 1
fi
joined=$(printf '%s, ' "${summary[@]}")
echo "All passed: ${joined%, }."
