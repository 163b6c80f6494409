// A node's members by id and by name, in member order: what an id or a name term of a path looks up
// in a node with many members, instead of reading the id or the name of every member. Members count the list
// items first, then the children, as paths do. The index holds members, not positions: each member it lists
// has a cell (its entry in the member tree carries the cell's number, and the cell knows the tree's leaf that
// holds it), so no insert or removal anywhere renumbers anything, and the position of a member,
// where the order of two members with one id must be told, comes from the tree's counts.
// Whoever changes the members or their ids tells it (member_lookup.h), so it stays exactly what a
// scan would find.
//
// Two open-addressing tables, one from id and one from a 64-bit hash of the name (NameHash), each to
// the first cell with that key; further cells of a key that several members carry follow in member
// order in a list of their own (a flat array, a counted tree once long), so the k-th member with an
// id is found in O(log k). Names are kept by hash, and by where the member's name is (its node's
// name block): the caller tells the real name of a cell's member apart from another name of the
// same hash (FindNamed), reading it from the block the index hands over, with no look at the
// member's node, so a lookup waits on the first member's node and its name at once. Whoever changes
// a member's name block tells the index (ChangeName), even when the hash stays. A member entering
// or leaving finds its place among the c members of its id with O(log c) comparisons of positions, each
// O(log n); with distinct ids, the usual case, that is one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jksd7/members_sequence.h"

namespace jksd7 {

struct NamedValue;  // node.h: a named node's name and value

// What the index keeps of a member's name: the hash of its units (NameHash) and its node's name
// block, null for a node with no name. The index only hands the block back.
struct IndexedName {
  std::uint64_t hash = 0;
  const NamedValue* block = nullptr;
};

class IdIndex final : public TreeObserver<MemberEntry> {
 public:
  // The index of the members of two tracked sequences (MemberSeq::Track with this index).
  IdIndex(const MemberSeq& items, const MemberSeq& children) : items_(items), children_(children) {}
  IdIndex(const IdIndex&) = delete;
  IdIndex& operator=(const IdIndex&) = delete;

  // Gives every member its cell; idOf(node) gives the id of each. The names come later, with the
  // first lookup by name (BuildNames): an index only ever asked for ids pays nothing for them.
  // Throws std::bad_alloc.
  template <typename IdOf>
  void Build(MemberSeq& items, MemberSeq& children, IdOf idOf) {
    Reset(items.size() + children.size());
    for (MemberSeq* seq : {&items, &children}) {
      const bool inChildren = seq == &children;
      seq->tree()->ForEachPlaced([&](MemberEntry& e, const void* leaf) {
        e.cell = NewCell(e.node, inChildren);
        Cell& c = cells_[e.cell];
        c.leaf = leaf;
        c.id = idOf(e.node);
        Append(ids_, IdKey(c.id), e.cell);
      });
    }
  }
  // Lists every member under its name, nameOf(node) (an IndexedName), from now on. Throws
  // std::bad_alloc, after which the index must be dropped.
  template <typename NameOf>
  void BuildNames(NameOf nameOf) {
    names_.slots.assign(SlotsFor(cells_.size()), Slot{0, 0, 0, kUnused, kNoIndex, nullptr});
    names_.shift = 64 - Log2(static_cast<std::uint32_t>(names_.slots.size()));
    names_.occupied = 0;
    hasNames_ = true;
    for (const MemberSeq* seq : {&items_, &children_}) {
      seq->tree()->ForEachPlaced([&](const MemberEntry& e, const void*) {
        const IndexedName name = nameOf(e.node);
        cells_[e.cell].nameHash = name.hash;
        cells_[e.cell].name = name.block;
        Append(names_, name.hash, e.cell);
      });
    }
  }
  bool HasNames() const { return hasNames_; }

  // The k-th (0-based) member with `id`, if there is one.
  bool Find(std::int32_t id, std::uint32_t k, NodeIndex* member) const;
  // How many members have `id`.
  std::uint32_t CountOf(std::int32_t id) const;
  // With the names listed (HasNames): calls fn(member, its name block) for the members whose name
  // has the hash, in member order, until it answers false.
  //
  // A walk over the members in order asks for the names in the order of the cells, which the build
  // gave in member order. Once two lookups in a row found the cells one after the other, the cell
  // after the last one handed out is looked at before the table, and is the answer when it is the
  // first of its name's hash (what the table's slot would say): such a walk reads the cells in turn
  // and probes no slot, and lookups in no order read no cell.
  template <typename Fn>
  void FindNamed(std::uint64_t nameHash, Fn fn) const {
    const Slot* s = nullptr;
    const std::uint32_t next = lastNamed_.load(std::memory_order_relaxed) + 1;
    const bool inTurn = namedInTurn_.load(std::memory_order_relaxed);
    std::uint32_t first = next;
    NodeIndex node;
    const NamedValue* name;
    if (inTurn && next < cells_.size() && cells_[next].firstOfName && cells_[next].nameHash == nameHash) {
      node = cells_[next].node;
      name = cells_[next].name;
    } else {
      s = Lookup(names_, nameHash);
      if (!s || s->count == 0) return;
      first = s->first;
      node = s->firstNode;
      name = s->firstName;
    }
    // Hints only, written under a shared lock: any thread's will do.
    lastNamed_.store(first, std::memory_order_relaxed);
    if ((first == next) != inTurn) namedInTurn_.store(first == next, std::memory_order_relaxed);
    if (!fn(node, name)) return;
    if (!s && !(s = Lookup(names_, nameHash))) return;  // the hinted cell is its slot's first
    for (std::uint32_t k = 1; k < s->count; ++k) {
      const Cell& c = cells_[CellOf(*s, k)];
      if (!fn(c.node, c.name)) return;
    }
  }
  // How many members have a name of the hash.
  std::uint32_t CountOfHash(std::uint64_t nameHash) const;

  // A member is about to enter one of the two sequences: its cell, to go with it. Throws
  // std::bad_alloc (the index is then as it was).
  std::uint32_t NewCell(NodeIndex node, bool inChildren);
  // A cell whose member did not enter after all. Never throws.
  void FreeCell(std::uint32_t cell);
  // The cell's member, whose id is `id` and whose name is `name` (looked at only with the names
  // listed), is in its sequence now. Throws std::bad_alloc, after which the index is no longer right
  // and must be dropped.
  void Add(std::uint32_t cell, std::int32_t id, IndexedName name = {});
  // The cell's member is about to leave its sequence: the cell goes. Never throws.
  void Remove(std::uint32_t cell);
  // Every cell of `node` moves from id `from` to `to`; false when none was listed under `from`.
  // Throws std::bad_alloc, after which the index must be dropped.
  bool ChangeId(NodeIndex node, std::int32_t from, std::int32_t to);
  // The same for a name whose hash was `from` and that is now `to` (its block has changed, and its
  // hash may have); true without the names listed.
  bool ChangeName(NodeIndex node, std::uint64_t from, IndexedName to);

  // Checks what the index keeps against the two sequences it follows: every member has a cell that
  // names it, its sequence and the leaf that holds it; every listed cell carries the id it is listed
  // under; the ids list exactly one cell a member, and so do the names' hashes. nullptr when all of
  // that holds, else what is broken. O(members); the order of a key's cells is left to the tests'
  // scans.
  const char* Verify() const;
  // Verify, and every cell carries its member's id, and with the names listed its name, as idOf and
  // nameOf give them now.
  template <typename IdOf, typename NameOf>
  const char* VerifyKeys(IdOf idOf, NameOf nameOf) const {
    if (const char* broken = Verify()) return broken;
    const char* broken = nullptr;
    for (const MemberSeq* seq : {&items_, &children_}) {
      seq->tree()->ForEachPlaced([&](const MemberEntry& e, const void*) {
        if (broken) return;
        if (cells_[e.cell].id != idOf(e.node)) broken = "a cell carries another id than its member's";
        if (hasNames_ &&
            (cells_[e.cell].nameHash != nameOf(e.node).hash || cells_[e.cell].name != nameOf(e.node).block))
          broken = "a cell carries another name than its member's";
      });
    }
    return broken;
  }

  void Placed(const MemberEntry& entry, const void* leaf) override {
    if (entry.cell != 0) cells_[entry.cell].leaf = leaf;
  }

 private:
  static constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // `more` of a slot that never held an id
  static constexpr std::uint32_t kNoList = 0xFFFFFFFEu;  // `more` of an id with no further cells

  struct Cell {
    const void* leaf;  // the member tree's leaf that holds the member
    std::uint64_t nameHash;
    const NamedValue* name;  // with the names listed
    NodeIndex node;          // kNoIndex for a free cell
    std::int32_t id;
    bool inChildren;
    bool firstOfName;  // with the names listed: the first cell of its name's hash
  };

  // The cells of an id after its first, in member order.
  class CellList {
   public:
    std::size_t Size() const { return tree_ ? tree_->Size() : flat_.size(); }
    std::uint32_t At(std::size_t i) const { return tree_ ? tree_->At(i) : flat_[i]; }
    void Insert(std::size_t i, std::uint32_t cell);  // throws std::bad_alloc as it was
    void Erase(std::size_t i);
    void Clear();
    template <typename Fn>
    void ForEach(Fn fn) const {
      if (!tree_) {
        for (std::uint32_t cell : flat_) fn(cell);
        return;
      }
      for (auto c = tree_->Begin(); !c.Done(); c.Next()) fn(*c);
    }

   private:
    std::vector<std::uint32_t> flat_;
    std::unique_ptr<CountedTree<std::uint32_t>> tree_;
  };

  // A key (an id's 32 bits, or a name's hash) and its cells: `first`, then the list more_[more]. A
  // slot whose count fell to 0 keeps its key until the table is rebuilt, so probe sequences stay
  // whole.
  struct Slot {
    std::uint64_t key;
    std::uint32_t count;
    std::uint32_t first;
    std::uint32_t more;
    // The member of `first`, and in the names' table its name block, kept here so that a lookup
    // reads no cell for them (an id's slot carries a block it never reads).
    NodeIndex firstNode;
    const NamedValue* firstName;
  };
  struct Table {
    std::vector<Slot> slots;     // a power of two in size
    std::uint32_t shift = 0;     // 64 - log2 of that size: a hash's top bits pick the first slot
    std::uint32_t occupied = 0;  // slots that hold a key, counted or not
  };
  static std::uint64_t IdKey(std::int32_t id) { return static_cast<std::uint32_t>(id); }
  static std::uint32_t SlotsFor(std::size_t keys);
  static std::uint32_t Log2(std::uint32_t powerOfTwo);

  void Reset(std::size_t members);
  static std::uint32_t Probe(const Table& t, std::uint64_t key);  // its slot, or the free one it would take
  static const Slot* Lookup(const Table& t, std::uint64_t key);
  Slot& Claim(Table& t, std::uint64_t key);  // the slot of the key, made when needed
  void Grow(Table& t);
  // `name`: a name's new block (the names' table only).
  bool ChangeKey(Table& t, NodeIndex node, std::uint64_t from, std::uint64_t to, const NamedValue* name);
  std::uint32_t CellOf(const Slot& s, std::uint32_t k) const {
    return k == 0 ? s.first : more_[s.more].At(k - 1);
  }
  NodeIndex MemberOf(const Slot& s, std::uint32_t k) const {
    return k == 0 ? s.firstNode : cells_[more_[s.more].At(k - 1)].node;
  }
  std::size_t PositionOf(std::uint32_t cell) const;
  bool IsLastMember(std::uint32_t cell) const;                    // in O(1)
  std::uint32_t RankOf(const Slot& s, std::uint32_t cell) const;  // its cells before the cell's member
  void Append(Table& t, std::uint64_t key, std::uint32_t cell);   // after every cell of the key
  // In the slot of table t; in the names' table they keep the cells' firstOfName.
  void InsertAt(const Table& t, Slot& s, std::uint32_t rank, std::uint32_t cell);
  void EraseAt(const Table& t, Slot& s, std::uint32_t rank);

  const MemberSeq& items_;
  const MemberSeq& children_;
  std::vector<Cell> cells_;               // cell 0 is no cell
  std::vector<std::uint32_t> freeCells_;  // room for every cell, so freeing one never allocates
  Table ids_, names_;                     // names_ only once BuildNames ran
  bool hasNames_ = false;
  std::vector<CellList> more_;             // of both tables
  std::vector<std::uint32_t> spareLists_;  // lists of more_ no key uses
  // The cell FindNamed handed out first last, and whether it came right after the one before;
  // written by lookups under a shared lock, so atomic.
  mutable std::atomic<std::uint32_t> lastNamed_{0};
  mutable std::atomic<bool> namedInTurn_{false};
};

}  // namespace jksd7
