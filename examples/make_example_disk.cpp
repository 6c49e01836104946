// Writes the example machine's disk: an MSX-DOS 2DD disk of 9 sectors per track (80 cylinders,
// 2 heads, 1440 sectors of 512 bytes) as a raw sector image, with an empty-disk layout filled in
// by hand: a boot sector with its BIOS parameter block, two FAT12 copies, a root directory of 112
// entries and three small files. Its boot code only returns, so an MSX started from it goes to
// BASIC.
//
// Beside the disk it writes default.bsc, the disk's boot sector as a base boot sector file (512
// bytes), which B and N take when no file is named.
//
// Usage: make_example_disk OUTPUT

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int sector_bytes = 512;
constexpr int total_sectors = 1440;
constexpr int sectors_per_cluster = 2;
constexpr int fat_sectors = 3;
constexpr int root_entries = 112;
constexpr int first_fat_sector = 1;
constexpr int root_sector = first_fat_sector + 2 * fat_sectors;          // 7
constexpr int first_data_sector = root_sector + root_entries * 32 / 512; // 14
constexpr int cluster_bytes = sectors_per_cluster * sector_bytes;
constexpr uint8_t media_descriptor = 0xF9;

// 1 January 2024, 12:00, in the FAT date and time coding.
constexpr uint16_t file_date = ((2024 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t file_time = 12 << 11;

struct ExampleFile {
    const char* name; // 8.3, each part padded with blanks
    std::string content;
};

void put16(std::vector<uint8_t>& disk, size_t at, unsigned value) {
    disk[at] = static_cast<uint8_t>(value & 0xFF);
    disk[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>& disk, size_t at, uint32_t value) {
    put16(disk, at, value & 0xFFFF);
    put16(disk, at + 2, value >> 16);
}

void write_boot_sector(std::vector<uint8_t>& disk) {
    const uint8_t jump[] = {0xEB, 0xFE, 0x90};
    std::memcpy(&disk[0], jump, sizeof jump);
    std::memcpy(&disk[3], "QUILLET ", 8);
    put16(disk, 11, sector_bytes);
    disk[13] = sectors_per_cluster;
    put16(disk, 14, 1); // reserved sectors: the boot sector
    disk[16] = 2;       // FAT copies
    put16(disk, 17, root_entries);
    put16(disk, 19, total_sectors);
    disk[21] = media_descriptor;
    put16(disk, 22, fat_sectors);
    put16(disk, 24, 9); // sectors per track
    put16(disk, 26, 2); // heads
    put16(disk, 28, 0); // hidden sectors
    disk[30] = 0xC9;    // the MSX disk ROM calls the boot code here: RET
    disk[510] = 0x55;
    disk[511] = 0xAA;
}

// Sets one FAT12 entry in both FAT copies.
void set_fat_entry(std::vector<uint8_t>& disk, int cluster, unsigned value) {
    for (int copy = 0; copy < 2; ++copy) {
        size_t fat = static_cast<size_t>(first_fat_sector + copy * fat_sectors) * sector_bytes;
        size_t at = fat + static_cast<size_t>(cluster) * 3 / 2;
        if (cluster % 2 == 0) {
            disk[at] = static_cast<uint8_t>(value & 0xFF);
            disk[at + 1] = static_cast<uint8_t>((disk[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
        } else {
            disk[at] = static_cast<uint8_t>((disk[at] & 0x0F) | ((value & 0x0F) << 4));
            disk[at + 1] = static_cast<uint8_t>((value >> 4) & 0xFF);
        }
    }
}

// Stores a file in consecutive clusters from next_cluster on, with its FAT chain and its
// directory entry; gives the first cluster after it.
int add_file(std::vector<uint8_t>& disk, int entry, int next_cluster, const ExampleFile& file) {
    int clusters = static_cast<int>((file.content.size() + cluster_bytes - 1) / cluster_bytes);
    for (int i = 0; i < clusters; ++i) {
        int cluster = next_cluster + i;
        set_fat_entry(disk, cluster, i + 1 < clusters ? cluster + 1 : 0xFFF);
    }
    size_t data = static_cast<size_t>(first_data_sector) * sector_bytes +
                  static_cast<size_t>(next_cluster - 2) * cluster_bytes;
    std::memcpy(&disk[data], file.content.data(), file.content.size());

    size_t at = static_cast<size_t>(root_sector) * sector_bytes + static_cast<size_t>(entry) * 32;
    std::memcpy(&disk[at], file.name, 11);
    disk[at + 11] = 0x20; // archive
    put16(disk, at + 22, file_time);
    put16(disk, at + 24, file_date);
    put16(disk, at + 26, static_cast<unsigned>(clusters > 0 ? next_cluster : 0));
    put32(disk, at + 28, static_cast<uint32_t>(file.content.size()));
    return next_cluster + clusters;
}

std::string numbers_table() {
    std::string table;
    for (int i = 0; i < 300; ++i) {
        table += std::to_string(i) + "," + std::to_string(i * i) + "\r\n";
    }
    return table;
}

// Writes bytes to a new file; false (after saying why) when that fails.
bool write_bytes(const std::string& name, const uint8_t* bytes, size_t count) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) {
        std::perror(name.c_str());
        return false;
    }
    bool written = std::fwrite(bytes, 1, count, out) == count;
    if (std::fclose(out) != 0 || !written) {
        std::perror(name.c_str());
        return false;
    }
    return true;
}

// default.bsc in the folder of the disk's file name.
std::string boot_file_beside(const std::string& disk_name) {
    size_t slash = disk_name.rfind('/');
    return (slash == std::string::npos ? "" : disk_name.substr(0, slash + 1)) + "default.bsc";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_example_disk OUTPUT\n", stderr);
        return 1;
    }
    std::vector<uint8_t> disk(static_cast<size_t>(total_sectors) * sector_bytes, 0);
    write_boot_sector(disk);
    set_fat_entry(disk, 0, 0xF00 | media_descriptor);
    set_fat_entry(disk, 1, 0xFFF);

    const ExampleFile files[] = {
        {"README  TXT", "This disk was made by quillet's example generator.\r\n"
                        "Copy it with: quillet V A: game.dsk\r\n"},
        {"HELLO   BAS", "10 PRINT \"HELLO FROM QUILLET\"\r\n20 GOTO 10\r\n"},
        {"SQUARES CSV", numbers_table()}, // over several clusters
    };
    int next_cluster = 2;
    int entry = 0;
    for (const ExampleFile& file : files) {
        next_cluster = add_file(disk, entry++, next_cluster, file);
    }

    bool written = write_bytes(argv[1], disk.data(), disk.size()) &&
                   write_bytes(boot_file_beside(argv[1]), disk.data(), sector_bytes);
    return written ? 0 : 1;
}
