#include "image/machine_disk_output.h"

#include "image/command_failure.h"
#include "services/services.h"

void refuse_machine_disk_output(const char* file_name, const char* message) {
    if (machine_disk_file(file_name)) {
        command_fail(message, nullptr);
    }
}
