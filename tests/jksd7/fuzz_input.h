// The fuzzer's input, read front to back; past its end every byte reads as 0, so any input decodes
// to one sequence of steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/jksd7/xorshift.h"

namespace jksd7test {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::uint32_t U16() { return static_cast<std::uint32_t>(Byte()) << 8 | Byte(); }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // 0 to n - 1, for n from 1 to 256.
  std::int32_t Small(std::int32_t n) { return static_cast<std::int32_t>(Byte() % n); }
  // One of the elements of a table.
  template <typename T, std::size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Bytes for long runs (digits, segments, filler), from a generator seeded by a few input bytes, so
// that one step does not eat the rest of the input.
inline Xorshift FuzzNoise(FuzzInput& in) {
  return Xorshift::Seeded(in.U32());
}

}  // namespace jksd7test
