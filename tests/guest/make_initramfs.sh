#!/usr/bin/env bash
# Builds the guest's initramfs: busybox, the quillet binary and dmsetup with the libraries ldd
# names, the kernel modules the checks need (decompressed, since busybox insmod reads plain .ko
# files), the guest's check script as /init, the script of the checks of a hard stop, and the
# disk images the checks start from.
# Usage: make_initramfs.sh QUILLET KERNEL_VERSION IMAGE_FOLDER OUTPUT.cpio.gz
set -euo pipefail
quillet=$1
kernel=$2
images=$3
output=$4
here=$(cd "$(dirname "$0")" && pwd)

# In load order: each module follows the modules it needs.
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_blk
         loop fat msdos nls_cp437 floppy scsi_common scsi_mod crc64 crc64_rocksoft_generic crc64-rocksoft
         crct10dif_common crct10dif_generic crc-t10dif t10-pi sd_mod scsi_debug dm_mod
         nls_ascii vfat crc16 mbcache crc32c_generic jbd2 ext4)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,tmp,modules,images,lib64,results}

cp /usr/bin/busybox "$root/bin/busybox"
for tool in $(/usr/bin/busybox --list | grep -vx busybox); do
    ln -sf busybox "$root/bin/$tool"
done
cp "$quillet" "$root/bin/quillet"
# dmsetup builds the device-mapper tables of the checks on failing devices.
dmsetup=$(command -v dmsetup || echo /sbin/dmsetup)
cp "$dmsetup" "$root/bin/dmsetup"
# Every library keeps its own path, so the loader finds them as on the host. A program linked
# statically (the build for users) needs none; ldd says so on its standard error.
libraries=$( (ldd "$quillet"; ldd "$dmsetup") 2>/dev/null | grep -o '/[^ ]*' | sort -u || true)
for library in $libraries; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done

module_folder=/lib/modules/$kernel
: > "$root/modules/order"
for module in "${modules[@]}"; do
    pattern=$(echo "$module" | sed 's/[-_]/[-_]/g')
    found=$(find "$module_folder/kernel" -regex ".*/$pattern\.ko\(\.xz\|\.zst\|\.gz\)?" | head -n 1)
    if [ -z "$found" ]; then
        if grep -q "/$pattern\.ko" "$module_folder/modules.builtin" 2>/dev/null; then
            continue
        fi
        echo "kernel $kernel has no module $module" >&2
        exit 1
    fi
    target=$root/modules/$module.ko
    case $found in
        *.xz) xz -dc "$found" >"$target" ;;
        *.zst) zstd -qdc "$found" >"$target" ;;
        *.gz) gzip -dc "$found" >"$target" ;;
        *) cp "$found" "$target" ;;
    esac
    echo "$module" >>"$root/modules/order"
done

cp "$here/guest_checks.sh" "$root/init"
# The checks of a hard stop boot with rdinit=/stop_checks.sh instead.
cp "$here/stop_checks.sh" "$root/stop_checks.sh"
cp "$here/guest_start.sh" "$root/guest_start.sh"
chmod +x "$root/init" "$root/stop_checks.sh"
cp "$images"/* "$root/images/"

(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$output"
