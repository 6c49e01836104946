#!/usr/bin/env bash
# Installs the Debian packages that building and testing quillet need, when any is missing.
# Run as root it uses apt-get; otherwise it names what is missing and stops.
set -euo pipefail

# The second line is for the guest test: a kernel, QEMU and busybox to boot it with real drives.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libtomlplusplus-dev libgtest-dev
          libgmock-dev libbenchmark-dev mtools dosfstools groff-base
          qemu-system-x86 linux-image-amd64 busybox-static cpio gzip xz-utils zstd)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]} (run this as root to install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
