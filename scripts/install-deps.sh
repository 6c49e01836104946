#!/usr/bin/env bash
# Installs the Debian packages that quillet needs, when any is missing. Run as root it uses
# apt-get; otherwise it names what is missing and stops.
# Usage: install-deps.sh [--list] [test | coverage]
#   (nothing)  what building the program needs: the compiler, CMake, Ninja and the libraries
#              (scripts/example.sh)
#   test       that and what the tests need (scripts/test.sh)
#   coverage   that and lcov, for the coverage report (README)
#   --list     prints the packages of the set, one a line, and installs nothing
set -euo pipefail

list=0
if [ "${1:-}" = --list ]; then
    list=1
    shift
fi
set_name=${1:-build}
case "$set_name" in
    build | test | coverage) ;;
    *)
        echo "Unknown set \"$set_name\": give none, test or coverage" >&2
        exit 1
        ;;
esac

build_packages=(cmake ninja-build g++ libtomlplusplus-dev)

# What only the tests need, a line each: the test framework, the benchmarks, clang for the fuzz
# targets, and the tools the tests read the program's files with; for the guest test, a kernel,
# QEMU and busybox to boot it with real drives; for the tests of L's picture and the README's
# rendering of it, rsvg-convert to draw the SVG as a PNG and libpng to read its pixels back (a
# decoder of the test's own would itself need testing), and unzip for the real captures the flux
# tests read; for the test of the Debian package, lintian to check it and man to show its manual
# page; for the tests of L's maps, Python's json and csv modules to read them and jsonschema to
# validate the JSON against its schema; for the tests that read the images in openMSX, the
# emulator and the free C-BIOS machine it starts. The sanitizer and libFuzzer runtimes come
# after these.
test_packages=(libgtest-dev libbenchmark-dev clang mtools dosfstools e2fsprogs groff-base
               qemu-system-x86 linux-image-amd64 busybox-static cpio gzip xz-utils zstd dmsetup
               librsvg2-bin libpng-dev unzip
               lintian man-db
               python3 python3-jsonschema
               openmsx cbios)

packages=("${build_packages[@]}")
if [ "$set_name" != build ]; then
    packages+=("${test_packages[@]}")
fi
if [ "$set_name" = coverage ]; then
    packages+=(lcov)
fi

# The sanitizer and libFuzzer runtimes belong to one clang version: the one `clang` runs.
clang_runtime() {
    local major
    major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' |
        head -n 1)
    if [ -z "$major" ]; then
        echo "Cannot tell the version of the installed clang from 'clang --version'" >&2
        return 1
    fi
    echo "libclang-rt-$major-dev"
}

if [ $list -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    if [ "$set_name" != build ]; then
        # Before clang is installed its version is not known; the name says which it will be.
        clang_runtime 2>/dev/null || echo "libclang-rt-<clang's version>-dev"
    fi
    exit 0
fi

# Installs whichever of the given packages is missing.
install_missing() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]} (run this as root to install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
}

install_missing "${packages[@]}"
if [ "$set_name" != build ]; then
    runtime=$(clang_runtime)
    install_missing "$runtime"
fi
