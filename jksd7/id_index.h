// The positions of a node's members by id, in member order: what an id term of a path looks up in
// a node with many members, instead of reading the id of every member. Positions count the list
// items first, then the children, as paths do. The index holds positions only; whoever changes the
// members or their ids tells it (member_lookup.h), so it stays exactly what a scan would find.
//
// An open-addressing table from id to the first position with that id; further positions of an id
// that several members carry are kept in an ascending list of their own, so the k-th member with an
// id is found at once. Appending and removing the last member cost O(1); a change in the middle
// moves every later position, O(members), as moving the member array itself does.
#pragma once

#include <cstdint>
#include <vector>

namespace jksd7 {

class IdIndex {
 public:
  // Builds the index of `count` members; idOf(position) gives the id of each. Throws std::bad_alloc.
  template <typename IdOf>
  void Build(std::uint32_t count, IdOf idOf) {
    Reset(count);
    for (std::uint32_t p = 0; p < count; ++p) AddPosition(idOf(p), p);
  }

  // The position of the k-th (0-based) member with `id`, if there is one.
  bool Find(std::int32_t id, std::uint32_t k, std::uint32_t* position) const;

  // How many members have `id`, and the i-th of their positions (i below that number).
  std::uint32_t CountOf(std::int32_t id) const;
  std::uint32_t PositionOf(std::int32_t id, std::uint32_t i) const;

  // A member with `id` enters at `position` (at most the number of members); the members from there
  // on move up one place.
  void Insert(std::int32_t id, std::uint32_t position);
  // The member at `position`, whose id is `id`, leaves; the members after it move down one place.
  void Erase(std::int32_t id, std::uint32_t position);
  // The member at `position` now has the id `to` instead of `from`.
  void ChangeId(std::int32_t from, std::int32_t to, std::uint32_t position);

  std::uint32_t Members() const { return members_; }

  // The three changes throw std::bad_alloc when the index cannot grow; it is then no longer right
  // and must be dropped.

 private:
  static constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // `more` of a slot that never held an id
  static constexpr std::uint32_t kNoList = 0xFFFFFFFEu;  // `more` of an id with no further positions

  // An id and its positions: `first`, then the ascending list more_[more]. A slot whose count fell
  // to 0 keeps its id until the table is rebuilt, so probe sequences stay whole.
  struct Slot {
    std::int32_t id;
    std::uint32_t count;
    std::uint32_t first;
    std::uint32_t more;
  };

  void Reset(std::uint32_t members);
  std::uint32_t Probe(std::int32_t id) const;  // the slot of id, or the free slot where it would go
  const Slot* Lookup(std::int32_t id) const;
  Slot& Claim(std::int32_t id);  // the slot of id, made when needed
  void Grow();
  void AddPosition(std::int32_t id, std::uint32_t position);
  void RemovePosition(std::int32_t id, std::uint32_t position);
  void Shift(std::uint32_t from, bool up);  // moves every position at or after `from` by one

  std::vector<Slot> slots_;  // a power of two in size
  std::uint32_t shift_ = 0;  // 32 - log2 of that size: a hash's top bits pick the first slot
  std::vector<std::vector<std::uint32_t>> more_;
  std::vector<std::uint32_t> spareLists_;  // lists of more_ no id uses
  std::uint32_t occupied_ = 0;             // slots that hold an id, counted or not
  std::uint32_t members_ = 0;
};

}  // namespace jksd7
