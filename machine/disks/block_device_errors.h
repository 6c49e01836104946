#pragma once
// What a failed read, write or open of a host block device means for the drive: one table, the
// only place where host error numbers are given a meaning. docs/machine.md lists it.

#include <cerrno>

enum HostErrorKind : unsigned char {
    HOST_MEDIUM_ERROR, // the sector could not be read or written: its CRC error, unless the
                       // device then reports no medium or another size (then not ready)
    HOST_NO_MEDIUM,    // the drive is empty or the device has gone: not ready
    HOST_READ_ONLY,    // the device refuses writes: write protected
    HOST_IN_USE,       // mounted, or held exclusively by another program
    HOST_NO_DEVICE,    // the device node does not exist
    HOST_PERMISSION,   // the user may not open the device
    HOST_OTHER,        // anything else: the host's own failure
};

struct HostErrorMeaning {
    int error;
    HostErrorKind kind;
};

// clang-format off
constexpr HostErrorMeaning host_error_meanings[] = {
    {EIO,       HOST_MEDIUM_ERROR},
    {ENODATA,   HOST_MEDIUM_ERROR},
    {EILSEQ,    HOST_MEDIUM_ERROR},
    {EBADMSG,   HOST_MEDIUM_ERROR},
    {ENOMEDIUM, HOST_NO_MEDIUM},
    {ENXIO,     HOST_NO_MEDIUM},
    {ENODEV,    HOST_NO_MEDIUM},
    {ESHUTDOWN, HOST_NO_MEDIUM},
    {EROFS,     HOST_READ_ONLY},
    {EBUSY,     HOST_IN_USE},
    {ENOENT,    HOST_NO_DEVICE},
    {EACCES,    HOST_PERMISSION},
    {EPERM,     HOST_PERMISSION},
};
// clang-format on

// The meaning of a host error number. A write refused with EACCES or EPERM is read only, not a
// question of permission (the device was opened): the caller says which operation failed.
constexpr HostErrorKind host_error_kind(int error, bool writing) {
    for (const HostErrorMeaning& meaning : host_error_meanings) {
        if (meaning.error == error) {
            if (writing && meaning.kind == HOST_PERMISSION) {
                return HOST_READ_ONLY;
            }
            return meaning.kind;
        }
    }
    return HOST_OTHER;
}
