#!/usr/bin/env bash
# The manual page renders with groff's warnings all on and none given, as `man -l` shows it.
# Usage: check_man_page.sh PAGE
set -euo pipefail
warnings=$(LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -z "$1" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" >&2
    exit 1
fi
# The page must hold text, not only render quietly.
LC_ALL=C.UTF-8 groff -man -Tutf8 -P -cbou "$1" 2>/dev/null | grep -q 'EXIT STATUS'
