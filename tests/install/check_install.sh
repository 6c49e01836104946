#!/usr/bin/env bash
# `cmake --install` puts the program and its manual page under the prefix, and the installed
# program runs.
# Usage: check_install.sh BUILD_FOLDER
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/quillet"
test -f "$prefix/share/man/man1/quillet.1"
"$prefix/bin/quillet" --version | grep -q 'Quillet Version'
