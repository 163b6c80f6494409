// Names and marks through the call protocol: setting and reading them, their refusals, members
// found by name in member order (items, then children; a node held twice counts twice), and what a
// name changes elsewhere (the reshape epoch) and leaves as it was (every other read of the node).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class NameOps : public LibraryTest {};

struct Named {
  std::int32_t result;
  std::u16string name;  // as written into the buffer, up to its zero unit
  std::int32_t length, marks;
};
Named GetName(NodeHandle h, std::int32_t capacity = 64) {
  std::vector<char16_t> buffer(capacity > 0 ? static_cast<std::size_t>(capacity) + 1 : 1, u'#');
  jk::NameRecord r{};
  r.handle = h;
  r.name = buffer.data();
  r.capacity = capacity;
  r.length = -7;
  r.marks = -7;
  Named n{Call(jk::OP_NODE_GET_NAME, &r), {}, r.length, r.marks};
  if (capacity > 0) n.name.assign(buffer.data());
  EXPECT_EQ(buffer.back(), u'#') << "a unit written past the capacity";
  return n;
}

std::uint64_t Epoch() {
  std::uint64_t e = 0;
  EXPECT_EQ(Call(jk::OP_PATH_EPOCH, &e), 1);
  return e;
}

TEST_F(NameOps, ANameIsKeptExactlyAndReadCutToTheBuffer) {
  Owned n = MakeWide(u"value", 4);
  const std::u16string names[] = {u"a", u"Tags", std::u16string(u"\0\xD800\xDC00\xFFFF", 4),
                                  std::u16string(100000, u'\x4E2D')};
  for (const std::u16string& name : names) {
    ASSERT_EQ(SetName(n.get(), name), 1);
    const Named whole = GetName(n.get(), static_cast<std::int32_t>(name.size()) + 1);
    EXPECT_EQ(whole.result, 1);
    EXPECT_EQ(whole.length, static_cast<std::int32_t>(name.size()));
    EXPECT_EQ(whole.marks, 0);
    if (name[0] != 0) {
      EXPECT_EQ(whole.name, name);
    }
    // Cut to fit, always terminated, the full length told.
    const Named cut = GetName(n.get(), 2);
    EXPECT_EQ(cut.length, static_cast<std::int32_t>(name.size()));
    if (name[0] != 0) {
      EXPECT_EQ(cut.name, name.substr(0, 1));
    }
    EXPECT_EQ(GetName(n.get(), 0).length, static_cast<std::int32_t>(name.size()));
    // The node reads as it did.
    EXPECT_EQ(Info(n.get()).id, 4);
    EXPECT_EQ(ReadText(n.get()), "value");
  }
  ASSERT_EQ(SetName(n.get(), u""), 1);
  EXPECT_EQ(GetName(n.get()).length, 0);
  EXPECT_EQ(GetName(n.get()).name, u"");
}

TEST_F(NameOps, RefusalsChangeNothing) {
  Owned i4 = MakeInt(1, 4), i2 = MakeInt(-1, 2), list = MakeList();
  ASSERT_EQ(SetName(i4.get(), u"kept"), 1);
  struct Case {
    const char* what;
    NodeHandle handle;
    std::int32_t marks, length;
    bool nullName;
    std::int32_t code;
  };
  const Case cases[] = {
      {"null handle", 0, 0, 1, false, 22},
      {"negative length", i4.get(), 0, -1, false, 22},
      {"null name", i4.get(), 0, 3, true, 22},
      {"unknown mark", i2.get(), 4, 1, false, 22},
      {"boolean on I4", i4.get(), jk::JK_MARK_BOOLEAN, 1, false, 22},
      {"object on I2", i2.get(), jk::JK_MARK_OBJECT, 1, false, 22},
      {"boolean on a list", list.get(), jk::JK_MARK_BOOLEAN, 1, false, 22},
      {"too long", i4.get(), 0, jk::kMaxNameUnits + 1, true, 12},
  };
  const char16_t units[] = u"new";
  for (const Case& c : cases) {
    jk::NameRecord r{};
    r.handle = c.handle;
    r.marks = c.marks;
    r.length = c.length;
    r.name = c.nullName ? nullptr : const_cast<char16_t*>(units);
    EXPECT_EQ(Call(jk::OP_NODE_SET_NAME, &r), 0) << c.what;
    EXPECT_EQ(LastCode(), c.code) << c.what;
  }
  EXPECT_EQ(GetName(i4.get()).name, u"kept");
  EXPECT_EQ(GetName(i2.get()).name, u"");
  EXPECT_EQ(GetName(i2.get()).marks, 0);
  EXPECT_EQ(GetName(i2.get(), -1).result, 0);
  EXPECT_EQ(LastCode(), 22);
  jk::NameFindRecord f{};
  f.handle = list.get();
  f.index = -1;
  EXPECT_EQ(Call(jk::OP_MEMBER_BY_NAME, &f), 0);
  EXPECT_EQ(LastCode(), 34);
  f.index = 0;
  f.length = -1;
  EXPECT_EQ(Call(jk::OP_MEMBER_BY_NAME, &f), 0);
  EXPECT_EQ(LastCode(), 22);
  f.length = 0;
  EXPECT_EQ(Call(jk::OP_MEMBER_BY_NAME, &f), 0);
  EXPECT_EQ(LastCode(), 3);
}

TEST_F(NameOps, MarksGoWhereTheyBelongAndEveryPutClearsThem) {
  Owned flag = MakeInt(-1, 2), list = MakeList();
  ASSERT_EQ(SetName(flag.get(), u"on", jk::JK_MARK_BOOLEAN), 1);
  ASSERT_EQ(SetName(list.get(), u"", jk::JK_MARK_OBJECT), 1);
  EXPECT_EQ(GetName(flag.get()).marks, jk::JK_MARK_BOOLEAN);
  EXPECT_EQ(GetName(list.get()).marks, jk::JK_MARK_OBJECT);
  // What every other operation answers is what it answers for the unmarked node.
  EXPECT_EQ(Info(flag.get()).type, jk::NT_INT);
  EXPECT_EQ(Info(flag.get()).size, 2);
  EXPECT_EQ(ReadText(flag.get()), "-1");
  // The same value put again: the mark goes, the name stays.
  const std::int16_t minus = -1;
  jk::NodeRecord put = Record(jk::NT_INT, 2, 1, &minus);
  put.handle = flag.get();
  ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &put), 1);
  EXPECT_EQ(GetName(flag.get()).marks, 0);
  EXPECT_EQ(GetName(flag.get()).name, u"on");
  jk::ItemsRecord replace{};
  replace.list = list.get();
  ASSERT_EQ(Call(jk::OP_ITEMS_REPLACE, &replace), 1);
  EXPECT_EQ(GetName(list.get()).marks, 0);
}

TEST_F(NameOps, MembersAreFoundByNameInMemberOrder) {
  Owned list = MakeList();
  Owned a = MakeInt(1), b = MakeInt(2), c = MakeInt(3), d = MakeInt(4);
  ASSERT_EQ(SetName(a.get(), u"k"), 1);
  ASSERT_EQ(SetName(c.get(), u"k"), 1);
  ASSERT_EQ(SetName(d.get(), u"K"), 1);
  // Children come after the items, whatever the order of the inserts.
  ASSERT_EQ(InsertChild(list.get(), c.get()), 1);
  for (const Owned* x : {&a, &b, &d, &a}) ASSERT_EQ(InsertItem(list.get(), x->get()), 1);
  const struct {
    std::u16string name;
    std::int32_t k;
    NodeHandle found;  // 0: none
  } cases[] = {
      {u"k", 0, a.get()}, {u"k", 1, a.get()}, {u"k", 2, c.get()}, {u"k", 3, 0},
      {u"K", 0, d.get()}, {u"", 0, b.get()},  {u"", 1, 0},        {u"kk", 0, 0},
  };
  for (const auto& t : cases) {
    Owned got = ByName(list.get(), t.name, t.k);
    EXPECT_EQ(got.get(), t.found) << std::string(t.name.begin(), t.name.end()) << "," << t.k;
    if (!t.found) {
      EXPECT_EQ(LastCode(), 3);
    }
  }
  // A rename is seen by every container and moves the epoch.
  const std::uint64_t before = Epoch();
  ASSERT_EQ(SetName(a.get(), u"a"), 1);
  EXPECT_GT(Epoch(), before);
  EXPECT_EQ(ByName(list.get(), u"k", 0).get(), c.get());
  EXPECT_EQ(ByName(list.get(), u"a", 1).get(), a.get());
  // Marks alone leave the epoch as it was.
  const std::uint64_t marked = Epoch();
  ASSERT_EQ(SetName(list.get(), u"", jk::JK_MARK_OBJECT), 1);
  EXPECT_EQ(Epoch(), marked);
}

// OP_MEMBER_FACTS_BY_NAME finds what OP_MEMBER_BY_NAME finds and tells it: a numeric scalar or an
// empty node with no children comes whole in its facts, unheld; any other member with a reference.
TEST_F(NameOps, MemberFactsTellScalarsWholeAndHoldEveryOtherMember) {
  Owned list = MakeList();
  Owned i4 = MakeInt(-7, 4, 5), flag = MakeInt(-1, 2), real = MakeReal(2.5), none = MakeEmpty(),
        inner = MakeList(), text = MakeWide(u"twelve units"), time = MakeTime(jk::PackedTime{}),
        parent = MakeInt(1);
  Owned child = MakeInt(2);
  ASSERT_EQ(InsertChild(parent.get(), child.get()), 1);
  const struct {
    const char16_t* name;
    const Owned* node;
    bool told;  // comes whole in its facts
    std::int32_t marks;
  } cases[] = {
      {u"i4", &i4, true, 0},        {u"flag", &flag, true, jk::JK_MARK_BOOLEAN},
      {u"real", &real, true, 0},    {u"none", &none, true, 0},
      {u"inner", &inner, false, 0}, {u"text", &text, false, 0},
      {u"time", &time, false, 0},   {u"parent", &parent, false, 0},
  };
  for (const auto& t : cases) {
    ASSERT_EQ(SetName(t.node->get(), t.name, t.marks), 1);
    ASSERT_EQ(InsertItem(list.get(), t.node->get()), 1);
  }
  const std::int32_t live = jksd7::LiveCount(0);
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.name, t.name + std::char_traits<char16_t>::length(t.name)));
    jk::MemberFactsRecord r{};
    r.handle = list.get();
    r.name = t.name;
    r.length = static_cast<std::int32_t>(std::char_traits<char16_t>::length(t.name));
    r.member = 77;
    ASSERT_EQ(Call(jk::OP_MEMBER_FACTS_BY_NAME, &r), 1);
    const jk::NodeRecord info = Info(t.node->get());
    EXPECT_EQ(r.facts.type, info.type);
    EXPECT_EQ(r.facts.size, info.size);
    EXPECT_EQ(r.facts.id, info.id);
    EXPECT_EQ(r.marks, t.marks);
    if (t.told) {
      EXPECT_EQ(r.member, 0u);
    } else {
      EXPECT_EQ(r.member, t.node->get());
      EXPECT_EQ(Release(r.member), 1);  // the caller's reference
    }
  }
  std::int32_t stored;
  jk::MemberFactsRecord r{};
  r.handle = list.get();
  r.name = u"i4";
  r.length = 2;
  ASSERT_EQ(Call(jk::OP_MEMBER_FACTS_BY_NAME, &r), 1);
  ASSERT_EQ(r.facts.valueBytes, 4);
  std::memcpy(&stored, r.facts.value, 4);
  EXPECT_EQ(stored, -7);
  EXPECT_EQ(jksd7::LiveCount(0), live) << "no member is held after its reference went back";
  // Its refusals are OP_MEMBER_BY_NAME's.
  r.name = u"nothing";
  r.length = 7;
  EXPECT_EQ(Call(jk::OP_MEMBER_FACTS_BY_NAME, &r), 0);
  EXPECT_EQ(LastCode(), 3);
  r.index = -1;
  EXPECT_EQ(Call(jk::OP_MEMBER_FACTS_BY_NAME, &r), 0);
  EXPECT_EQ(LastCode(), 34);
  r.index = 0;
  r.length = -1;
  EXPECT_EQ(Call(jk::OP_MEMBER_FACTS_BY_NAME, &r), 0);
  EXPECT_EQ(LastCode(), 22);
}

}  // namespace
}  // namespace jksd7test
