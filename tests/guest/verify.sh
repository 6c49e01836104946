#!/usr/bin/env bash
# Judges the guest's runs: each one (but a listing of the drives, judged by the line the guest
# expected) is replayed on quillet's own machine (a description naming
# image files with the same bytes as the guest's devices, with the same faults, protection and
# disk changes), and the guest's status, standard error, files and media after the run must be
# those of the replay, byte for byte. For a check of a hard stop (meta/stop: the file system),
# the files are those found on the file system when it was mounted again after the stop. Prints
# PASS or FAIL per check; ends with status 1 on any failure.
# Usage: verify.sh QUILLET WORK   (WORK holds images/, media/ and guest/results/ from run.sh)
set -uo pipefail
quillet=$1
work=$2
images=$work/images
replays=$work/replays
mkdir -p "$replays"

sector_bytes=512
track_bytes=$((9 * sector_bytes))

# The faults of a named set, as description entries for unit 0.
faults() {
    case $1 in
        bad-sectors) # logical sectors 100 and 101: cylinder 5, head 1, sectors 2 and 3
            for sector in 2 3; do
                printf '[[unit.0.fault]]\ncylinder = 5\nhead = 1\nsector = %d\nerror = "crc"\n' \
                    "$sector"
            done ;;
        failing-page) # logical sectors 224 to 231: cylinder 12, head 0, sector 9 and head 1,
            # sectors 1 to 7; every read there fails as a damaged sector does
            printf '[[unit.0.fault]]\ncylinder = 12\nhead = 0\nsector = 9\nop = "read"\nerror = "crc"\n'
            for sector in $(seq 1 7); do
                printf '[[unit.0.fault]]\ncylinder = 12\nhead = 1\nsector = %d\nop = "read"\nerror = "crc"\n' \
                    "$sector"
            done ;;
        second-half-full) # every write from logical sector 720 (cylinder 40) on fails
            for cylinder in $(seq 40 79); do
                for head in 0 1; do
                    printf '[[unit.0.fault]]\ncylinder = %d\nhead = %d\nop = "write"\nerror = "crc"\n' \
                        "$cylinder" "$head"
                done
            done ;;
    esac
}

# The guest's record of a run, one value: meta NAME KEY.
meta() { cat "$work/guest/results/$1/meta/$2" 2>/dev/null; }

# The track the disk went missing at. For an eject during V /98 or /AT: the track after the last
# whole track in the guest's output file, since the copy ends at the first track it cannot read
# (a copy that goes on to the end gives a track beyond the disk, hence no eject, and fails the
# compare). During V through DOS, whose reads of eight sectors do not keep to tracks: the first
# track not yet in the output file, which only roughly tells. For a deleted device: the sectors
# written when the guest deleted it, which also only roughly tell.
lost_track() {
    local stopped copied
    stopped=$(meta "$1" stopped_at)
    [ -n "$stopped" ] || return 1
    copied=$(stat -c %s "$work/guest/results/$1/work/$(meta "$1" eject_file)" 2>/dev/null)
    case $(meta "$1" kind) in
        eject) echo $((copied / track_bytes)) ;;
        eject-dos) echo $(((copied + track_bytes - 1) / track_bytes)) ;;
        delete) echo $((stopped / 9)) ;;
    esac
}

# Whether run NAME ends at a moment only roughly known, so that only its status and its last
# message can be compared.
rough() {
    case $(meta "$1" kind) in
        eject-dos | delete) return 0 ;;
        *) return 1 ;;
    esac
}

# Writes the description of the replay of run NAME into its folder.
describe() {
    local name=$1 folder=$replays/$1 index=0 list=""
    {
        echo "[unit.0]"
        while read -r image; do
            cp "$images/$image" "$folder/medium.$index.img"
            if [ $index -eq 0 ]; then
                [ -n "$(meta "$name" empty)" ] || echo "disk = \"medium.0.img\""
            else
                list+="${list:+, }\"medium.$index.img\""
            fi
            index=$((index + 1))
        done <"$work/guest/results/$name/meta/media"
        [ -n "$list" ] && echo "next = [$list]"
        [ -n "$(meta "$name" protected)" ] && echo "write_protected = true"
        if [ -n "$(meta "$name" kind)" ]; then
            local track
            track=$(lost_track "$name") && echo "eject = [$((track / 2)), $((track % 2))]"
        fi
        [ -n "$(meta "$name" faults)" ] && faults "$(meta "$name" faults)"
    } >"$folder/machine.toml"
}

# Replays run NAME: status into status, standard error into stderr. A key is offered every
# tenth of a second, as the operator's answer to each prompt for the next disk.
replay() {
    local name=$1 folder=$replays/$1 input
    rm -rf "$folder"
    mkdir -p "$folder/work"
    while read -r input; do
        cp "$images/$input" "$folder/work/$input"
    done < <(meta "$name" inputs)
    # Files an earlier run of the guest left, as the guest's run read them.
    local -a from
    if read -r -a from < <(meta "$name" inputs_from); then
        for input in "${from[@]:1}"; do
            cp "$work/guest/results/${from[0]}/work/$input" "$folder/work/$input"
        done
    fi
    describe "$name"
    mkfifo "$folder/keys"
    local -a arguments
    read -r -a arguments < <(meta "$name" args)
    (cd "$folder/work" && exec timeout 120 env QUILLET_MACHINE=../machine.toml "$quillet" "${arguments[@]}") \
        2>"$folder/stderr" <>"$folder/keys" &
    local pid=$! keys
    # Held open for reading and writing, so that a key never blocks nor meets a closed pipe.
    exec {keys}<>"$folder/keys"
    while kill -0 $pid 2>/dev/null; do
        printf k >&$keys
        sleep 0.1
    done
    wait $pid
    echo $? >"$folder/status"
    exec {keys}>&-
}

# Standard error without the lines a host drive may add about itself ("quillet: ..."), which
# say why a device cannot be used in words of their own.
own_messages() { grep -v '^quillet: ' "$1" || true; }

# The medium file the guest's run left behind, index I: meta/after.I for a device the guest read
# back, the floppy's own image file for the floppy.
medium_after() {
    local name=$1 index=$2
    if [ "$(meta "$name" device)" = fd ]; then
        echo "$work/media/$name.$index.img"
    else
        echo "$work/guest/results/$name/meta/after.$index"
    fi
}

# Where two files first differ, as a sector number.
first_difference() {
    local byte
    byte=$(cmp "$1" "$2" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p')
    if [ -n "$byte" ]; then
        echo "from sector $(((byte - 1) / sector_bytes))"
    else
        echo "in length ($(stat -c %s "$1") bytes, expected $(stat -c %s "$2"))"
    fi
}

# A copy of a virtual disk file in which the slots of SECTORS keep only their first 9 bytes
# ("_ErrSec_" and the error code): the rest of an unreadable sector's slot is whatever the
# program's buffer held, on which a real drive and the machine need not agree.
# masked FILE COPY SECTORS...
masked() {
    local file=$1 copy=$2 sector
    shift 2
    cp "$file" "$copy"
    for sector in "$@"; do
        dd if=/dev/zero of="$copy" bs=1 seek=$((sector * sector_bytes + 9)) \
            count=$((sector_bytes - 9)) conv=notrunc status=none
    done
}

# Compares run NAME with its replay; prints what differs, one line each; 0 when nothing does.
compare() {
    local name=$1 guest=$work/guest/results/$1 folder=$replays/$1 problems=0 file
    local status
    status=$(meta "$name" status)
    if [ "$status" != "$(cat "$folder/status")" ]; then
        echo "    status $status, expected $(cat "$folder/status")"
        problems=1
    fi
    if rough "$name"; then
        # Both sides without their "quillet: ..." lines: a hint after the last message (V through
        # DOS that cannot read names /AT) is the program's own on both and says nothing of the drive.
        if [ "$(own_messages "$guest/meta/stderr" | tail -n 1)" != "$(own_messages "$folder/stderr" | tail -n 1)" ]; then
            echo "    last message: $(own_messages "$guest/meta/stderr" | tail -n 1 | head -c 200)"
            echo "    expected:     $(own_messages "$folder/stderr" | tail -n 1)"
            problems=1
        fi
        return $problems
    fi
    if ! diff <(own_messages "$guest/meta/stderr") <(own_messages "$folder/stderr") \
        >"$folder/stderr.diff"; then
        echo "    standard error differs (guest <, expected >):"
        head -n 12 "$folder/stderr.diff" | sed 's/^/      /'
        [ "$(wc -l <"$folder/stderr.diff")" -gt 12 ] &&
            echo "      ... $(($(wc -l <"$folder/stderr.diff") - 12)) more lines"
        problems=1
    fi
    local unreadable
    unreadable=$(sed -n 's/^Read Error in sector \([0-9]*\)\.$/\1/p' "$folder/stderr")
    for file in $( (cd "$guest/work" && ls; cd "$folder/work" && ls) | sort -u); do
        if [ ! -e "$guest/work/$file" ]; then
            echo "    $file missing"
            problems=1
        elif [ ! -e "$folder/work/$file" ]; then
            echo "    $file written, expected none"
            problems=1
        else
            local ours=$guest/work/$file theirs=$folder/work/$file
            if [ -n "$unreadable" ] && [[ $file == *.dsk ]]; then
                ours=$folder/$file.guest.masked
                theirs=$folder/$file.masked
                masked "$guest/work/$file" "$ours" $unreadable
                masked "$folder/work/$file" "$theirs" $unreadable
            fi
            if ! cmp -s "$ours" "$theirs"; then
                echo "    $file differs $(first_difference "$ours" "$theirs")"
                problems=1
            fi
        fi
    done
    local index=0 after
    while [ -e "$folder/medium.$index.img" ]; do
        after=$(medium_after "$name" $index)
        if [ -e "$after" ] && ! cmp -s "$after" "$folder/medium.$index.img"; then
            echo "    disk $index after the run differs $(first_difference "$after" "$folder/medium.$index.img")"
            problems=1
        fi
        index=$((index + 1))
    done
    return $problems
}

# Judges a listing of the guest's real drives (--drives), which no replay on image files can
# give: status 0, nothing on standard error, and drive A's line as the guest expected it (other
# drives of the guest, such as a second floppy drive, are the emulator's business).
judge_look() {
    local name=$1 line
    [ "$(meta "$name" status)" = 0 ] || echo "    status $(meta "$name" status), expected 0"
    [ -z "$(meta "$name" stderr)" ] || echo "    standard error: $(meta "$name" stderr | head -c 200)"
    line=$(meta "$name" stdout | grep '^A: ')
    if [ "$line" != "$(meta "$name" expected)" ]; then
        echo "    drive A: $line"
        echo "    expected: $(meta "$name" expected)"
    fi
}

# Judges run NAME against its replay; prints what differs, one line each.
judge_run() {
    local name=$1
    if [ "$(meta "$name" status)" = timeout ]; then
        echo "    did not finish within the guest's time limit"
    elif [ -n "$(meta "$name" stop)" ] && [ -z "$(meta "$name" remounted)" ]; then
        echo "    its $(meta "$name" stop) file system was not mounted again after the stop"
    elif [ -n "$(meta "$name" stop)" ] && [ -z "$(meta "$name" status)" ]; then
        echo "    the run before the stop left no record"
    elif [ -n "$(meta "$name" kind)" ] && [ -z "$(meta "$name" stopped_at)" ]; then
        echo "    finished before the disk could be taken away"
    else
        compare "$name"
    fi
}

passed=0
failed=0
shopt -s nullglob
for guest in "$work/guest/results"/*/; do
    name=$(basename "$guest")
    if [ "$(meta "$name" kind)" = look ]; then
        report=$(judge_look "$name")
    else
        replay "$name"
        report=$(judge_run "$name")
    fi
    if [ -z "$report" ]; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name  ($(meta "$name" args))"
        echo "$report"
        failed=$((failed + 1))
    fi
done
[ $((passed + failed)) -gt 0 ] || echo "FAIL: the guest recorded no runs"
echo "guest checks: $passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
