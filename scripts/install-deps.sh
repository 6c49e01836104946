#!/usr/bin/env bash
# Installs the Debian packages that building and testing quillet need, when any is missing.
# Run as root it uses apt-get; otherwise it names what is missing and stops.
# With the argument "coverage" it also installs lcov, for the coverage report (README).
set -euo pipefail

# The second line is for the guest test: a kernel, QEMU and busybox to boot it with real drives.
# The third is for the tests of L's picture and the README's rendering of it: rsvg-convert draws
# the SVG as a PNG, and libpng reads its pixels back in the test (a decoder of its own in the
# test would itself need testing). unzip unpacks the real captures the flux tests read.
packages=(cmake ninja-build g++ clang libtomlplusplus-dev libgtest-dev libbenchmark-dev mtools
          dosfstools e2fsprogs groff-base qemu-system-x86 linux-image-amd64 busybox-static cpio gzip
          xz-utils zstd dmsetup
          librsvg2-bin libpng-dev unzip)
if [ "${1:-}" = coverage ]; then
    packages+=(lcov)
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

# The sanitizer and libFuzzer runtimes belong to one clang version: the one `clang` runs.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
    echo "Cannot tell the version of the installed clang from 'clang --version'" >&2
    exit 1
fi
install_missing "libclang-rt-$clang_major-dev"
