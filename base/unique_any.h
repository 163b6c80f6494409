// One owner for every platform resource the modules hold: a value of the resource's type, the call
// that gives it back, and the value that means "nothing held". Move-only; the resource is given back
// exactly once, when the owner is reset or goes away. Owners of handles are one line each:
//
//   using KeyOwner = UniqueAny<HandleTraits<HKEY, CloseKey>>;
//
// Resources held by value (a VARIANT, a CRITICAL_SECTION) use traits of their own; see
// variant_owner.h and critical_section.h. Counted references (COM pointers, node references) are not
// unique resources, since two equal values are two references: they stand on counted_owner.h.
#pragma once

#include <utility>

namespace jk {

// Traits of a handle type closed by one call, with null (value-initialised) meaning "none".
template <typename T, auto CloseFn>
struct HandleTraits {
  using Type = T;
  static constexpr Type Invalid() { return Type{}; }
  static bool IsValid(const Type& h) { return h != Type{}; }
  static void Close(Type& h) { CloseFn(h); }
};

template <typename Traits>
class UniqueAny {
 public:
  using Type = typename Traits::Type;

  UniqueAny() = default;
  // Takes over a resource the caller owns.
  explicit UniqueAny(Type value) : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(other.Detach()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~UniqueAny() { Close(); }

  // Gives back what is held and takes over value.
  void Reset(Type value = Traits::Invalid()) {
    if constexpr (requires(const Type& a) { a == a; }) {
      if (value == value_) return;  // taking over what is held already
    }
    Close();
    value_ = value;
  }
  const Type& Get() const { return value_; }
  // Hands the resource to the caller, who gives it back.
  Type Detach() { return std::exchange(value_, Traits::Invalid()); }
  // Gives back what is held and hands out the storage for an out parameter.
  Type* Put() {
    Reset();
    return &value_;
  }
  // The storage itself, keeping what it holds (for in-out parameters).
  Type* Slot() { return &value_; }
  const Type* Slot() const { return &value_; }
  explicit operator bool() const { return Traits::IsValid(value_); }

 private:
  void Close() {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = Traits::Invalid();
  }

  Type value_ = Traits::Invalid();
};

}  // namespace jk
