// Whether a host file is one of the machine's disks, asked by the commands before they write it.
// Each kind of disk answers for the files it is made of.

#include <memory>

#include "machine/core/machine.h"
#include "services/services.h"

bool machine_disk_file(const char* name) {
    for (const std::unique_ptr<Disk>& disk : machine.disks) {
        if (disk->holds_file(name)) {
            return true;
        }
    }
    return false;
}
