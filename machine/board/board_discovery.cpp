// The host's flux boards. A board is a USB CDC ACM device: its tty in sysfs points at the USB
// interface, and the USB device with idVendor and idProduct is one of the folders above it.

#include "machine/board/board_discovery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string first_word_lowercase(const fs::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

bool board_ids(const std::string& vendor, const std::string& product) {
    return vendor == board_usb_vendor &&
           std::find(std::begin(board_usb_products), std::end(board_usb_products), product) !=
               std::end(board_usb_products);
}

// True when the tty `name` in sysfs sits on a USB device with a board's ids.
bool on_a_board(const fs::path& sysfs, const std::string& name) {
    std::error_code error;
    const fs::path device = fs::canonical(sysfs / "class/tty" / name / "device", error);
    if (error) {
        return false;
    }
    const fs::path root = fs::canonical(sysfs, error);
    if (error) {
        return false;
    }
    for (fs::path folder = device; folder != root && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (fs::exists(folder / "idVendor", error)) {
            return board_ids(first_word_lowercase(folder / "idVendor"),
                             first_word_lowercase(folder / "idProduct"));
        }
    }
    return false;
}

} // namespace

std::vector<std::string> flux_board_lines(const std::string& dev, const std::string& sysfs) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sysfs) / "class/tty", error)) {
        const std::string name = entry.path().filename().string();
        if (on_a_board(sysfs, name)) {
            names.push_back(name);
        }
    }
    // ttyACM2 before ttyACM10.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        lines.push_back((fs::path(dev) / name).string());
    }
    return lines;
}
