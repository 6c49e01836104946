// Finding flux boards in a made-up /sys: ttys whose USB device has a board's ids (1209:4d69,
// and 1209:0001 of older firmware), shorter names first; other USB serial lines and the
// platform's own serial ports are no boards.

#include <filesystem>
#include <gtest/gtest.h>

#include "machine/board/board_discovery.h"
#include "tests/support/folder_test.h"

namespace {

namespace fs = std::filesystem;

class BoardDiscovery : public InFolder<> {
  protected:
    // A tty on the first interface of a USB device with these ids.
    void usb_tty(const std::string& name, const std::string& vendor, const std::string& product) {
        const fs::path usb_device = folder / "sys/devices/pci0000:00/usb1" / ("1-" + name);
        const fs::path interface = usb_device / ("1-" + name + ":1.0");
        fs::create_directories(interface / "tty" / name);
        write_file(usb_device / "idVendor", vendor + "\n");
        write_file(usb_device / "idProduct", product + "\n");
        tty(name, interface);
    }
    void tty(const std::string& name, const fs::path& device) {
        fs::create_directories(folder / "sys/class/tty" / name);
        fs::create_directory_symlink(device, folder / "sys/class/tty" / name / "device");
    }
    std::vector<std::string> found() {
        return flux_board_lines((folder / "dev").string(), (folder / "sys").string());
    }
    std::string dev(const std::string& name) { return (folder / "dev" / name).string(); }
    void SetUp() override {
        InFolder<>::SetUp();
        fs::create_directories(folder / "sys/class/tty");
    }
};

TEST_F(BoardDiscovery, BothIdsAreBoardsShorterNamesFirst) {
    usb_tty("ttyACM10", "1209", "4d69");
    usb_tty("ttyACM2", "1209", "0001");
    usb_tty("ttyACM3", "1209", "4D69"); // ids in capitals are the same ids
    EXPECT_EQ(found(), (std::vector<std::string>{dev("ttyACM2"), dev("ttyACM3"), dev("ttyACM10")}));
}

TEST_F(BoardDiscovery, OtherDevicesAreNoBoards) {
    usb_tty("ttyACM0", "1209", "0002"); // another device under the same vendor id
    usb_tty("ttyACM1", "0483", "4d69"); // another vendor
    usb_tty("ttyUSB0", "0403", "6001"); // a USB serial adapter
    usb_tty("ttyACM4", "1209", "4d69");
    // The platform's serial port: no USB device above it.
    fs::create_directories(folder / "sys/devices/platform/serial8250/tty/ttyS0");
    tty("ttyS0", folder / "sys/devices/platform/serial8250");
    // A virtual console: no device at all.
    fs::create_directories(folder / "sys/class/tty/tty1");
    EXPECT_EQ(found(), (std::vector<std::string>{dev("ttyACM4")}));
}

TEST_F(BoardDiscovery, NoneFoundIsEmpty) {
    EXPECT_TRUE(found().empty());
    fs::remove_all(folder / "sys");
    EXPECT_TRUE(found().empty());
}

} // namespace
