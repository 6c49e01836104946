#pragma once
// Finding the host's flux boards by their USB ids.

#include <string>
#include <vector>

// The USB ids of the boards: the one of today's firmware, and the one older firmware used.
constexpr const char* board_usb_vendor = "1209";
constexpr const char* board_usb_products[] = {"4d69", "0001"};

// The serial lines of the flux boards the host has, <dev>/<tty> for each tty in
// <sysfs>/class/tty whose USB device has a board's ids, shorter names first, then by name.
// dev and sysfs are the folders where the host keeps them (/dev, /sys).
std::vector<std::string> flux_board_lines(const std::string& dev, const std::string& sysfs);
