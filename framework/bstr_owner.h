// Owner of one BSTR: freed when the owner goes away.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace jk {

class BstrOwner {
 public:
  BstrOwner() = default;
  // Takes over a BSTR the caller owns.
  explicit BstrOwner(BSTR s) : s_(s) {}
  BstrOwner(const BstrOwner&) = delete;
  BstrOwner& operator=(const BstrOwner&) = delete;
  BstrOwner(BstrOwner&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  BstrOwner& operator=(BstrOwner&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.s_, nullptr));
    return *this;
  }
  ~BstrOwner() { Reset(); }

  void Reset(BSTR s = nullptr) {
    if (s_ != s) SysFreeString(s_);
    s_ = s;
  }
  BSTR Get() const { return s_; }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  // Frees what is held and hands out the slot for an out or in-out parameter.
  BSTR* Put() {
    Reset();
    return &s_;
  }
  // The slot itself, keeping what it holds (for in-out use).
  BSTR* Slot() { return &s_; }
  UINT Length() const { return SysStringLen(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace jk
