// Compares the files behind two names by device and inode. This is a question to the host's
// file system, asked through POSIX stat like the file services of platform/files.cpp.

#include "image/same_file.h"

#include <sys/stat.h>

bool same_file(const char* first_name, const char* second_name) {
    struct stat first = {};
    struct stat second = {};
    if (stat(first_name, &first) != 0 || stat(second_name, &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
