#include "tests/support/blackbox_machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <system_error>

namespace {

void put_word(std::string& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

std::string marked_boot_sector(int sectors_per_track, char mark) {
    bool nine = sectors_per_track == 9;
    std::string sector(disk_sector_bytes, '\0');
    sector.replace(0, 3, "\xEB\xFE\x90");
    sector.replace(3, 8, "QUILLET ");
    put_word(sector, 11, 512);                // bytes per sector
    sector[13] = 2;                           // sectors per cluster
    put_word(sector, 14, 1);                  // reserved sectors
    sector[16] = 2;                           // FATs
    put_word(sector, 17, 112);                // root directory entries
    put_word(sector, 19, nine ? 1440 : 1280); // sectors on the disk
    sector[21] = static_cast<char>(nine ? 0xF9 : 0xFB);
    put_word(sector, 22, nine ? 3 : 2); // sectors per FAT
    put_word(sector, 24, sectors_per_track);
    put_word(sector, 26, 2); // heads
    // The boot code area, from offset 30 on; the extended fields of later DOS versions (hidden
    // and large sector counts, volume label) are left zero, as on an MSX-DOS 1 disk.
    sector.replace(64, 6, std::string("\x0A\x0D\x1A\x00\xFF", 5) + mark);
    sector.replace(80, 20, "MSX boot code\r\nhere\x1A");
    sector[510] = '\x55';
    sector[511] = '\xAA';
    return sector;
}

std::string boot_sector_with_extended_record(int sectors_per_track) {
    std::string sector = marked_boot_sector(sectors_per_track);
    sector[38] = '\x29';
    sector.replace(39, 4, "\x51\x55\x49\x4C");
    sector.replace(43, 11, "NO NAME    ");
    sector.replace(54, 8, "FAT12   ");
    return sector;
}

std::string patterned_disk(int sectors_per_track, int seed) {
    size_t sectors = 160 * static_cast<size_t>(sectors_per_track);
    std::string disk(sectors * disk_sector_bytes, '\0');
    for (size_t i = 0; i < disk.size(); ++i) {
        size_t sector = i / disk_sector_bytes;
        disk[i] = static_cast<char>((sector * 7 + sector / 256 + i % disk_sector_bytes * 3 +
                                     static_cast<size_t>(seed) * 101) &
                                    0xFF);
    }
    disk.replace(0, disk_sector_bytes,
                 marked_boot_sector(sectors_per_track, static_cast<char>('A' + seed % 26)));
    disk.replace(disk_sector_bytes, 3, sectors_per_track == 9 ? "\xF9\xFF\xFF" : "\xFB\xFF\xFF");
    return disk;
}

std::string empty_file_system(int sectors_per_track) {
    int fat_sectors = sectors_per_track == 9 ? 3 : 2;
    size_t system_sectors = 2 * static_cast<size_t>(fat_sectors) + 7;
    std::string image = patterned_disk(sectors_per_track, 0);
    image.replace(512, 512 * system_sectors, std::string(512 * system_sectors, '\0'));
    std::string fat_start = std::string(1, sectors_per_track == 9 ? '\xF9' : '\xFB') + "\xFF\xFF";
    image.replace(512, 3, fat_start);
    image.replace(512 * (1 + static_cast<size_t>(fat_sectors)), 3, fat_start);
    return image;
}

std::string patterned_2hd_disk(int seed) {
    std::string disk(disk_bytes_2hd, '\0');
    for (size_t i = 0; i < disk.size(); ++i) {
        size_t sector = i / disk_sector_bytes;
        disk[i] = static_cast<char>(
            (sector * 5 + i % disk_sector_bytes + static_cast<size_t>(seed) * 37) & 0xFF);
    }
    std::string boot = marked_boot_sector(9, static_cast<char>('a' + seed % 26));
    put_word(boot, 17, 224);  // root directory entries
    put_word(boot, 19, 2880); // sectors on the disk
    boot[21] = '\xF0';
    put_word(boot, 22, 9);  // sectors per FAT
    put_word(boot, 24, 18); // sectors per track
    disk.replace(0, disk_sector_bytes, boot);
    disk.replace(disk_sector_bytes, 3, "\xF0\xFF\xFF");
    return disk;
}

std::string image_sectors(const std::string& image, size_t first, size_t count) {
    return image.substr(first * disk_sector_bytes, count * disk_sector_bytes);
}

RunOptions machine_in(const std::filesystem::path& folder, const std::string& description) {
    write_file(folder / "machine.toml", description);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = (folder / "machine.toml").string();
    return options;
}

std::string fault(int cylinder, int head, int sector, const std::string& what) {
    std::string table = "[[unit.0.fault]]\ncylinder = " + std::to_string(cylinder) +
                        "\nhead = " + std::to_string(head) + "\n";
    if (sector > 0) {
        table += "sector = " + std::to_string(sector) + "\n";
    }
    return table + what + "\n";
}

std::string expected_err(const std::string& handler_output, const std::string& base_file) {
    return "Virturl disk file maker for Vemix(98,98/AT,MS-DOS,etc.) Quillet Version 0.33\n"
           "Written by the quillet developers; free to copy and share.\n"
           "Default Base boot sector file is " +
           base_file + "\n" + handler_output;
}

std::string expected_media_err(int media, const std::string& handler_output,
                               const std::string& base_file) {
    return expected_err("New virtual disk MEDIA type is " + std::to_string(media) + "\n\n" +
                            handler_output,
                        base_file);
}

long file_size_or_missing(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long>(size);
}

RunResult run_quillet_with_file_limit(const std::vector<std::string>& args,
                                      const RunOptions& options, size_t bytes) {
    // The child inherits the limit and the ignored signal (which would otherwise end it at the
    // first write beyond the limit); both are put back for the test itself at once.
    rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    RunResult result = run_quillet(args, options);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    return result;
}

std::string full_device_in(const std::filesystem::path& folder) {
    std::filesystem::create_symlink("/dev/full", folder / "full.dsk");
    return "full.dsk";
}

std::string machine_line_for(const std::filesystem::path& folder, const std::string& file) {
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = file;
    RunResult run = run_quillet({"S", "A:", "boot.bsc"}, options);
    EXPECT_EQ(run.status, 1);
    const std::string variable = "QUILLET_DRIVE_A ";
    size_t at = run.err.find(variable);
    EXPECT_NE(at, std::string::npos) << run.err;
    if (at == std::string::npos) {
        return "";
    }
    size_t end = run.err.find('\n', at);
    return run.err.substr(at + variable.size(), end + 1 - at - variable.size());
}
