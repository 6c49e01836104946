#pragma once
// Whether two file names lead to one file.

// True when both names exist and denote the same file (the same device and inode), also when
// one reaches it through another spelling, a hard link or a symbolic link. False when either
// does not exist.
bool same_file(const char* first_name, const char* second_name);
