// A capture file's header: taken, read and checked in one place for every format with one.

#include "machine/flux/capture_header.h"

#include "host/files.h"

// `wrong` carries the verdict: while it stays empty the header passes, so each check's `why` must
// return some words or its failure would go unnoticed. Once the file is open, failures leave
// through the one block that closes it.
int capture_header_read(const char* path, int handle, const CaptureHeaderForm& form,
                        std::span<const CaptureHeaderCheck> checks, CaptureFile& file,
                        uint8_t* header, std::string& reason) {
    file = CaptureFile{};
    file.handle = handle >= 0 ? handle : file_open_read_regular(path);
    if (file.handle < 0) {
        reason = "cannot be opened";
        return -1;
    }
    file.size = file_size(file.handle);
    const std::string format = form.format;
    std::string wrong;
    // The size is compared first, so the read is not asked for bytes beyond the end: a 10-byte
    // file fails a 16-byte form here. Later tests can then rely on a whole header.
    if (file.size < static_cast<long>(form.bytes) ||
        !file_read_all_at(file.handle, header, form.bytes, 0)) {
        wrong = "is too short for an " + format + " header";
    } else if (!form.recognised(header, form.bytes)) {
        wrong = "has no " + format + " mark";
    } else {
        for (const CaptureHeaderCheck& check : checks) {
            if (check.wrong(header, static_cast<uint64_t>(file.size))) {
                wrong = check.why(header);
                break;
            }
        }
    }
    if (!wrong.empty()) {
        reason = wrong;
        capture_file_close(file);
        return -1;
    }
    return 0;
}

void capture_file_close(CaptureFile& file) {
    if (file.handle >= 0) {
        file_close(file.handle);
    }
    // Putting the handle back to -1 makes a second close do nothing.
    file = CaptureFile{};
}
