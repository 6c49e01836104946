# The disk images the guest checks start from (sourced by run.sh).
#   one.dsk to four.dsk  different 720 KB MSX disks: a 2DD 9-sector boot sector, random sectors
#   pair.dsk             two more such disks, one after the other
#   boot.bsc             a boot sector of the same format, from yet another disk
#   half.dsk             a disk whose second half is zeros (what the small loop device holds)
#   layout.img           the scsi disk's master boot record: one partition of exactly 1,440
#                        sectors from sector 64

# random_disk FILE: a 2DD 9-sector disk whose boot sector has random boot code (bytes 62 to
# 509, after the parameters) and whose every other sector is random, so that no two such
# disks share a sector.
random_disk() {
    rm -f "$1"
    mformat -C -i "$1" -f 720 ::
    dd if=/dev/urandom of="$1" bs=1 seek=62 count=448 conv=notrunc status=none
    dd if=/dev/urandom of="$1" bs=512 seek=1 count=1439 conv=notrunc status=none
}

# little_endian VALUE BYTES: VALUE as BYTES bytes, least significant first, as printf escapes.
little_endian() {
    local value=$1 count=$2 text=""
    for _ in $(seq "$count"); do
        text+=$(printf '\\x%02x' $((value & 255)))
        value=$((value >> 8))
    done
    printf '%s' "$text"
}

make_images() {
    local folder=$1
    mkdir -p "$folder"
    for name in one two three four; do
        random_disk "$folder/$name.dsk"
    done
    random_disk "$folder/pair-first.dsk"
    random_disk "$folder/pair-second.dsk"
    cat "$folder/pair-first.dsk" "$folder/pair-second.dsk" >"$folder/pair.dsk"
    rm "$folder/pair-first.dsk" "$folder/pair-second.dsk"
    random_disk "$folder/boot-source.dsk"
    head -c 512 "$folder/boot-source.dsk" >"$folder/boot.bsc"
    rm "$folder/boot-source.dsk"
    random_disk "$folder/half.dsk"
    dd if=/dev/zero of="$folder/half.dsk" bs=512 seek=720 count=720 conv=notrunc status=none
    head -c 446 /dev/zero >"$folder/layout.img"
    # status, first sector (CHS, unused), type 01h (FAT12), last sector (CHS), LBA start, count
    printf "\x00\x00\x00\x00\x01\x00\x00\x00$(little_endian 64 4)$(little_endian 1440 4)" \
        >>"$folder/layout.img"
    head -c 48 /dev/zero >>"$folder/layout.img"
    printf '\x55\xaa' >>"$folder/layout.img"
}
