// The small pseudo-random generator of the library's stress tests and fuzzer: the same seed gives
// the same sequence on every run.
#pragma once

#include <cstdint>

namespace jksd7test {

struct Xorshift {
  std::uint64_t s;  // never 0

  // A generator for any 32-bit seed, 0 included.
  static Xorshift Seeded(std::uint32_t seed) { return Xorshift{(seed * 0x9E3779B97F4A7C15ull) | 1}; }

  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
};

}  // namespace jksd7test
