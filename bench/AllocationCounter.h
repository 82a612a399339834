#pragma once

#include <cstdint>

// Counts every allocation through operator new in this program.
namespace allocation_counter {
uint64_t count();
}
