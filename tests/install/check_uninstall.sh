#!/usr/bin/env bash
# `cmake --build BUILD --target uninstall` removes every file that `cmake --install` put under a
# prefix, and nothing else there: a file of another program beside quillet's stays.
# Usage: check_uninstall.sh BUILD_FOLDER
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/bin"
echo 'another program' >"$prefix/bin/other"
cmake --install "$1" --prefix "$prefix" >/dev/null
installed=$(find "$prefix" -type f ! -path "$prefix/bin/other" | sort)
if [ -z "$installed" ]; then
    echo "cmake --install put nothing under the prefix" >&2
    exit 1
fi
cmake --build "$1" --target uninstall >/dev/null
left=$(find "$prefix" ! -type d | sort)
if [ "$left" != "$prefix/bin/other" ]; then
    printf 'installed:\n%s\nleft after uninstall:\n%s\n' "$installed" "$left" >&2
    exit 1
fi
test "$(cat "$prefix/bin/other")" = 'another program'
