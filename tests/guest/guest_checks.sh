#!/bin/sh
# The guest's /init: runs quillet on the guest kernel's real block devices (floppy.ko on the
# emulated floppy controller, a scsi_debug disk, a loop device over a small tmpfs) and records
# every run in /results, which ends up as a tar on the results drive (/dev/vda). Nothing is
# judged here: the host replays each recorded run on quillet's own machine and compares, or,
# for a listing of the drives (look), compares it with the line the guest expects.
#
# A run's folder holds work/ (the command's folder, its input and output files) and meta/: args,
# device, status, stderr, inputs, media (one image name a line: the disk first, then one per
# prompt), after.0 (a device's content after the run, for the scsi and loop devices), and the
# optional faults (a named set), protected, empty (the drive is to be found empty), kind (eject,
# eject-dos or delete, with stopped_at and eject_file). The floppy's media are kept by the host.
#
# Talking to the host: a line "@@host VERB ARGS" on the console asks the host to act on the
# emulated drive (insert IMAGE NAME [ro], eject); the host answers "@@ok" on the console's input.

. /guest_start.sh

drives=env
floppy_drive=host
only='*'
set -f # the words are not file names
for word in $(cat /proc/cmdline); do
    case $word in
        quillet.drives=*) drives=${word#quillet.drives=} ;;
        quillet.floppy=*) floppy_drive=${word#quillet.floppy=} ;;
        quillet.only=*) only=${word#quillet.only=} ;;
    esac
done
set +f

say() { echo "$*" >/dev/console; }

# Asks the host to act and waits for its answer; 0 when it came.
host() {
    say "@@host $*"
    while read -r -t 60 answer </dev/console; do
        [ "$answer" = "@@ok" ] && return 0
    done
    say "guest: no answer from the host to: $*"
    return 1
}

for module in $(cat /modules/order); do
    case $module in
        scsi_debug) ;; # loaded with its options below
        *) insmod "/modules/$module.ko" || say "guest: insmod $module failed" ;;
    esac
done

# Waits up to 10 s for a device node; 0 when it is there.
wait_device() {
    tries=0
    while [ ! -b "$1" ] && [ $tries -lt 100 ]; do
        usleep 100000
        tries=$((tries + 1))
    done
    [ -b "$1" ]
}

# The console of every run. The script holds it open for reading and writing, so that offering
# a key never blocks nor meets a closed pipe; keys a run did not take are dropped by the next
# run's first prompt, as keys typed before a prompt always are.
keys=/tmp/keys
mkfifo $keys
exec 5<>$keys

# check NAME DEVICE: starts the record of one run on device fd, sd or loop. A run whose name
# the pattern quillet.only does not match is skipped: the steps of its record do nothing.
check() {
    name=$1
    device=$2
    case $name in
        $only) skip=0 ;;
        *) skip=1; return ;;
    esac
    run_folder=/results/$name
    mkdir -p "$run_folder/work" "$run_folder/meta"
    echo "$device" >"$run_folder/meta/device"
    : >"$run_folder/meta/media"
    media_count=0
    eject_file=""
    eject_bytes=0
    delete_after_sectors=0
    pending=""
    case $device in
        fd) device_path=/dev/fd0 ;;
        sd) device_path=/dev/sda1 ;;
        loop) device_path=/dev/loop0 ;;
        dm) device_path=/dev/dm-0 ;;
    esac
}

meta() { [ $skip -eq 1 ] || echo "$2" >"$run_folder/meta/$1"; }

# Copies images into the run's folder, for the command to read.
inputs() {
    [ $skip -eq 0 ] || return
    for input in "$@"; do
        cp "/images/$input" "$run_folder/work/$input"
        echo "$input" >>"$run_folder/meta/inputs"
    done
}

# Copies files that the earlier run FROM left in its folder into this run's, for the command to
# read: inputs_from FROM FILE...
inputs_from() {
    [ $skip -eq 0 ] || return
    from=$1
    shift
    for input in "$@"; do
        cp "/results/$from/work/$input" "$run_folder/work/$input"
    done
    echo "$from $*" >"$run_folder/meta/inputs_from"
}

# Puts the disk image IMAGE in the drive as the run's next medium (the first one before the
# command starts, the others at its prompts); with ro the floppy goes in write protected.
medium() {
    [ $skip -eq 0 ] || return
    image=$1
    echo "$image" >>"$run_folder/meta/media"
    case $device in
        fd) host insert "$image" "$name.$media_count" $2 ;;
        sd) dd if="/images/$image" of="$device_path" bs=4096 oflag=direct 2>/dev/null
            blockdev --flushbufs "$device_path" ;;
        loop) # only the part the small tmpfs under the loop device holds; the rest is zeros
            dd if="/images/$image" of="$device_path" bs=4096 count=90 oflag=direct 2>/dev/null
            blockdev --flushbufs "$device_path" ;;
        dm) # onto the loop device under the mapped one, which cannot be written where it fails
            dd if="/images/$image" of=/dev/loop1 bs=4096 oflag=direct 2>/dev/null
            blockdev --flushbufs /dev/loop1 ;;
    esac
    media_count=$((media_count + 1))
}

# The media that go in at the prompts, in order.
at_prompts() { [ $skip -eq 1 ] || pending="$*"; }

# Writes the device's content into meta/after.0 (scsi and loop devices, single-medium runs).
readback() {
    [ $skip -eq 0 ] || return
    blockdev --flushbufs "$device_path"
    dd if="$device_path" of="$run_folder/meta/after.0" bs=4096 iflag=direct 2>/dev/null
}

# The drive names quillet is given: one variable naming the device, or a machine description.
drive_environment() {
    way=$drives
    [ "$device" = fd ] && way=$floppy_drive
    case $way in
        env) echo "QUILLET_DRIVE_A=$device_path" ;;
        toml)
            printf '[unit.0]\ndisk = "%s"\n' "$device_path" >"$run_folder/meta/machine.toml"
            echo "QUILLET_MACHINE=$run_folder/meta/machine.toml" ;;
        host) echo "QUILLET_UNUSED=" ;;
    esac
}

prompt='Insert next disk and hit a key when ready.'

# look NAME EXPECTED VARIABLE: runs quillet --drives with VARIABLE in its environment and records
# its status, standard output and error beside EXPECTED, the line for drive A that the real
# device should give. A listing of real devices has no replay on image files: the host compares
# the line with EXPECTED instead (meta/kind look).
look() {
    case $1 in
        $only) ;;
        *) return ;;
    esac
    look_folder=/results/$1
    mkdir -p "$look_folder/work" "$look_folder/meta"
    echo look >"$look_folder/meta/kind"
    echo "$2" >"$look_folder/meta/expected"
    echo "--drives" >"$look_folder/meta/args"
    (cd "$look_folder/work" && exec env "$3" /bin/quillet --drives) \
        >"$look_folder/meta/stdout" 2>"$look_folder/meta/stderr" </dev/null
    echo $? >"$look_folder/meta/status"
    say "guest: $1 done"
}

# run ARGS...: runs quillet with ARGS in the run's folder, answers its prompts (the next medium
# goes in first), stops it once for an eject or a device deletion when asked, and records the
# status and standard error. A run still going after 300 s is killed (status "timeout").
run() {
    [ $skip -eq 0 ] || return
    echo "$*" >"$run_folder/meta/args"
    [ -n "$eject_file" ] && meta eject_file "$eject_file"
    stderr=$run_folder/meta/stderr
    variable=$(drive_environment)
    (cd "$run_folder/work" && exec env "$variable" /bin/quillet "$@") 2>"$stderr" <>$keys &
    pid=$!
    answered=0
    stopped=0
    ticks=0
    while kill -0 $pid 2>/dev/null; do
        seen=$(grep -o "$prompt" "$stderr" | wc -l)
        if [ "$seen" -gt "$answered" ]; then
            size=$(stat -c %s "$stderr")
            set -- $pending
            if [ $# -gt 0 ]; then
                medium "$1"
                shift
                pending="$*"
            fi
            while kill -0 $pid 2>/dev/null && [ "$(stat -c %s "$stderr")" -eq "$size" ]; do
                printf k >&5
                usleep 200000
            done
            answered=$seen
        fi
        if [ $stopped -eq 0 ] && [ -n "$eject_file" ] && [ -f "$run_folder/work/$eject_file" ] &&
            [ "$(stat -c %s "$run_folder/work/$eject_file")" -ge "$eject_bytes" ]; then
            kill -STOP $pid
            stopped=1
            meta stopped_at "$(stat -c %s "$run_folder/work/$eject_file")"
            host eject
            kill -CONT $pid
        fi
        # What the run has written so far, to the device or its cache, and a little to stderr.
        if [ $stopped -eq 0 ] && [ "$delete_after_sectors" -gt 0 ] &&
            [ "$(awk '/^wchar/ {print $2}' /proc/$pid/io)" -ge $((delete_after_sectors * 512)) ]; then
            kill -STOP $pid
            stopped=1
            meta stopped_at $(($(awk '/^wchar/ {print $2}' /proc/$pid/io) / 512))
            echo 1 >/sys/block/sda/device/delete
            kill -CONT $pid
        fi
        usleep 20000
        ticks=$((ticks + 1))
        if [ $ticks -gt 15000 ]; then
            kill -KILL $pid
            wait $pid
            meta status timeout
            say "guest: $name timed out"
            return
        fi
    done
    wait $pid
    meta status $?
    say "guest: $name done"
}

# ---- The floppy drive: floppy.ko on the emulated controller, a 720 KB disk.
for path in "" /98 /AT; do
    suffix=${path:-/dos}
    suffix=$(echo "${suffix#/}" | tr A-Z a-z)
    check "fd-V-$suffix" fd; medium one.dsk; run V A: copy.dsk $path
    check "fd-R-$suffix" fd; medium one.dsk; inputs two.dsk; run R two.dsk A: $path
    check "fd-change-V-$suffix" fd; medium one.dsk; at_prompts two.dsk; run V A: both.dsk /D2 $path
    check "fd-protected-R-$suffix" fd; medium one.dsk ro; meta protected 1; inputs two.dsk
    run R two.dsk A: $path
done
check fd-M fd; medium one.dsk; run M A: blank.dsk
check fd-S fd; medium one.dsk; run S A: boot.bsc
check fd-B fd; medium one.dsk; inputs boot.bsc; run B boot.bsc A:
check fd-protected-B fd; medium one.dsk ro; meta protected 1; inputs boot.bsc; run B boot.bsc A:
check fd-change-R-at fd; medium three.dsk; at_prompts four.dsk; inputs pair.dsk
run R pair.dsk A: /D2 /AT
for path in "" /98 /AT; do
    suffix=${path:-/dos}
    suffix=$(echo "${suffix#/}" | tr A-Z a-z)
    check "fd-eject-V-$suffix" fd; medium one.dsk
    if [ -n "$path" ]; then meta kind eject; else meta kind eject-dos; fi
    eject_file=copy.dsk
    eject_bytes=92160
    run V A: copy.dsk $path
done
# What --drives sees of the floppy drive, with a disk in it, with a write-protected one, and
# then without.
case fd-drives-disk in
    $only) host insert one.dsk fd-drives-disk.0 ;;
esac
look fd-drives-disk "A: floppy controller drive 0: /dev/fd0, block device, 720 KiB, 9 sectors a track, a disk in the drive" QUILLET_UNUSED=
# A write-protected disk: the floppy driver refuses its open for writing (EROFS), while BLKROGET
# says the device may be written.
case fd-drives-protected in
    $only) host insert one.dsk fd-drives-protected.0 ro ;;
esac
look fd-drives-protected "A: floppy controller drive 0: /dev/fd0, block device, 720 KiB, 9 sectors a track, a disk in the drive, write protected" QUILLET_UNUSED=
# From here on the floppy drive stays empty, so that no check below can reach it by mistake.
host eject
look fd-drives-empty "A: floppy controller drive 0: /dev/fd0, block device, no disk in the drive" QUILLET_UNUSED=

# ---- A scsi_debug disk of 1 MiB whose first partition holds exactly one disk.
insmod /modules/scsi_debug.ko dev_size_mb=1 opts=0 medium_error_count=2 ||
    say "guest: insmod scsi_debug failed"
if wait_device /dev/sda; then
    dd if=/images/layout.img of=/dev/sda bs=512 count=1 oflag=direct 2>/dev/null
    blockdev --rereadpt /dev/sda
    wait_device /dev/sda1 || say "guest: /dev/sda1 did not appear"
else
    say "guest: no scsi_debug disk"
fi
# The disk's vendor and model from sysfs, for the partition and for the whole disk (1 MiB, a size
# of no disk).
look sd-drives-partition "A: QUILLET_DRIVE_A: /dev/sda1, block device (Linux scsi_debug), 720 KiB, 9 sectors a track, a disk in the drive" QUILLET_DRIVE_A=/dev/sda1
look sd-drives-whole "A: QUILLET_DRIVE_A: /dev/sda, block device (Linux scsi_debug), 1024 KiB, holds 1048576 bytes, a size of no known geometry (give geometry = [cylinders, heads, sectors])" QUILLET_DRIVE_A=/dev/sda
# The bad sectors are counted from the start of the disk, the checks count from the partition's.
echo $(($(cat /sys/block/sda/sda1/start) + 100)) >/sys/module/scsi_debug/parameters/medium_error_start
for path in "" /98 /AT; do
    suffix=${path:-/dos}
    suffix=$(echo "${suffix#/}" | tr A-Z a-z)
    check "sd-V-$suffix" sd; medium one.dsk; run V A: copy.dsk $path
    check "sd-R-$suffix" sd; medium one.dsk; inputs two.dsk; run R two.dsk A: $path; readback
    check "sd-protected-R-$suffix" sd; medium one.dsk; meta protected 1; inputs two.dsk
    blockdev --setro /dev/sda1
    run R two.dsk A: $path
    blockdev --setrw /dev/sda1
    readback
done
check sd-M sd; medium one.dsk; run M A: blank.dsk
check sd-S sd; medium one.dsk; run S A: boot.bsc
check sd-B sd; medium one.dsk; inputs boot.bsc; run B boot.bsc A:; readback
check sd-protected-B sd; medium one.dsk; meta protected 1; inputs boot.bsc
blockdev --setro /dev/sda1
run B boot.bsc A:
blockdev --setrw /dev/sda1
readback
# A device in use (here mounted) is no drive to write to: the run must see an empty drive.
check sd-mounted-R-dos sd; medium one.dsk; meta empty 1; inputs two.dsk
mkdir -p /mounted
[ $skip -eq 1 ] || mount -t msdos -o ro /dev/sda1 /mounted || say "guest: mount failed"
run R two.dsk A:
[ $skip -eq 1 ] || umount /mounted
readback
case sd-drives-mounted in
    $only)
        dd if=/images/one.dsk of=/dev/sda1 bs=4096 oflag=direct 2>/dev/null
        blockdev --flushbufs /dev/sda1
        mount -t msdos -o ro /dev/sda1 /mounted || say "guest: mount failed"
        look sd-drives-mounted "A: QUILLET_DRIVE_A: /dev/sda1, block device (Linux scsi_debug), 720 KiB, in use (mounted, or opened by another program)" QUILLET_DRIVE_A=/dev/sda1
        umount /mounted ;;
esac
# Sectors 100 and 101 of the partition answer every read with a medium error.
for path in /98 /AT; do
    suffix=$(echo "${path#/}" | tr A-Z a-z)
    check "sd-bad-V-$suffix" sd; medium one.dsk; meta faults bad-sectors
    echo 2 >/sys/bus/pseudo/drivers/scsi_debug/opts
    run V A: copy.dsk $path
    echo 0 >/sys/bus/pseudo/drivers/scsi_debug/opts
done
# Last, since the disk is gone afterwards: the device deleted in the middle of R /AT.
check sd-delete-R-at sd; medium one.dsk; meta kind delete; inputs two.dsk
delete_after_sectors=360
run R two.dsk A: /AT

# ---- A loop device over a tmpfs that holds only the first half of a disk: writes beyond fail.
mkdir -p /small
mount -t tmpfs -o size=368640 small /small
truncate -s 737280 /small/disk
losetup /dev/loop0 /small/disk || say "guest: losetup failed"
for path in "" /98 /AT; do
    suffix=${path:-/dos}
    suffix=$(echo "${suffix#/}" | tr A-Z a-z)
    check "loop-full-R-$suffix" loop; medium half.dsk; meta faults second-half-full
    inputs two.dsk
    run R two.dsk A: $path
    readback
done

# ---- A device-mapper disk over a loop device: one 4 KiB page of it (sectors 224 to 231)
# answers every read with an I/O error (the "error" target), until the table is made whole
# again, as if the disk had been put into a better drive. A copy marks those sectors, a rescue
# pass on the failing disk keeps them marked, a pass on the whole disk recovers them.
truncate -s 737280 /tmp/mapped.img
losetup /dev/loop1 /tmp/mapped.img || say "guest: losetup of the mapped disk failed"
dmsetup create --noudevsync quillet --table "0 224 linear /dev/loop1 0
224 8 error
232 1208 linear /dev/loop1 232" || say "guest: dmsetup create failed"
wait_device /dev/dm-0 || say "guest: /dev/dm-0 did not appear"
check dm-bad-V-at dm; medium one.dsk; meta faults failing-page; run V A: copy.dsk /AT
check dm-bad-U-at dm; medium one.dsk; meta faults failing-page
inputs_from dm-bad-V-at copy.dsk copy.DDS; run V A: copy.dsk /AT /U
[ $skip -eq 1 ] || dmsetup load quillet --table "0 1440 linear /dev/loop1 0" ||
    say "guest: dmsetup load failed"
[ $skip -eq 1 ] || dmsetup resume --noudevsync quillet || say "guest: dmsetup resume failed"
check dm-whole-U-at dm; medium one.dsk
inputs_from dm-bad-U-at copy.dsk copy.DDS; run V A: copy.dsk /AT /U

dmesg >/results/dmesg.txt
tar cf /dev/vda -C / results
sync
say "@@done"
poweroff -f
