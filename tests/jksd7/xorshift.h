// A small seeded random source for tests that repeat exactly from run to run.
#pragma once

#include <cstdint>

namespace jksd7test {

struct XorShift {
  std::uint64_t state;
  // A number below n (n > 0).
  std::uint32_t Below(std::uint32_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 20) % n;
  }
};

}  // namespace jksd7test
