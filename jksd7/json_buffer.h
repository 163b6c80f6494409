// Memory of the JSON reader and writer: the calling thread's output text, which OP_NODE_TO_JSON
// lends to its caller until the thread's next OP_NODE_TO_JSON, and the allocator RapidJSON's own
// stacks use, which reports exhaustion as std::bad_alloc (RapidJSON's default allocator would hand
// it a null pointer it does not check).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/protocol.h"

namespace jksd7 {

// RapidJSON's Allocator concept over malloc, throwing std::bad_alloc when memory cannot be had.
class JsonAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    if (!size) return nullptr;
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void* Realloc(void* original, std::size_t, std::size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    void* p = std::realloc(original, newSize);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void Free(void* p) { std::free(p); }
};

// The most units of indentation a line of indented text takes: deeper levels are indented no further,
// so that an indented text costs at most this much more a line than the compact one at any depth (a
// chain of 10,000 levels would otherwise take 500 million units of spaces at indent 1).
inline constexpr std::size_t kMaxIndentUnits = 256;

// A growing UTF-16 text, RapidJSON's output stream concept. It holds at most jk::kMaxJsonUnits
// units: what goes beyond is dropped and Overflowed() tells so, since no BSTR could carry it.
class JsonOutput {
 public:
  using Ch = char16_t;

  JsonOutput() = default;
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;
  ~JsonOutput() { std::free(data_); }

  void Put(Ch c) {
    if (size_ < capacity_) {
      data_[size_++] = c;
    } else {
      Grow(c);
    }
  }
  void Flush() {}
  // A line's indentation: `n` units of `c`, at most kMaxIndentUnits.
  void PutIndent(Ch c, std::size_t n) {
    for (n = n < kMaxIndentUnits ? n : kMaxIndentUnits; n > 0; --n) Put(c);
  }

  // Starts a new text; the text lent before is gone. A large buffer is given back to the system
  // rather than kept for the thread.
  void Clear();
  // Whether text was dropped at the limit.
  bool Overflowed() const { return overflowed_; }
  // Whether `units` more would pass the limit.
  bool WouldOverflow(std::size_t units) const {
    return units > static_cast<std::size_t>(jk::kMaxJsonUnits) - size_;
  }
  void MarkOverflowed() { overflowed_ = true; }

  std::size_t Size() const { return size_; }
  // The text, followed by a zero unit that Size does not count. Throws std::bad_alloc.
  const char16_t* Terminated();

 private:
  void Grow(Ch c);
  void Reserve(std::size_t units);  // throws std::bad_alloc

  char16_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool overflowed_ = false;
};

// RapidJSON's PrettyWriter writes each line's indentation with PutN, which a stream may specialise
// (found by argument-dependent lookup); it writes nothing else with it.
inline void PutN(JsonOutput& out, char16_t c, std::size_t n) {
  out.PutIndent(c, n);
}

// The calling thread's JSON output; it lives until the thread ends.
JsonOutput& ThreadJsonOutput();

}  // namespace jksd7
