// The system's random source: BCryptGenRandom on Windows, getrandom on Linux.
#pragma once

#include <cstddef>

namespace jksd7 {

// Fills `size` bytes; false when the system cannot give them.
bool SystemRandom(void* out, std::size_t size);

}  // namespace jksd7
