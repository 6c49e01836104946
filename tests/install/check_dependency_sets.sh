#!/usr/bin/env bash
# The main job's set-up installs only what building the program needs: the set of Debian
# packages that scripts/example.sh asks scripts/install-deps.sh for holds the compiler, CMake
# and Ninja and none of the packages only the tests use (QEMU, the kernel, clang and its
# sanitizer runtimes, the test framework, the tools the tests read files with), while the set
# scripts/test.sh asks for holds those too. Each set is read from install-deps.sh as the two
# scripts call it. The configure line of example.sh then needs none of the tests' libraries.
# Usage: check_dependency_sets.sh SOURCE_FOLDER
set -euo pipefail
top=$1
failed=0
fail() {
    echo "$*" >&2
    failed=1
}

# The arguments a script gives install-deps.sh.
arguments_in() {
    sed -n 's/.*scripts\/install-deps\.sh"\{0,1\}\(.*\)$/\1/p' "$1" | head -n 1
}

example_arguments=$(arguments_in "$top/scripts/example.sh")
test_arguments=$(arguments_in "$top/scripts/test.sh")
# shellcheck disable=SC2086 # the arguments as the scripts give them, split into words
example_set=$(bash "$top/scripts/install-deps.sh" --list $example_arguments)
# shellcheck disable=SC2086
test_set=$(bash "$top/scripts/install-deps.sh" --list $test_arguments)

for needed in g++ cmake ninja-build; do
    grep -qx -- "$needed" <<<"$example_set" || fail "the example set lacks $needed"
done
for package in $example_set; do
    grep -qx -- "$package" <<<"$test_set" || fail "the test set lacks $package"
done
# The packages only the tests use, as patterns of their names.
test_only='^(qemu-.*|linux-image-.*|clang|clang-[0-9]+|libclang-rt-.*|lintian|libgtest-dev|'
test_only+='googletest|libbenchmark-dev|busybox-static|mtools|dosfstools|librsvg2-bin|'
test_only+='libpng-dev|groff-base|dmsetup|lcov|python3-jsonschema|openmsx|cbios)$'
named=$(grep -E "$test_only" <<<"$example_set" || true)
[ -z "$named" ] || fail "the example set names test packages: $(tr '\n' ' ' <<<"$named")"
for wanted in qemu-system-x86 linux-image-amd64 clang 'libclang-rt-.*-dev' libgtest-dev lintian \
    python3-jsonschema openmsx cbios; do
    grep -qx -- "$wanted" <<<"$test_set" || fail "the test set lacks $wanted"
done

# example.sh's configure line (its -D options) in a fresh folder, with the libraries that only
# the tests use made unfindable.
read -r -a options <<<"$(grep -E '^cmake -S' "$top/scripts/example.sh" | grep -oE -- '-D[A-Za-z_]+=[^ ]+' |
    tr '\n' ' ')"
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
if ! cmake -S "$top" -B "$build" -G Ninja "${options[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    fail "example.sh's configure line (${options[*]}) needs a library of the tests"
fi
exit $failed
