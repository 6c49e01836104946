#pragma once
// Following a running program's output stream until a given text has appeared.

#include <string>

// Reads fd, appending to seen, until seen holds text. False when the stream ends or 30 seconds
// pass first.
bool read_until(int fd, const std::string& text, std::string& seen);

// Reads fd, appending to seen, until the stream ends (or 30 seconds pass).
void read_to_end(int fd, std::string& seen);
