#pragma once

#include <cstddef>

// Writes all of data to fd, on through short writes and interruptions; false
// when the system refuses the rest.
bool writeAll(int fd, const char* data, size_t size);
