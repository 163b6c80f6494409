// A block of memory handed to the library, with guard bytes before and after it. While the library
// runs, the guards are poisoned for AddressSanitizer (any read or write of them is reported at once);
// afterwards their pattern is checked, and the block's own bytes are compared with what they were
// before the call, so that a test can tell where, if anywhere, the library wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define JK_POISON(p, n) __asan_poison_memory_region((p), (n))
#define JK_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#endif
#endif
#ifndef JK_POISON
#define JK_POISON(p, n) ((void)(p), (void)(n))
#define JK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace jksd7test {

class GuardedBlock {
 public:
  // A block of `size` bytes holding a fixed filler pattern.
  explicit GuardedBlock(std::size_t size) : size_(size), storage_(kGuard + size + kGuard) {
    for (std::size_t i = 0; i < storage_.size(); ++i) storage_[i] = Pattern(i);
  }
  // A block holding a copy of `bytes`.
  GuardedBlock(const void* bytes, std::size_t size) : GuardedBlock(size) {
    if (size) std::memcpy(data(), bytes, size);
  }
  ~GuardedBlock() { Open(); }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  // 16-byte aligned, as the allocator aligns the storage and the guard is a multiple of 16.
  std::uint8_t* data() { return storage_.data() + kGuard; }
  std::size_t size() const { return size_; }

  // Before the call: remembers the block's bytes and poisons the guards.
  void Seal() {
    before_.assign(data(), data() + size_);
    JK_POISON(storage_.data(), kGuard);
    JK_POISON(data() + size_, kGuard);
    sealed_ = true;
  }

  // After the call: the guards hold their pattern and no byte of [from, size) changed since Seal.
  // Opens the block again.
  bool Intact(std::size_t from) {
    Open();
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (storage_[i] != Pattern(i) || storage_[kGuard + size_ + i] != Pattern(kGuard + size_ + i))
        return false;
    }
    return from >= size_ || std::memcmp(data() + from, before_.data() + from, size_ - from) == 0;
  }

  // Whether the bytes [from, to) are as they were at Seal.
  bool Unchanged(std::size_t from, std::size_t to) const {
    return from >= to || std::memcmp(storage_.data() + kGuard + from, before_.data() + from, to - from) == 0;
  }

 private:
  static constexpr std::size_t kGuard = 32;

  static std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(0xC5 ^ (i * 37)); }

  void Open() {
    if (!sealed_) return;
    JK_UNPOISON(storage_.data(), kGuard);
    JK_UNPOISON(data() + size_, kGuard);
    sealed_ = false;
  }

  std::size_t size_;
  std::vector<std::uint8_t> storage_;
  std::vector<std::uint8_t> before_;
  bool sealed_ = false;
};

}  // namespace jksd7test
