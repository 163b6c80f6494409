// Members by name through a wide node's index: after every kind of change to the members (inserts
// and removals anywhere, names changed while a member belongs to several containers or is held
// twice by one, equal names, names that differ in one unit, a container's items replaced, ids
// changed beside), the k-th member of a name is exactly the k-th in member order with that name,
// as the member positions show it.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

class NameIndex : public LibraryTest {};

constexpr int kMembers = 40;  // well past the size from which nodes are indexed

// Names that are equal, that differ in a unit or in case, empty, long, and of every kind of unit.
const std::u16string kNames[] = {u"a",
                                 u"b",
                                 u"A",
                                 u"",
                                 u"ab",
                                 u"ba",
                                 std::u16string(u"\0a", 2),
                                 u"\xD800",
                                 u"\xD800\xDC00",
                                 u"\xE9t\xE9",
                                 std::u16string(300, u'z')};
constexpr std::uint32_t kNameCount = sizeof kNames / sizeof kNames[0];

Owned Named(const std::u16string& name, std::int32_t id = 0) {
  Owned n = MakeEmpty(id);
  EXPECT_EQ(SetName(n.get(), name), 1);
  return n;
}

Owned MakeContainer() {
  Owned list = MakeList();
  for (int i = 0; i < kMembers; ++i)
    EXPECT_EQ(InsertItem(list.get(), Named(kNames[static_cast<std::uint32_t>(i) % kNameCount]).get()), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(InsertChild(list.get(), Named(kNames[i]).get()), 1);
  return list;
}

Owned Member(NodeHandle container, std::int32_t position) {
  return Resolve(container, ("X=" + std::to_string(position)).c_str());
}

std::int32_t Remove(NodeHandle parent, std::int32_t index) {
  jk::PositionRecord r = Position(parent, jk::POS_INDEX, index);
  return Call(jk::OP_ITEM_REMOVE, &r);
}

std::int32_t Members(NodeHandle c) {
  const jk::NodeRecord info = Info(c);
  return info.count + info.children;
}

// A member shared by three wide containers, twice by one of them, is renamed: each finds it under
// its new name only; one container freed in between disturbs none of the others.
TEST_F(NameIndex, ASharedMemberIsRenamedInEveryContainer) {
  Owned a = MakeContainer(), b = MakeContainer(), c = MakeContainer();
  Owned shared = Named(u"a");
  ASSERT_EQ(InsertItem(a.get(), shared.get(), 10), 1);
  ASSERT_EQ(InsertItem(b.get(), shared.get()), 1);
  ASSERT_EQ(InsertChild(c.get(), shared.get(), 1), 1);
  ASSERT_EQ(InsertChild(c.get(), shared.get()), 1);
  for (NodeHandle n : {a.get(), b.get(), c.get()}) ExpectNamesFindTheirMembers(n, "indexed");
  ASSERT_EQ(SetName(shared.get(), u"shared"), 1);
  for (NodeHandle n : {a.get(), b.get(), c.get()}) {
    ExpectNamesFindTheirMembers(n, "renamed");
    EXPECT_EQ(ByName(n, u"shared", 0).get(), shared.get());
  }
  EXPECT_EQ(ByName(c.get(), u"shared", 1).get(), shared.get());
  b.Reset();
  Owned other = MakeContainer();
  ExpectNamesFindTheirMembers(other.get(), "a new container");
  ASSERT_EQ(SetName(shared.get(), u""), 1);
  for (NodeHandle n : {a.get(), c.get(), other.get()}) ExpectNamesFindTheirMembers(n, "unnamed");
  EXPECT_FALSE(ByName(a.get(), u"shared", 0));
}

// Random changes to one wide node and its shared members, checked against the positions after
// each.
TEST_F(NameIndex, RandomChangesToAWideNode) {
  Owned container = MakeContainer();
  Owned second = MakeContainer();  // holds the spare nodes too, indexed
  Xorshift rng{0x9E3779B97F4A7C15ull};
  std::vector<Owned> spare;
  for (std::uint32_t i = 0; i < 4; ++i) {
    spare.push_back(Named(kNames[i]));
    ASSERT_EQ(InsertItem(second.get(), spare.back().get()), 1);
  }
  ExpectNamesFindTheirMembers(second.get(), "the second container");
  for (int step = 0; step < 400; ++step) {
    const std::int32_t members = Members(container.get());
    const std::u16string& name = kNames[rng.Below(kNameCount)];
    const auto at = [&](std::int32_t below) {
      return static_cast<std::int32_t>(rng.Below(static_cast<std::uint32_t>(below)));
    };
    switch (rng.Below(8)) {
      case 0:
        ASSERT_EQ(InsertItem(container.get(), Named(name).get(), at(50)), 1);
        break;
      case 1:
        ASSERT_EQ(InsertChild(container.get(), spare[rng.Below(4)].get(), at(5)), 1);
        break;
      case 2:
        if (members > 0) {
          ASSERT_EQ(Remove(container.get(), at(members)), 1);
        }
        break;
      case 3:
        ASSERT_EQ(SetName(spare[rng.Below(4)].get(), name), 1);
        break;
      case 4:
        ASSERT_EQ(SetId(spare[rng.Below(4)].get(), at(5)), 1);
        break;
      case 5: {
        // A put keeps the name.
        if (members == 0) break;
        Owned m = Member(container.get(), at(members));
        const std::int32_t v = 3;
        jk::NodeRecord r = Record(jk::NT_INT, 4, 1, &v, 2);
        r.handle = m.get();
        ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
        break;
      }
      default:
        if (members > 0) {
          ASSERT_EQ(SetName(Member(container.get(), at(members)).get(), name), 1);
        }
        break;
    }
    ExpectNamesFindTheirMembers(container.get(), ("step " + std::to_string(step)).c_str());
    if (step % 10 == 0)
      ExpectNamesFindTheirMembers(second.get(), ("second, step " + std::to_string(step)).c_str());
    if (HasFailure()) return;
  }
  // The items replaced at once: the index goes, and is made again.
  jk::NodeRecord r = Record(jk::NT_LIST, 0, 0, nullptr, 0);
  r.handle = container.get();
  ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
  for (int i = 0; i < kMembers; ++i)
    ASSERT_EQ(InsertItem(container.get(), spare[static_cast<std::uint32_t>(i) % 4].get()), 1);
  ExpectNamesFindTheirMembers(container.get(), "refilled");
}

// Thousands of members, most of distinct names: each is found, and so are the duplicates in order.
TEST_F(NameIndex, ManyDistinctNames) {
  Owned container = MakeList();
  std::vector<Owned> keep;
  for (int i = 0; i < 3000; ++i) {
    keep.push_back(Named(u"member " + std::u16string(1, static_cast<char16_t>(0x4E00 + i % 1000)) +
                         static_cast<char16_t>(u'0' + i / 1000)));
    ASSERT_EQ(InsertItem(container.get(), keep.back().get()), 1);
  }
  ASSERT_EQ(InsertChild(container.get(), keep[5].get()), 1);
  for (std::size_t i = 0; i < keep.size(); i += 7) {
    const std::u16string name = NameOf(keep[i].get());
    EXPECT_EQ(ByName(container.get(), name, 0).get(), keep[i].get());
    if (i == 5) {
      EXPECT_EQ(ByName(container.get(), name, 1).get(), keep[i].get());
    } else {
      EXPECT_FALSE(ByName(container.get(), name, 1));
    }
  }
}

}  // namespace
}  // namespace jksd7test
