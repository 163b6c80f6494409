#include "jksd7/id_index.h"

#include <algorithm>
#include <new>

#include "base/jk_assert.h"

namespace jksd7 {
namespace {

constexpr std::uint32_t kMinSlots = 16;

// Fibonacci hashing: consecutive ids, the usual case, spread over the whole table; a name's hash is
// spread already, and stays so.
std::uint64_t Spread(std::uint64_t key) {
  return key * 0x9E3779B97F4A7C15ull;
}

}  // namespace

// The smallest power of two of at least kMinSlots slots that keeps `keys` at most half the table.
std::uint32_t IdIndex::SlotsFor(std::size_t keys) {
  std::uint64_t n = kMinSlots;
  while (n < 2 * static_cast<std::uint64_t>(keys) + 2) n *= 2;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t IdIndex::Log2(std::uint32_t powerOfTwo) {
  std::uint32_t bits = 0;
  while ((std::uint32_t{1} << bits) < powerOfTwo) ++bits;
  return bits;
}

void IdIndex::CellList::Insert(std::size_t i, std::uint32_t cell) {
  if (!tree_ && flat_.size() < MemberSeq::kFlatLimit) {
    flat_.insert(flat_.begin() + static_cast<std::ptrdiff_t>(i), cell);
    return;
  }
  if (!tree_) {
    auto tree = std::make_unique<CountedTree<std::uint32_t>>();
    for (std::uint32_t c : flat_) tree->PushBack(c);
    tree_ = std::move(tree);
    std::vector<std::uint32_t>().swap(flat_);
  }
  tree_->Insert(i, cell);
}

void IdIndex::CellList::Erase(std::size_t i) {
  JK_ASSERT(i < Size());
  if (tree_) {
    static_cast<void>(tree_->Erase(i));  // refused only past the end, which callers never ask
  } else {
    flat_.erase(flat_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void IdIndex::CellList::Clear() {
  flat_.clear();
  tree_.reset();
}

void IdIndex::Reset(std::size_t members) {
  ids_.slots.assign(SlotsFor(members), Slot{0, 0, 0, kUnused, kNoIndex, nullptr});
  ids_.shift = 64 - Log2(static_cast<std::uint32_t>(ids_.slots.size()));
  ids_.occupied = 0;
  names_ = Table{};
  hasNames_ = false;
  more_.clear();
  spareLists_.clear();
  cells_.clear();
  freeCells_.clear();
  cells_.reserve(members + 1);
  freeCells_.reserve(members + 1);
  cells_.push_back(Cell{nullptr, 0, nullptr, kNoIndex, 0, false, false});
  lastNamed_.store(0, std::memory_order_relaxed);
  namedInTurn_.store(false, std::memory_order_relaxed);
}

std::uint32_t IdIndex::Probe(const Table& t, std::uint64_t key) {
  const std::uint32_t mask = static_cast<std::uint32_t>(t.slots.size()) - 1;
  auto i = static_cast<std::uint32_t>(Spread(key) >> t.shift);
  while (t.slots[i].more != kUnused && t.slots[i].key != key) i = (i + 1) & mask;
  return i;
}

const IdIndex::Slot* IdIndex::Lookup(const Table& t, std::uint64_t key) {
  if (t.slots.empty()) return nullptr;
  const Slot& s = t.slots[Probe(t, key)];
  return s.more == kUnused ? nullptr : &s;
}

IdIndex::Slot& IdIndex::Claim(Table& t, std::uint64_t key) {
  std::uint32_t i = Probe(t, key);
  if (t.slots[i].more != kUnused) return t.slots[i];
  // Three quarters full, counting keys whose count fell to 0: rebuild without those.
  if (4 * (static_cast<std::uint64_t>(t.occupied) + 1) > 3 * static_cast<std::uint64_t>(t.slots.size())) {
    Grow(t);
    i = Probe(t, key);
  }
  t.slots[i] = Slot{key, 0, 0, kNoList, kNoIndex, nullptr};
  ++t.occupied;
  return t.slots[i];
}

void IdIndex::Grow(Table& t) {
  std::uint32_t keys = 0;
  for (const Slot& s : t.slots) keys += s.more != kUnused && s.count != 0;
  std::vector<Slot> old(SlotsFor(keys + 1), Slot{0, 0, 0, kUnused, kNoIndex, nullptr});
  spareLists_.reserve(more_.size());
  old.swap(t.slots);
  t.shift = 64 - Log2(static_cast<std::uint32_t>(t.slots.size()));
  t.occupied = 0;
  for (const Slot& s : old) {
    if (s.more == kUnused) continue;
    if (s.count == 0) {
      if (s.more != kNoList) spareLists_.push_back(s.more);
      continue;
    }
    t.slots[Probe(t, s.key)] = s;
    ++t.occupied;
  }
}

std::uint32_t IdIndex::NewCell(NodeIndex node, bool inChildren) {
  std::uint32_t cell;
  if (!freeCells_.empty()) {
    cell = freeCells_.back();
    freeCells_.pop_back();
  } else {
    if (cells_.size() >= 0xFFFFFFFFu) throw std::bad_alloc();
    cells_.push_back(Cell{});
    try {
      freeCells_.reserve(cells_.capacity());
    } catch (...) {
      cells_.pop_back();
      throw;
    }
    cell = static_cast<std::uint32_t>(cells_.size() - 1);
  }
  cells_[cell] = Cell{nullptr, 0, nullptr, node, 0, inChildren, false};
  return cell;
}

void IdIndex::FreeCell(std::uint32_t cell) {
  if (cell == 0) return;
  cells_[cell].node = kNoIndex;  // a free cell is no hint (FindNamed)
  cells_[cell].firstOfName = false;
  freeCells_.push_back(cell);  // within the room reserved for every cell
}

std::size_t IdIndex::PositionOf(std::uint32_t cell) const {
  const Cell& c = cells_[cell];
  return c.inChildren ? items_.size() + children_.PositionOfCell(c.leaf, cell)
                      : items_.PositionOfCell(c.leaf, cell);
}

bool IdIndex::IsLastMember(std::uint32_t cell) const {
  const MemberSeq& last = children_.empty() ? items_ : children_;
  return cells_[cell].inChildren == (&last == &children_) && !last.empty() &&
         last.CellAt(last.size() - 1) == cell;
}

std::uint32_t IdIndex::RankOf(const Slot& s, std::uint32_t cell) const {
  // Without another cell of the id, before its first or after every other member (an append, a
  // removal of the last), no position is needed.
  if (s.count == 0 || s.first == cell) return 0;
  if (IsLastMember(cell)) return s.count - (CellOf(s, s.count - 1) == cell ? 1 : 0);
  const std::size_t position = PositionOf(cell);
  if (PositionOf(s.first) >= position) return 0;
  if (s.count == 1) return 1;
  const CellList& more = more_[s.more];
  std::uint32_t low = 0, high = s.count - 1;  // the first of more's cells at or after `position`
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (PositionOf(more.At(mid)) < position) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return 1 + low;
}

void IdIndex::InsertAt(const Table& t, Slot& s, std::uint32_t rank, std::uint32_t cell) {
  if (&t == &names_) {
    const bool first = s.count == 0 || rank == 0;
    if (first && s.count != 0) cells_[s.first].firstOfName = false;
    cells_[cell].firstOfName = first;
  }
  if (s.count == 0) {
    s.first = cell;
    s.firstNode = cells_[cell].node;
    s.firstName = cells_[cell].name;
    s.count = 1;
    return;
  }
  if (s.more == kNoList) {
    if (!spareLists_.empty()) {
      s.more = spareLists_.back();
      spareLists_.pop_back();
      more_[s.more].Clear();
    } else {
      more_.emplace_back();
      s.more = static_cast<std::uint32_t>(more_.size() - 1);
    }
  }
  CellList& list = more_[s.more];
  if (rank == 0) {
    list.Insert(0, s.first);
    s.first = cell;
    s.firstNode = cells_[cell].node;
    s.firstName = cells_[cell].name;
  } else {
    list.Insert(rank - 1, cell);
  }
  ++s.count;
}

void IdIndex::EraseAt(const Table& t, Slot& s, std::uint32_t rank) {
  if (rank == 0) {
    if (&t == &names_) cells_[s.first].firstOfName = false;
    if (s.count > 1) {
      CellList& list = more_[s.more];
      s.first = list.At(0);
      if (&t == &names_) cells_[s.first].firstOfName = true;
      s.firstNode = cells_[s.first].node;
      s.firstName = cells_[s.first].name;
      list.Erase(0);
    }
  } else {
    more_[s.more].Erase(rank - 1);
  }
  --s.count;  // a list the slot keeps waits for the id's next cell
}

void IdIndex::Append(Table& t, std::uint64_t key, std::uint32_t cell) {
  Slot& s = Claim(t, key);
  InsertAt(t, s, s.count, cell);
}

void IdIndex::Add(std::uint32_t cell, std::int32_t id, IndexedName name) {
  Cell& c = cells_[cell];
  c.id = id;
  c.nameHash = name.hash;
  c.name = name.block;
  // Room first: a failure leaves the cell listed under neither key, and the index dropped.
  Slot& byId = Claim(ids_, IdKey(id));
  InsertAt(ids_, byId, RankOf(byId, cell), cell);
  if (!hasNames_) return;
  Slot& byName = Claim(names_, name.hash);
  InsertAt(names_, byName, RankOf(byName, cell), cell);
}

void IdIndex::Remove(std::uint32_t cell) {
  const Cell& c = cells_[cell];
  Slot& byId = ids_.slots[Probe(ids_, IdKey(c.id))];
  EraseAt(ids_, byId, RankOf(byId, cell));
  if (hasNames_) {
    Slot& byName = names_.slots[Probe(names_, c.nameHash)];
    EraseAt(names_, byName, RankOf(byName, cell));
  }
  FreeCell(cell);
}

bool IdIndex::ChangeKey(Table& t, NodeIndex node, std::uint64_t from, std::uint64_t to,
                        const NamedValue* name) {
  const Slot* s = Lookup(t, from);
  if (!s) return false;
  std::vector<std::uint32_t> moving;  // the node's cells, in member order
  auto consider = [&](std::uint32_t cell) {
    if (cells_[cell].node == node) moving.push_back(cell);
  };
  if (s->count != 0) consider(s->first);
  if (s->count > 1) more_[s->more].ForEach(consider);
  for (std::uint32_t cell : moving) {
    Slot& source = t.slots[Probe(t, from)];
    EraseAt(t, source, RankOf(source, cell));
    if (&t == &ids_) {
      cells_[cell].id = static_cast<std::int32_t>(static_cast<std::uint32_t>(to));
    } else {
      cells_[cell].nameHash = to;
      cells_[cell].name = name;
    }
    Slot& target = Claim(t, to);
    InsertAt(t, target, RankOf(target, cell), cell);
  }
  return !moving.empty();
}

bool IdIndex::ChangeId(NodeIndex node, std::int32_t from, std::int32_t to) {
  return ChangeKey(ids_, node, IdKey(from), IdKey(to), nullptr);
}

bool IdIndex::ChangeName(NodeIndex node, std::uint64_t from, IndexedName to) {
  return !hasNames_ || ChangeKey(names_, node, from, to.hash, to.block);
}

const char* IdIndex::Verify() const {
  std::size_t members = 0;
  const char* broken = nullptr;
  for (const MemberSeq* seq : {&items_, &children_}) {
    const MemberSeq::Tree* tree = seq->tree();
    if (!tree) return "a sequence the index follows is not a tree";
    const bool inChildren = seq == &children_;
    tree->ForEachPlaced([&](const MemberEntry& e, const void* leaf) {
      ++members;
      if (broken) return;
      if (e.cell == 0 || e.cell >= cells_.size()) {
        broken = "a member without a cell";
      } else if (cells_[e.cell].node != e.node) {
        broken = "a cell names another node than its member";
      } else if (cells_[e.cell].inChildren != inChildren) {
        broken = "a cell names the other sequence";
      } else if (cells_[e.cell].leaf != leaf) {
        broken = "a cell's leaf does not hold its member";
      }
    });
    if (broken) return broken;
  }
  for (const Table* t : {&ids_, &names_}) {
    const bool byId = t == &ids_;
    if (!byId && !hasNames_) break;
    auto carries = [&](std::uint32_t cell, std::uint64_t key) {
      return byId ? IdKey(cells_[cell].id) == key : cells_[cell].nameHash == key;
    };
    std::size_t firsts = 0;  // names' keys with cells: each cell first of its name says so
    const char* wrongKey =
        byId ? "a cell listed under an id it does not carry" : "a cell listed under a name it does not carry";
    std::size_t listed = 0;
    for (const Slot& s : t->slots) {
      if (s.more == kUnused || s.count == 0) continue;
      listed += s.count;
      if (!carries(s.first, s.key)) return wrongKey;
      if (s.firstNode != cells_[s.first].node || (!byId && s.firstName != cells_[s.first].name))
        return "a key's first member is not its first cell's";
      if (!byId && !cells_[s.first].firstOfName) return "a name's first cell does not say so";
      if (!byId) ++firsts;
      if (s.count == 1) continue;
      if (s.more == kNoList) return "a key of several cells without a list of them";
      const CellList& more = more_[s.more];
      if (more.Size() != s.count - 1) return "a key's list does not hold its count";
      more.ForEach([&](std::uint32_t cell) {
        if (!broken && !carries(cell, s.key)) broken = wrongKey;
      });
      if (broken) return broken;
    }
    if (listed != members)
      return byId ? "the ids list another number of cells than there are members"
                  : "the names list another number of cells than there are members";
    if (!byId) {
      std::size_t flagged = 0;
      for (const Cell& c : cells_) flagged += c.firstOfName;
      if (flagged != firsts) return "a cell says it is first of its name and is not";
    }
  }
  return nullptr;
}

bool IdIndex::Find(std::int32_t id, std::uint32_t k, NodeIndex* member) const {
  const Slot* s = Lookup(ids_, IdKey(id));
  if (!s || k >= s->count) return false;
  *member = MemberOf(*s, k);
  return true;
}

std::uint32_t IdIndex::CountOf(std::int32_t id) const {
  const Slot* s = Lookup(ids_, IdKey(id));
  return s ? s->count : 0;
}

std::uint32_t IdIndex::CountOfHash(std::uint64_t nameHash) const {
  if (!hasNames_) return 0;
  const Slot* s = Lookup(names_, nameHash);
  return s ? s->count : 0;
}

}  // namespace jksd7
