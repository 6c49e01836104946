#!/usr/bin/env bash
# `cpack -G DEB` makes quillet_<version>_<arch>.deb, and the package installs as dpkg installs it
# (into a fresh root folder, so the machine's own packages are not touched): the program runs
# and tells the package's version, `man quillet` finds the compressed manual page, the README,
# the copyright file (machine-readable, with the program's own terms) and the changelog are its
# documentation; lintian finds no error in it; removing it leaves none of its files.
# It needs root (dpkg --root installs as root) and cpack, dpkg, lintian and man; without them it
# is skipped (status 77) with the reason.
# The package is made from the program as built for users, linked whole; a build that links it
# dynamically (the sanitizer builds, QUILLET_STATIC=OFF) skips the test.
# Usage: check_debian_package.sh BUILD_FOLDER SOURCE_FOLDER linked-whole|dynamic
set -euo pipefail
build=$1
top=$2
linking=$3

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$linking" = linked-whole ] || skip "this build links the program dynamically, not as for users"
[ "$(id -u)" -eq 0 ] || skip "installing with dpkg --root needs root"
for tool in cpack dpkg dpkg-deb lintian man gzip; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh test)"
done

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "cpack failed" >&2
    exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made no single .deb: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
version=$(dpkg-deb --field "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "quillet_${version}_${arch}.deb" ] ||
    fail "the package is named $(basename "$deb"), not quillet_${version}_${arch}.deb"
[ "$(dpkg-deb --field "$deb" Package)" = quillet ] || fail "the package is not called quillet"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "its architecture is not $arch"
description=$(dpkg-deb --field "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "its description has no real text: $description"

# lintian: no error (warnings and notes are shown, not counted).
if ! lintian --fail-on error --info "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian reports an error"
elif grep -q '^E:' "$work/lintian.log"; then
    cat "$work/lintian.log" >&2
    fail "lintian reports an error"
fi

# A fresh root with an empty package database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if ! dpkg --root="$root" --install "$deb" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "dpkg could not install the package" >&2
    exit 1
fi
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" --show --showformat='${Status}' quillet)" = \
    'install ok installed' ] || fail "dpkg does not count quillet as installed"

# The program, and the version the package gives it.
program=$root/usr/bin/quillet
banner=$("$program" --version) || fail "the installed program does not run"
upstream=${version%-*}
grep -q "Quillet Version $upstream\$" <<<"$(head -n 1 <<<"$banner")" ||
    fail "the program tells another version than the package's $upstream: $banner"

# The manual page, compressed as Debian's policy asks, as man finds and shows it.
page=$root/usr/share/man/man1/quillet.1.gz
gzip -t "$page" 2>/dev/null || fail "no gzip-compressed manual page at usr/share/man/man1"
[ "$(gzip -dc "$page" 2>/dev/null)" = "$(cat "$top/docs/quillet.1")" ] ||
    fail "the manual page is not docs/quillet.1"
MANPAGER='cat' man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' || fail "man -l does not show the page"
MANPATH=$root/usr/share/man MANPAGER='cat' man quillet 2>/dev/null | grep -q 'EXIT STATUS' ||
    fail "man quillet does not find the page under usr/share/man"

# The documentation.
doc=$root/usr/share/doc/quillet
[ "$(gzip -dc "$doc/README.md.gz" 2>/dev/null)" = "$(cat "$top/README.md")" ] ||
    fail "usr/share/doc/quillet holds no README.md.gz of the README"
gzip -dc "$doc/changelog.Debian.gz" >"$work/changelog" 2>/dev/null || fail "no changelog.Debian.gz"
grep -q "^quillet ($version) " "$work/changelog" || fail "the changelog has no entry of $version"
copyright=$doc/copyright
[ "$(head -n 1 "$copyright")" = \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no paragraph for every file"
# The terms are the program's own: the statement its banner prints after the version line.
terms=$(sed -n 2p <<<"$banner")
grep -qxF " $terms" "$copyright" || fail "the copyright file does not give the terms \"$terms\""

# Removed as apt remove removes it: none of its files is left.
if ! dpkg --root="$root" --remove quillet >"$work/remove.log" 2>&1; then
    cat "$work/remove.log" >&2
    fail "dpkg could not remove the package"
fi
left=$(find "$root" ! -type d ! -path "$root/var/lib/dpkg/*")
[ -z "$left" ] || fail "files left after the removal: $left"
exit $failed
