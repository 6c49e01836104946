#pragma once
// Finding the host's floppy drives, for the host machine (no description).

#include <string>
#include <vector>

// The floppy drives of the host in the order they take drive letters: <dev>/fd0 and <dev>/fd1
// where they exist, then USB floppy drives (USB mass storage of the UFI subclass, found through
// <sysfs>/block) by name. dev and sysfs are the folders where the host keeps them (/dev, /sys).
std::vector<std::string> host_floppy_drives(const std::string& dev, const std::string& sysfs);
