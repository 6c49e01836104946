#pragma once
// What every reader of a capture file with a header does first: take the file, learn its size,
// read its header whole, check the format's mark, then the format's own checks of the header's
// fields, in order, the first that fails giving the reason. A format lists its checks as a
// table; this module carries them out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A capture file with a header: its length, the words for its format, the test of its mark.
struct CaptureHeaderForm {
    const char* format = ""; // "SCP": "is too short for an SCP header", "has no SCP mark"
    size_t bytes = 0;
    bool (*recognised)(const uint8_t* first_bytes, size_t count) = nullptr;
};

// One check of a header's fields: `wrong` is true when the header (of a file of file_size bytes)
// is not read; `why` then says what is wrong, continuing a sentence whose subject is the file.
struct CaptureHeaderCheck {
    bool (*wrong)(const uint8_t* header, uint64_t file_size);
    std::string (*why)(const uint8_t* header);
};

// The file of a capture whose header passed: its handle and its size.
struct CaptureFile {
    int handle = -1;
    long size = 0;
};

// Takes `handle`, open on path for reading (or, when it is -1, opens path), and reads its header
// into `header` (form.bytes long) and checks it: its mark, then each check in order. 0, with
// `file` holding the handle; or -1 with `reason` ("cannot be opened", "is too short for an SCP
// header", "has no SCP mark", or the first failing check's words), the file closed and `file`
// empty.
int capture_header_read(const char* path, int handle, const CaptureHeaderForm& form,
                        std::span<const CaptureHeaderCheck> checks, CaptureFile& file,
                        uint8_t* header, std::string& reason);

// Closes the file, when it is open.
void capture_file_close(CaptureFile& file);
