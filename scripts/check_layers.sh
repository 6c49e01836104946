#!/usr/bin/env bash
# Checks that the layers depend on each other as the build says they do:
#  - every symbol a layer's library takes from another of the project's libraries is defined by
#    a library its CMake target links (directly or through those), or is one of the services of
#    services/services.h, the seam the machine or a test's stand-in provides;
#  - every #include of a layer's folder names its own folder or a folder below it (a folder
#    inside another, such as machine/flux, is named whole: the folders its files may include), or
#    one file of a folder below that is named alone.
# Usage: check_layers.sh LAYERS_FILE SOURCE_DIR
#   LAYERS_FILE: one line per library, "name file linked-target linked-target ...", written by
#   CMake from the targets themselves.
set -euo pipefail
layers_file=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

declare -A file_of links_of
while read -r name file links; do
    file_of[$name]=$file
    links_of[$name]=$links
    nm --defined-only --extern-only "$file" 2>/dev/null | awk 'NF == 3 {print $3}' | sort -u >"$work/$name.defined"
    nm --undefined-only "$file" 2>/dev/null | awk '$1 == "U" {print $2}' | sort -u >"$work/$name.undefined"
done <"$layers_file"

# The seam: the functions services/services.h declares.
grep -oE '\b[a-z_]+\(' "$source_dir/services/services.h" | tr -d '(' | sort -u >"$work/seam.names"

cat "$work"/*.defined | sort -u >"$work/all.defined"
for name in "${!file_of[@]}"; do
    # What the library reaches through its links, transitively.
    reach=()
    queue=(${links_of[$name]})
    declare -A seen=()
    while ((${#queue[@]})); do
        next=${queue[0]}
        queue=("${queue[@]:1}")
        [[ -n ${seen[$next]:-} || -z ${file_of[$next]:-} ]] && continue
        seen[$next]=1
        reach+=("$next")
        queue+=(${links_of[$next]})
    done
    unset seen
    : >"$work/reach"
    for lib in "${reach[@]}"; do cat "$work/$lib.defined" >>"$work/reach"; done
    sort -u -o "$work/reach" "$work/reach"
    # Taken from the project's libraries, not defined here, not reached through the links.
    comm -12 "$work/$name.undefined" "$work/all.defined" |
        comm -23 - "$work/$name.defined" | comm -23 - "$work/reach" >"$work/missing"
    while read -r symbol; do
        plain=$(c++filt "$symbol" | sed -E 's/\(.*//; s/.*:://')
        if grep -qx "$plain" "$work/seam.names"; then
            continue
        fi
        echo "$name uses $(c++filt "$symbol"), which no library it links defines"
        status=1
    done <"$work/missing"
done

# Includes: a folder reaches its own folder and the ones below it. Inside the machine, its
# assembly at the top reaches every room; below it the DOS, then the BIOSes and their
# controller, then the machine's record (core), then the kinds of disk, then the board and the
# flux sources. The DOS and the BIOSes see a disk only through disk.h and the words the disks
# share, never a kind; a kind never reaches the services nor the record; the flux library and
# the board reach no disk at all: the board's source is a flux source, and flux sources know
# nothing of disks. No room reaches the top or a room above it, so no include goes round.
declare -A below=(
    [shell]="shell commands image formats disk settings services host"
    [commands]="commands image formats disk settings services host"
    [image]="image formats disk settings services host"
    [disk]="disk formats settings services host"
    [settings]="settings"
    [machine]="machine formats services host"
    [machine/dos]="machine/dos machine/bios machine/core machine/disks/disk.h
        machine/disks/floppy_terms.h services host"
    [machine/bios]="machine/bios machine/core machine/disks/disk.h machine/disks/floppy_terms.h
        machine/disks/pc98_statuses.h services host"
    [machine/core]="machine/core machine/disks formats services host"
    [machine/disks]="machine/disks machine/board machine/flux formats host"
    [machine/flux]="machine/flux formats host"
    [machine/board]="machine/board machine/flux host"
    [services]="services"
    [formats]="formats host"
    [host]="host"
)
# A room of the machine the list does not name would go unchecked.
for room in "$source_dir"/machine/*/; do
    room=${room%/}
    room=${room#"$source_dir"/}
    if [[ -z ${below[$room]:-} ]]; then
        echo "$room/ is a room of the machine that this check does not place"
        status=1
    fi
done
for folder in "${!below[@]}"; do
    for source in "$source_dir/$folder"/*.cpp "$source_dir/$folder"/*.h; do
        [[ -e $source ]] || continue
        while read -r included; do
            reached=false
            for allowed in ${below[$folder]}; do
                [[ $included == "$allowed"/* || $included == "$allowed" ]] && reached=true
            done
            if ! $reached; then
                echo "${source#"$source_dir"/} includes $included, which is not below $folder/"
                status=1
            fi
        done < <(sed -nE 's/^#include "([^"]+)".*/\1/p' "$source")
    done
done
exit $status
