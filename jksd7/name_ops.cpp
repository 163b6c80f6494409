/*
 * Sets and reads a node's name and marks, and finds a container's member by name, with arguments
 * and any results in a caller's record. What can be checked without the node is checked first; the
 * rest runs in a lambda that OnNode calls with the node's shard locked. A lambda that cannot get a
 * further shard returns kRetry before it has changed the node or the record, so it can run again
 * from its start. Both lookups share one search and differ in what they hand back.
 */
#include "jksd7/name_ops.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/member_lookup.h"
#include "jksd7/node_name.h"
#include "jksd7/node_ops.h"
#include "jksd7/node_table.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {
namespace {

// The units a record names, or the error that refuses them.
const ErrorKind* ReadName(const char16_t* units, std::int32_t length, std::u16string_view* name) {
  // Refused before the cast below, which would turn -1 into a huge size.
  if (length < 0) return &err::kBadName;
  if (static_cast<std::size_t>(length) > kMaxNameUnits) return &err::kNameTooLong;
  // Null units are accepted with length 0, which gives the empty name. The view made here borrows
  // the caller's units.
  if (length > 0 && !units) return &err::kBadName;
  *name = std::u16string_view(units ? units : u"", static_cast<std::size_t>(length));
  return nullptr;
}

}  // namespace

std::int32_t NodeSetName(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const auto* r = static_cast<const jk::NameRecord*>(record);
  std::u16string_view name;
  if (const ErrorKind* e = ReadName(r->name, r->length, &name)) return Fail(*e);
  // Tested before the narrowing to 8 bits, which would cut a stray 0x100 to 0 and let it pass.
  if (r->marks & ~(jk::JK_MARK_BOOLEAN | jk::JK_MARK_OBJECT)) return Fail(err::kBadMarks);
  NodeTable& table = NodeTable::Instance();
  return OnNode(r->handle, NodeLock::kExclusive,
                [&](NodeIndex index, Node& n, ShardLocks& locks) -> std::int32_t {
                  const auto marks = static_cast<std::uint8_t>(r->marks);
                  // SetMarks would silently drop a mark the type cannot carry, so it is refused
                  // here, before the name changes. On a list, marks 3 & 2 gives 2, not 3: refused.
                  if ((marks & MarksAllowed(n)) != marks) return Fail(err::kBadMarks);
                  const std::u16string_view old = NameOf(n);
                  if (old != name) {
                    // The watchers' name indexes are about to change, so their shards are needed
                    // too. An unchanged name skips this and only sets the marks.
                    if (!locks.Take(WatcherShards(table, n))) return kRetry;
                    // The indexes know names by their hashes: the old one is taken before its block goes.
                    const std::uint64_t from = NameHash(old);
                    SetNewNodeName(n, name);  // a refusal changes nothing
                    // SetNewNodeName tells no index, so the watchers are told here, with the old
                    // hash and the node already renamed. By now `old` points into a freed block if
                    // the node had a name.
                    NoteNameChange(table, index, from, n);
                    table.NoteReshape(table.ShardOf(index));
                  }
                  // Replaces both marks: one absent from the record is cleared.
                  SetMarks(n, marks);
                  return 1;
                });
}

std::int32_t NodeGetName(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NameRecord*>(record);
  if (r->capacity < 0) return Fail(err::kBadCapacity);
  return OnNode(r->handle, NodeLock::kShared, [&](NodeIndex, const Node& n, ShardLocks&) -> std::int32_t {
    const std::u16string_view name = NameOf(n);
    r->marks = MarksOf(n);
    // The full length, even when the copy below is cut short or there is no buffer, so a caller
    // can ask for the size first.
    r->length = static_cast<std::int32_t>(name.size());
    if (r->name && r->capacity > 0) {
      // One unit is kept for the terminator: a 5-unit name with capacity 4 copies 3 units and a 0,
      // while length still says 5.
      const std::size_t units = std::min(name.size(), static_cast<std::size_t>(r->capacity) - 1);
      // An unnamed node's view has a null data pointer, which memcpy must not be given even for 0
      // bytes.
      if (units) std::memcpy(r->name, name.data(), units * sizeof(char16_t));
      r->name[units] = 0;
    }
    return 1;
  });
}

namespace {

// The member of `handle` that a name, an index among the members of that name, asks for, handed to
// use(table, locks, member) under the locks that found it: the refusals of every lookup by name.
template <typename Use>
std::int32_t OnMemberNamed(jk::NodeHandle handle, const char16_t* name, std::int32_t length,
                           std::int32_t index, Use use) {
  MemberKey key;
  key.kind = MemberKey::Kind::kName;
  if (const ErrorKind* e = ReadName(name, length, &key.name)) return Fail(*e);
  // Checked here because the cast to unsigned below would make a negative index a large one.
  if (index < 0) return Fail(err::kPositionRange);
  NodeTable& table = NodeTable::Instance();
  return OnNode(handle, NodeLock::kShared,
                [&](NodeIndex container, const Node&, ShardLocks& locks) -> std::int32_t {
                  NodeIndex member;
                  const Pick pick =
                      PickMember(table, locks, container, key, static_cast<std::uint32_t>(index), &member);
                  if (pick == Pick::kRetry) return kRetry;
                  if (pick == Pick::kNone) return Fail(err::kNoSuchMember);
                  return use(table, locks, member);
                });
}

}  // namespace

std::int32_t MemberByName(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NameFindRecord*>(record);
  return OnMemberNamed(r->handle, r->name, r->length, r->index,
                       [&](NodeTable& table, ShardLocks&, NodeIndex member) -> std::int32_t {
                         // The reference is added while the locks still hold, and becomes the
                         // caller's to release. If it is refused, r->member is left unwritten.
                         if (const ErrorKind* e = table.AddRef(member)) return Fail(*e);
                         r->member = table.HandleOf(member);
                         return 1;
                       });
}

std::int32_t MemberFactsByName(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::MemberFactsRecord*>(record);
  return OnMemberNamed(r->handle, r->name, r->length, r->index,
                       [&](NodeTable& table, ShardLocks& locks, NodeIndex member) -> std::int32_t {
                         // The member may live in another shard than its container, and its value
                         // and marks are read below.
                         if (!locks.TakeSharedOf(member)) return kRetry;
                         const Node& m = table.At(member);
                         const jk::ItemFacts facts = FactsOf(m);
                         // A numeric scalar the facts hold, or an empty node, with nothing else to read.
                         const bool told =
                             facts.children == 0 &&
                             (m.type == jk::NT_EMPTY ||
                              ((m.type == jk::NT_INT || m.type == jk::NT_UINT || m.type == jk::NT_REAL) &&
                               facts.valueBytes == facts.size));
                         // Stays 0 when the facts tell everything; the caller then has no
                         // reference to release.
                         jk::NodeHandle handle = 0;
                         // A childless NT_INT with valueBytes and size both 4 needs no handle;
                         // give it one child and it gets a reference.
                         if (!told) {
                           if (const ErrorKind* e = table.AddRef(member)) return Fail(*e);
                           handle = table.HandleOf(member);
                         }
                         // Results are written only once nothing can fail, so a refused reference
                         // leaves them untouched.
                         r->facts = facts;
                         r->marks = MarksOf(m);
                         r->member = handle;
                         return 1;
                       });
}

}  // namespace jksd7
