// One owner for counted references: a COM interface pointer, a reference on a node of the core
// library, a run of node references given back together. Every reference taken over is given back
// exactly once. Values are never compared: the same pointer or handle taken over twice is two
// references, and each is given back in its turn. (UniqueAny, for unique resources, ignores a value
// it holds already; a counted owner doing so would drop the caller's reference, and a container that
// hands the same site again would keep it alive for ever.)
//
// Traits say what is counted:
//   using Type = ...;                                     the pointer or handle
//   static constexpr Type Invalid();                      "none"
//   static bool IsValid(const Type&);
//   static void Release(const Type* values, std::int32_t count);  gives back count references at once
//   static void AddRef(const Type&);                      optional: the owner can then be copied
//
// Capacity 1 (the default) holds at most one reference. A greater capacity holds a run of up to that
// many, filled and given back a run at a time; a run stays where it was made (no copy, no move).
// Checked builds stop a run given a reference it has no room for, an invalid value (which its
// Release would be handed), a fill that says it wrote more than the run holds, or a read past its
// end.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/jk_assert.h"

namespace jk {

// What a counted owner keeps: one value, or a run of values and how many of them are held.
template <typename Traits, std::int32_t Capacity>
struct CountedStorage {
  typename Traits::Type run[Capacity];
  std::int32_t size = 0;
};
template <typename Traits>
struct CountedStorage<Traits, 1> {
  typename Traits::Type value = Traits::Invalid();
};

template <typename Traits, std::int32_t Capacity = 1>
class CountedOwner {
  static_assert(Capacity >= 1);
  static constexpr bool kSingle = Capacity == 1;
  static constexpr bool kRun = !kSingle;
  // Traits that can add a reference make a single owner copyable.
  static constexpr bool kCopyable = kSingle && requires(const typename Traits::Type& v) {
    Traits::AddRef(v);
  };

 public:
  using Type = typename Traits::Type;
  static constexpr std::int32_t kCapacity = Capacity;

  CountedOwner() = default;
  // Takes over a reference the caller holds.
  explicit CountedOwner(Type adopted) requires kSingle { held_.value = adopted; }
  // A copy holds a reference of its own.
  CountedOwner(const CountedOwner& other) requires kCopyable {
    held_.value = other.held_.value;
    if (Traits::IsValid(held_.value)) Traits::AddRef(held_.value);
  }
  CountedOwner(CountedOwner&& other) noexcept requires kSingle { held_.value = other.Detach(); }
  CountedOwner& operator=(const CountedOwner& other) requires kCopyable {
    CountedOwner copy(other);
    return *this = std::move(copy);
  }
  CountedOwner& operator=(CountedOwner&& other) noexcept requires kSingle {
    Reset(other.Detach());
    return *this;
  }
  ~CountedOwner() { Reset(); }

  // Gives back every reference held; empty afterwards.
  void Reset() {
    if constexpr (kSingle) {
      Reset(Traits::Invalid());
    } else {
      const std::int32_t count = std::exchange(held_.size, 0);
      if (count > 0) Traits::Release(held_.run, count);
    }
  }

  // --- One reference (capacity 1).

  // Takes over adopted, then gives back what was held, also when it is the same value: each is a
  // reference of its own. The owner holds the new value before the old one goes, so code that runs
  // when the old object goes finds the owner in a whole state.
  void Reset(Type adopted) requires kSingle {
    Type old = std::exchange(held_.value, adopted);
    if (Traits::IsValid(old)) Traits::Release(&old, 1);
  }
  const Type& Get() const requires kSingle { return held_.value; }
  // Hands the reference to the caller, who gives it back.
  Type Detach() requires kSingle { return std::exchange(held_.value, Traits::Invalid()); }
  // Gives back what is held and hands out the storage for an out parameter.
  Type* Put() requires kSingle {
    Reset();
    return &held_.value;
  }

  // --- A run (capacity above 1).

  std::int32_t size() const {
    if constexpr (kSingle) {
      return Traits::IsValid(held_.value) ? 1 : 0;
    } else {
      return held_.size;
    }
  }
  bool full() const requires kRun { return held_.size == Capacity; }
  const Type& operator[](std::int32_t i) const requires kRun {
    JK_ASSERT(i >= 0 && i < held_.size);
    return held_.run[i];
  }
  const Type* data() const requires kRun { return held_.run; }
  // Takes over adopted, a valid value, into a run that is not full.
  void Add(Type adopted) requires kRun {
    JK_ASSERT(held_.size < Capacity);
    JK_ASSERT(Traits::IsValid(adopted));
    held_.run[held_.size++] = adopted;
  }
  // Gives back the run, then lets fill write up to Capacity references into the run's storage:
  // fill(Type* storage, std::int32_t capacity) answers how many it wrote, or nullopt when it wrote
  // none (the run is then empty).
  template <typename Fill>
  bool Refill(Fill&& fill) requires kRun {
    Reset();
    const std::optional<std::int32_t> written = fill(held_.run, Capacity);
    if (!written) return false;
    JK_ASSERT(*written >= 0 && *written <= Capacity);
    JK_ASSERT(AllValid(held_.run, *written));
    held_.size = *written;
    return true;
  }

  explicit operator bool() const { return size() != 0; }

 private:
  static bool AllValid(const Type* values, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
      if (!Traits::IsValid(values[i])) return false;
    return true;
  }

  CountedStorage<Traits, Capacity> held_;
};

}  // namespace jk
