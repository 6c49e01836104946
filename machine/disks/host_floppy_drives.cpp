// The host's floppy drives. A USB floppy drive is a SCSI disk (sdX) whose USB interface is mass
// storage (class 08h) of the UFI subclass (04h): the interface is one of the folders above the
// disk's device in sysfs, the one that holds bInterfaceClass.

#include "machine/disks/host_floppy_drives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* usb_mass_storage_class = "08";
constexpr const char* ufi_subclass = "04";

std::string first_word(const fs::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// True when the block device `name` in sysfs sits on a USB interface of the UFI subclass.
bool usb_floppy(const fs::path& sysfs, const std::string& name) {
    std::error_code error;
    fs::path device = fs::canonical(sysfs / "block" / name / "device", error);
    if (error) {
        return false;
    }
    fs::path root = fs::canonical(sysfs, error);
    if (error) {
        return false;
    }
    for (fs::path folder = device; folder != root && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (fs::exists(folder / "bInterfaceClass", error)) {
            return first_word(folder / "bInterfaceClass") == usb_mass_storage_class &&
                   first_word(folder / "bInterfaceSubClass") == ufi_subclass;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> host_floppy_drives(const std::string& dev, const std::string& sysfs) {
    std::vector<std::string> drives;
    std::error_code error;
    for (const char* name : {"fd0", "fd1"}) {
        fs::path device = fs::path(dev) / name;
        if (fs::exists(device, error)) {
            drives.push_back(device.string());
        }
    }
    std::vector<std::string> usb;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sysfs) / "block", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("sd", 0) == 0 && usb_floppy(sysfs, name)) {
            usb.push_back(name);
        }
    }
    // sdb before sdaa: shorter names first, as the kernel hands them out.
    std::sort(usb.begin(), usb.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : usb) {
        drives.push_back((fs::path(dev) / name).string());
    }
    return drives;
}
