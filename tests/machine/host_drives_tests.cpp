// Finding the host's floppy drives in a made-up /dev and /sys: the PC floppy controller's
// drives first, then USB floppy drives (UFI subclass) by name; other USB disks are no floppies.

#include <filesystem>
#include <gtest/gtest.h>

#include "machine/disks/host_floppy_drives.h"
#include "tests/support/folder_test.h"

namespace {

namespace fs = std::filesystem;

class HostDrives : public InFolder<> {
  protected:
    // A SCSI disk `name` whose device sits under a USB interface of class and subclass.
    void usb_disk(const std::string& name, const std::string& interface_class,
                  const std::string& subclass) {
        fs::path interface = folder / "sys/devices/pci0000:00/usb1/1-1" / ("1-1:1." + name);
        fs::path device = interface / "host6/target6:0:0/6:0:0:0";
        fs::create_directories(device);
        write_file(interface / "bInterfaceClass", interface_class + "\n");
        write_file(interface / "bInterfaceSubClass", subclass + "\n");
        block(name, device);
    }
    void block(const std::string& name, const fs::path& device) {
        fs::create_directories(folder / "sys/block" / name);
        fs::create_directory_symlink(device, folder / "sys/block" / name / "device");
        write_file(folder / "dev" / name, "");
    }
    std::vector<std::string> found() {
        return host_floppy_drives((folder / "dev").string(), (folder / "sys").string());
    }
    std::string dev(const std::string& name) { return (folder / "dev" / name).string(); }
    void SetUp() override {
        InFolder<>::SetUp();
        fs::create_directories(folder / "dev");
        fs::create_directories(folder / "sys/block");
    }
};

TEST_F(HostDrives, FloppyControllerDrivesComeFirstThenUsbFloppiesByName) {
    write_file(folder / "dev/fd0", "");
    usb_disk("sdc", "08", "04");
    usb_disk("sdb", "08", "04");
    usb_disk("sdaa", "08", "04");
    EXPECT_EQ(found(), (std::vector<std::string>{dev("fd0"), dev("sdb"), dev("sdc"), dev("sdaa")}));
}

TEST_F(HostDrives, OnlyUfiMassStorageIsAFloppy) {
    usb_disk("sdb", "08", "06"); // a USB stick: SCSI transparent command set
    usb_disk("sdc", "03", "04"); // not mass storage
    usb_disk("sdd", "08", "04");
    // A disk on no USB interface at all (SATA).
    fs::create_directories(folder / "sys/devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0");
    block("sda", folder / "sys/devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0");
    EXPECT_EQ(found(), (std::vector<std::string>{dev("sdd")}));
}

TEST_F(HostDrives, NoneFoundIsEmpty) {
    fs::remove_all(folder / "sys");
    EXPECT_TRUE(found().empty());
}

} // namespace
