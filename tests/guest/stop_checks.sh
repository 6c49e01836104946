#!/bin/sh
# The guest's init (rdinit=/stop_checks.sh) for the checks of a hard stop: what V reported as
# copied must be whole on the file system after the machine is stopped without a sync and
# booted again. Two kinds of boot, told by the kernel command line:
#
#   quillet.stop=NAME  mounts the file system of the virtual disk whose serial is NAME (vfat or
#                      ext4, from the name's last word), holds back the kernel's writeback of
#                      dirty pages, runs V onto it and records the run (args, media, status,
#                      stderr, stop) in /results/NAME/meta on the results drive (the disk of
#                      serial "results"); then asks the host to stop the machine at once
#                      ("@@host stop"), with nothing synced but what quillet synced.
#   quillet.remount    mounts every such disk again, after the stop (ext4 replays its journal
#                      here), and copies what its folder holds into /results/NAME/work, with
#                      meta/remounted; then writes the results drive and powers off.
#
# The host replays each run on quillet's own machine, as for every guest check, and compares
# the files found after the stop with the replay's, byte for byte.

. /guest_start.sh

stop=""
remount=0
for word in $(cat /proc/cmdline); do
    case $word in
        quillet.stop=*) stop=${word#quillet.stop=} ;;
        quillet.remount) remount=1 ;;
    esac
done

say() { echo "$*" >/dev/console; }

# Only the virtio disks and the two file systems are needed.
for module in $(cat /modules/order); do
    case $module in
        virtio* | fat | vfat | nls_* | crc16 | mbcache | crc32c* | jbd2 | ext4)
            insmod "/modules/$module.ko" || say "guest: insmod $module failed" ;;
    esac
done

# The disk whose serial is $1, as /dev/vdX, once it is there (up to 10 s); "" when it is not.
disk_of() {
    tries=0
    while [ $tries -lt 100 ]; do
        for block in /sys/block/vd*; do
            if [ "$(cat "$block/serial" 2>/dev/null)" = "$1" ]; then
                echo "/dev/${block##*/}"
                return
            fi
        done
        usleep 100000
        tries=$((tries + 1))
    done
}

# The command a check runs, from its name: stop-V-PATH-FS.
command_of() {
    case $1 in
        stop-V-dos-*) echo "V A: copy.dsk" ;;
        stop-V-98-*) echo "V A: copy.dsk /98" ;;
        stop-V-at-*) echo "V A: copy.dsk /AT" ;;
    esac
}

# Writes /results onto the results drive (serial "results"), synced on that device alone: a sync
# of everything would also write the file system under test.
save_results() {
    results=$(disk_of results)
    tar cf "$results" -C / results
    blockdev --flushbufs "$results"
}

mkdir -p /results /mnt
if [ -n "$stop" ]; then
    record=/results/$stop/meta
    mkdir -p "$record"
    # Dirty pages wait an hour and the flusher never wakes: nothing reaches the disk unless the
    # program syncs it.
    echo 0 >/proc/sys/vm/dirty_writeback_centisecs
    echo 360000 >/proc/sys/vm/dirty_expire_centisecs
    device=$(disk_of "$stop")
    [ -n "$device" ] || say "guest: no disk $stop"
    mount -t "${stop##*-}" "$device" /mnt || say "guest: mount of $stop failed"
    command=$(command_of "$stop")
    echo "$command" >"$record/args"
    echo one.dsk >"$record/media"
    echo "${stop##*-}" >"$record/stop"
    printf '[unit.0]\ndisk = "/images/one.dsk"\n' >/tmp/machine.toml
    (cd /mnt && exec env QUILLET_MACHINE=/tmp/machine.toml /bin/quillet $command) \
        2>"$record/stderr" </dev/null
    echo $? >"$record/status"
    save_results
    say "guest: $stop ran"
    say "@@host stop"
    while :; do sleep 60; done
fi

if [ $remount -eq 1 ]; then
    [ -n "$(disk_of results)" ] || say "guest: no results drive"
    for block in /sys/block/vd*; do
        name=$(cat "$block/serial" 2>/dev/null)
        case $name in
            stop-*) ;;
            *) continue ;;
        esac
        mkdir -p "/results/$name/work" "/results/$name/meta"
        if mount -t "${name##*-}" "/dev/${block##*/}" /mnt; then
            for file in /mnt/* /mnt/.[!.]*; do
                [ -e "$file" ] && [ "$file" != /mnt/lost+found ] && cp "$file" "/results/$name/work/"
            done
            umount /mnt
            echo 1 >"/results/$name/meta/remounted"
        else
            say "guest: mount of $name after the stop failed"
        fi
        say "guest: $name mounted again"
    done
    save_results
    say "@@done"
    poweroff -f
fi
say "guest: neither quillet.stop nor quillet.remount given"
poweroff -f
