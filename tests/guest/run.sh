#!/usr/bin/env bash
# The guest test: boots the distribution kernel under QEMU (software emulation) with an initramfs
# holding quillet, lets the guest run quillet on real block devices (floppy.ko, scsi_debug, a loop
# device), then replays every run on quillet's own machine on the host and compares status,
# standard error and files byte for byte. The checks of a hard stop (stop-*) boot the guest again
# for each: V onto a file system on a virtual disk, the machine stopped through QEMU's monitor
# right after V ends, with nothing synced but what quillet synced; a last boot mounts those file
# systems again, and the files found there must be the replay's. Prints one PASS or FAIL line per
# check and ends with status 1 when any check fails or a boot fails or does not finish in time.
#
# Usage: tests/guest/run.sh [QUILLET]   (default build/quillet)
# Environment: QUILLET_GUEST_DRIVES=env|toml    how the guest names the scsi and loop devices
#              (QUILLET_DRIVE_A, default; or a machine description naming the device)
#              QUILLET_GUEST_FLOPPY=host|toml   how it names /dev/fd0 (no variable, default)
#              QUILLET_GUEST_ONLY=pattern       run only the checks whose names match (a glob)
#              QUILLET_GUEST_KEEP=folder        keep the work folder there
#              QUILLET_GUEST_SECONDS=900        the time limit of each boot
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quillet=$(realpath "${1:-$here/../../build/quillet}")
drives=${QUILLET_GUEST_DRIVES:-env}
floppy=${QUILLET_GUEST_FLOPPY:-host}
only=${QUILLET_GUEST_ONLY:-*}
limit_seconds=${QUILLET_GUEST_SECONDS:-900}

fail() {
    echo "guest test: $*" >&2
    exit 1
}

[ -x "$quillet" ] || fail "no quillet at $quillet (build it first)"
kernel_image=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel_image" ] || fail "no kernel in /boot (install linux-image-amd64)"
[ -r "$kernel_image" ] || fail "$kernel_image is not readable (run as root)"
kernel=${kernel_image#/boot/vmlinuz-}
[ -d "/lib/modules/$kernel" ] || fail "no modules for kernel $kernel"
command -v qemu-system-x86_64 >/dev/null || fail "no qemu-system-x86_64 (install qemu-system-x86)"
[ -x /usr/bin/busybox ] || fail "no /usr/bin/busybox (install busybox-static)"
command -v dmsetup >/dev/null || [ -x /sbin/dmsetup ] || fail "no dmsetup (install dmsetup)"
PATH=$PATH:/usr/sbin:/sbin
command -v mkfs.vfat >/dev/null || fail "no mkfs.vfat (install dosfstools)"
command -v mkfs.ext4 >/dev/null || fail "no mkfs.ext4 (install e2fsprogs)"

if [ -n "${QUILLET_GUEST_KEEP:-}" ]; then
    work=$QUILLET_GUEST_KEEP
    rm -rf "$work"
    mkdir -p "$work"
else
    work=$(mktemp -d)
fi
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "${QUILLET_GUEST_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

source "$here/images.sh"
make_images "$work/images"
bash "$here/make_initramfs.sh" "$quillet" "$kernel" "$work/images" "$work/initramfs.cpio.gz"

mkdir -p "$work/media"
cp "$work/images/one.dsk" "$work/media/first.img"
truncate -s 256M "$work/results.img"
mkfifo "$work/serial.in" "$work/serial.out" "$work/monitor.in" "$work/monitor.out"
exec 7<>"$work/monitor.in" 8<>"$work/serial.in"
mkdir -p "$work/guest"
started=$(date +%s)

# Sends one monitor command and waits (up to 20 s) for the monitor's next prompt.
monitor() {
    local prompts
    prompts=$(grep -o '(qemu)' "$monitor_log" | wc -l)
    echo "$*" >&7
    for _ in $(seq 200); do
        [ "$(grep -o '(qemu)' "$monitor_log" | wc -l)" -gt "$prompts" ] && return 0
        sleep 0.1
    done
    echo "guest test: no answer from the monitor to: $*" >&2
}

# Does what the guest asks for on a "@@host" line, then answers it. A stop is QEMU's quit: the
# machine ends at once, with nothing of the guest's page cache written.
serve() {
    local verb=$1
    shift
    case $verb in
        insert)
            cp "$work/images/$1" "$work/media/$2.img"
            local mode=read-write
            [ "${3:-}" = ro ] && mode=read-only
            monitor "change floppy0 $work/media/$2.img raw $mode" ;;
        eject) monitor "eject -f floppy0" ;;
        stop)
            echo quit >&7
            finished=1
            return ;;
        *) echo "guest test: unknown request $verb" >&2 ;;
    esac
    echo "@@ok" >&8
}

# boot NAME WORDS [QEMU ARGUMENTS...]: boots the guest once, with WORDS added to the kernel's
# command line and the results drive as a virtio disk of serial "results" (the only one, /dev/vda,
# but for the checks of a hard stop); serves its requests until it
# powers off or is stopped, then adds what the results drive holds to $work/guest. Fails the
# test when the guest does not finish.
boot() {
    local name=$1 words=$2
    shift 2
    local console_log=$work/console-$name.log
    monitor_log=$work/monitor-$name.log
    : >"$console_log"
    : >"$monitor_log"
    # No results of an earlier boot are read again.
    dd if=/dev/zero of="$work/results.img" bs=1M count=1 conv=notrunc status=none
    timeout "$limit_seconds" qemu-system-x86_64 -M pc -accel tcg -cpu max -m 512 -smp 1 \
        -display none -no-reboot \
        -kernel "$kernel_image" -initrd "$work/initramfs.cpio.gz" \
        -append "console=ttyS0 loglevel=4 panic=-1 $words" \
        -drive "file=$work/results.img,if=none,id=results,format=raw" \
        -device virtio-blk-pci,drive=results,serial=results "$@" \
        -serial "pipe:$work/serial" -monitor "pipe:$work/monitor" &
    local qemu=$!
    pids+=("$qemu")
    cat "$work/serial.out" >>"$console_log" &
    pids+=($!)
    cat "$work/monitor.out" >>"$monitor_log" &
    pids+=($!)
    finished=0
    local line
    while IFS= read -r line; do
        line=${line%$'\r'}
        case $line in
            "@@host "*) serve ${line#@@host } ;;
            "@@done") finished=1 ;;
            "guest: "*) echo "$line" ;;
        esac
    done < <(tail -n +1 --pid="$qemu" -f "$console_log")
    set +e
    wait "$qemu"
    local qemu_status=$?
    set -e
    if [ $finished -ne 1 ]; then
        tail -n 40 "$console_log" >&2
        [ $qemu_status -eq 124 ] && fail "the guest ($name) did not finish within $limit_seconds s"
        fail "the guest ($name) did not finish (QEMU status $qemu_status)"
    fi
    tar xf "$work/results.img" -C "$work/guest" || fail "the results drive holds no results ($name)"
}

# The checks of real drives: one boot running guest_checks.sh.
boot checks "quillet.drives=$drives quillet.floppy=$floppy quillet.only=$only" \
    -drive "file=$work/media/first.img,if=floppy,format=raw"

# The checks of a hard stop: for each, a boot that runs V onto a fresh file system of that kind
# on a virtual disk of its own and is stopped right after it; then one boot that mounts them all
# again (stop_checks.sh).
stopped=()
for name in stop-V-dos-vfat stop-V-at-vfat stop-V-dos-ext4 stop-V-at-ext4; do
    case $name in
        $only) ;;
        *) continue ;;
    esac
    disk=$work/$name.img
    rm -f "$disk"
    case $name in
        *-vfat) mkfs.vfat -C "$disk" 16384 >/dev/null ;;
        *-ext4) truncate -s 32M "$disk" && mkfs.ext4 -q -F "$disk" ;;
    esac
    boot "$name" "rdinit=/stop_checks.sh quillet.stop=$name" \
        -drive "file=$disk,if=none,id=$name,format=raw" \
        -device "virtio-blk-pci,drive=$name,serial=$name"
    stopped+=(-drive "file=$disk,if=none,id=$name,format=raw"
              -device "virtio-blk-pci,drive=$name,serial=$name")
done
if [ ${#stopped[@]} -gt 0 ]; then
    boot remount "rdinit=/stop_checks.sh quillet.remount" "${stopped[@]}"
fi
echo "guest ran for $(($(date +%s) - started)) s"

if ! bash "$here/verify.sh" "$quillet" "$work"; then
    [ -n "${QUILLET_GUEST_KEEP:-}" ] ||
        echo "(QUILLET_GUEST_KEEP=folder keeps the guest's results and the replays for a look)"
    exit 1
fi
