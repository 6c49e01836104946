#include "tests/support/bios_copy_fixtures.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/run_program.h"

std::string bios_preamble(const std::string& option, int sectors_per_track) {
    std::string medium =
        sectors_per_track == 9 ? "2DD 9 sector formated.\n" : "2DD 8 sector formated.\n";
    std::string bios =
        option == "/98" ? "Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n" : "Using PC/AT DISK-BIOS.\n";
    return "Media type checking... \n" + medium + bios;
}

std::vector<std::string> at_probe_lines(int drive, int sector, int ah, int times) {
    char line[80];
    std::snprintf(line, sizeof line,
                  "int 13 ah=02 al=01 ch=00 cl=%02x dh=00 dl=%02x -> ah=%02x cf=%d", sector, drive,
                  ah, ah != 0 ? 1 : 0);
    return std::vector<std::string>(static_cast<size_t>(times), line);
}

std::vector<std::string> at_format_lines(int drive) {
    std::vector<std::string> lines = at_probe_lines(drive, 1, 0x00);
    lines.push_back(at_probe_lines(drive, 2, 0x00)[0]);
    char line[80];
    std::snprintf(line, sizeof line, "int 13 ah=02 al=01 ch=00 cl=01 dh=01 dl=%02x -> ah=00 cf=0",
                  drive);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "int 13 ah=02 al=01 ch=28 cl=01 dh=00 dl=%02x -> ah=00 cf=0",
                  drive);
    lines.push_back(line);
    return lines;
}

std::vector<std::string> at_probe_lines_9(int drive) {
    std::vector<std::string> lines = at_probe_lines(drive, 9, 0x00);
    for (const std::string& line : at_probe_lines(drive, 10, 0x04, 3)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> at_sensing_lines_9(int drive, bool boot_names_format) {
    std::vector<std::string> lines = at_probe_lines_9(drive);
    std::vector<std::string> format = at_format_lines(drive);
    lines.insert(lines.end(), format.begin(), format.begin() + (boot_names_format ? 2 : 4));
    return lines;
}

int logical_sector(int cylinder, int head, int sector, int sectors_per_track) {
    return (2 * cylinder + head) * sectors_per_track + sector - 1;
}

std::string with_unreadable_mark(std::string image, size_t sector, uint8_t code,
                                 const std::string& rest) {
    std::string mark = "_ErrSec_" + std::string(1, static_cast<char>(code)) + rest.substr(9, 503);
    image.replace(sector * 512, 512, mark);
    return image;
}

std::string no_data_pattern() {
    std::string pattern;
    while (pattern.size() < 512) {
        pattern += "_NoData_";
    }
    return pattern;
}

std::string error_image(const std::map<int, uint8_t>& bytes) {
    std::string image(sectors_on_disk, '\x0F');
    for (const auto& [sector, byte] : bytes) {
        image[static_cast<size_t>(sector)] = static_cast<char>(byte);
    }
    return image;
}

std::string sector_lines(const std::string& verb, const std::vector<int>& numbers) {
    std::string lines;
    for (int n : numbers) {
        lines += verb + " Error in sector " + std::to_string(n) + ".\n";
    }
    return lines;
}

D88Disk d88_fm_only() {
    D88Disk disk = d88_2dd(9);
    for (auto& track : disk.tracks) {
        for (D88Sector& sector : track) {
            sector.density = D88_FM;
        }
    }
    return disk;
}

D88Disk d88_pc98_2hd() {
    D88Disk disk;
    disk.media_type = D88_MEDIA_2HD;
    for (int track = 0; track < 154; ++track) {
        std::vector<D88Sector> sectors;
        for (int r = 1; r <= 8; ++r) {
            sectors.push_back(d88_sector(track / 2, track % 2, r, 3));
        }
        disk.tracks.push_back(sectors);
    }
    return disk;
}

namespace {

// Sets or clears the immutable attribute; false when the file system or the rights refuse it.
bool set_immutable(const std::filesystem::path& file, bool immutable) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

} // namespace

bool make_unwritable(const std::filesystem::path& file) {
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    if (access(file.c_str(), W_OK) != 0) {
        return true;
    }
    return set_immutable(file, true) && access(file.c_str(), W_OK) != 0;
}

void make_writable(const std::filesystem::path& file) {
    set_immutable(file, false);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::vector<std::string> trace_lines(const std::filesystem::path& trace) {
    std::vector<std::string> lines;
    std::string text = read_file(trace);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> trace_lines_starting(const std::filesystem::path& trace,
                                              const std::string& start) {
    std::vector<std::string> lines;
    for (const std::string& line : trace_lines(trace)) {
        if (line.rfind(start, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> disk_write_calls(const std::filesystem::path& trace) {
    std::vector<std::string> writes;
    for (const std::string& line : trace_lines(trace)) {
        bool pc98_write = line.rfind("int 1b ah=", 0) == 0 && line.size() > 11 && line[11] == '5';
        if (line.rfind("int 26", 0) == 0 || line.rfind("int 13 ah=03", 0) == 0 || pc98_write) {
            writes.push_back(line);
        }
    }
    return writes;
}

std::string write_back_start(const std::string& way, int sectors_per_track) {
    if (way.empty()) {
        return "Copying Real disk from virtual disk file...\n";
    }
    return bios_preamble(way, sectors_per_track) + "Copying Real disk from virtual disk...\n";
}
