// Blocks of one size kept for reuse by the objects of one class: scripts make and drop such objects
// by the thousand (a node object for each container they read), and a block given back is taken
// again at once, without the heap and its lock. Thread-safe; it keeps at most Keep blocks and gives
// the rest, and all it keeps when it goes, back to the heap. A request of another size (a class
// derived from the pooled one) goes to the heap.
//   void* Widget::operator new(std::size_t n) { return Pool().Take(n); }
//   void Widget::operator delete(void* p, std::size_t n) noexcept { Pool().Give(p, n); }
#pragma once

#include <windows.h>

#include <cstddef>
#include <new>

namespace jk {

template <std::size_t Size, std::size_t Keep>
class BlockPool {
  static_assert(Size >= sizeof(void*), "a kept block holds the link to the next");

 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() {
    Scope scope(lock_);
    closed_ = true;
    while (head_) ::operator delete(Pop());
  }

  // A block of `size` bytes: a kept one when `size` is the pool's. Throws std::bad_alloc.
  void* Take(std::size_t size) {
    if (size == Size) {
      Scope scope(lock_);
      if (head_) return Pop();
    }
    return ::operator new(size);
  }

  // Gives back a block Take gave for `size`.
  void Give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == Size) {
      Scope scope(lock_);
      if (!closed_ && kept_ < Keep) {
        head_ = new (block) Link{head_};
        ++kept_;
        return;
      }
    }
    ::operator delete(block);
  }

  std::size_t Kept() const {
    Scope scope(lock_);
    return kept_;
  }

 private:
  struct Link {
    Link* next;
  };
  class Scope {
   public:
    explicit Scope(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { ReleaseSRWLockExclusive(&lock_); }

   private:
    SRWLOCK& lock_;
  };

  void* Pop() {
    Link* block = head_;
    head_ = block->next;
    --kept_;
    return block;
  }

  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  Link* head_ = nullptr;
  std::size_t kept_ = 0;
  bool closed_ = false;
};

}  // namespace jk
