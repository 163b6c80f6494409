// Paths: segments, skipped empty segments, id terms in decimal and hex, decimal X=n picks, syntax errors
// and paths that name no node.
#include <cstdint>
#include <string>

#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class Paths : public LibraryTest {
 protected:
  // root (id 100), a list:
  //   items: a (id 1), b (id 2), c (id 1), d (id 0x7FFFFFFF), e (id -5), f (id -1)
  //   children: g (id 2), h (id 3)
  //   a has the children a0 (id 7, a list with the item a00, id 8) and a1 (id 7).
  void SetUp() override {
    LibraryTest::SetUp();
    root_ = MakeList(100);
    const std::int32_t itemIds[] = {1, 2, 1, 0x7FFFFFFF, -5, -1};
    for (std::int32_t id : itemIds) ASSERT_EQ(InsertItem(root_.get(), MakeEmpty(id).get()), 1);
    for (std::int32_t id : {2, 3}) ASSERT_EQ(InsertChild(root_.get(), MakeEmpty(id).get()), 1);
    Owned a = Resolve(root_.get(), "X=0");
    Owned a0 = MakeList(7);
    ASSERT_EQ(InsertChild(a.get(), a0.get()), 1);
    ASSERT_EQ(InsertChild(a.get(), MakeEmpty(7).get()), 1);
    ASSERT_EQ(InsertItem(a0.get(), MakeEmpty(8).get()), 1);
  }
  void TearDown() override {
    root_.Reset();
    LibraryTest::TearDown();
  }

  Owned root_;
};

struct Found {
  const char* path;
  const char* samePathAs;  // the same node, named by member positions only
};

// Each case's path names the node its position-only twin names.
template <std::size_t N>
void ExpectSameNodes(NodeHandle root, const Found (&cases)[N]) {
  for (const Found& c : cases) {
    SCOPED_TRACE(c.path);
    Owned a = Resolve(root, c.path);
    ASSERT_TRUE(a) << GetLastError().text;
    Owned b = Resolve(root, c.samePathAs);
    ASSERT_TRUE(b);
    EXPECT_EQ(a.get(), b.get());
  }
}

TEST_F(Paths, PathsThatNameANode) {
  const Found cases[] = {
      {"", ""},
      {"/", ""},
      {"//", ""},
      {"1", "X=0"},
      {"/1", "X=0"},
      {"1/", "X=0"},
      {"1,X=1", "X=2"},
      {"X=1,1", "X=2"},
      {"2", "X=1"},
      {"2,X=1", "X=6"},  // the second member with id 2 is the child g
      {"3", "X=7"},
      {"X=5", "X=5"},
      {"X=7", "X=7"},
      {"0x7FFFFFFF", "X=3"},
      {"0x7fffffff", "X=3"},
      {"2147483647", "X=3"},
      {"-5", "X=4"},
      {"0xFFFFFFFF", "X=5"},
      {"-1", "X=5"},
      {"001", "X=0"},
      {"0x1,X=1", "X=2"},  // a hexadecimal id beside a decimal index
      {"X=1,0X2", "X=6"},
      {"1/7", "X=0/X=0"},
      {"1//7,X=1", "X=0/X=1"},
      {"1/7/8", "X=0/X=0/X=0"},
      {"X=0/X=0/X=0/", "X=0/X=0/X=0"},
  };
  ExpectSameNodes(root_.get(), cases);
  // The X=n picks above name what they should: positions and ids agree.
  EXPECT_EQ(Info(Resolve(root_.get(), "X=3").get()).id, 0x7FFFFFFF);
  EXPECT_EQ(Info(Resolve(root_.get(), "X=6").get()).id, 2);
  EXPECT_EQ(Info(Resolve(root_.get(), "X=0/X=0/X=0").get()).id, 8);
}

TEST_F(Paths, TheRootPathGivesTheRootsOwnHandleWithAReference) {
  jk::PathRecord r{root_.get(), "/", 0};
  ASSERT_EQ(Call(jk::OP_PATH_RESOLVE, &r), 1);
  EXPECT_EQ(r.target, root_.get());
  // That was a reference of its own: the root survives our release of the original.
  const NodeHandle h = root_.release();
  EXPECT_EQ(Release(h), 1);
  EXPECT_EQ(Info(h).id, 100);
  EXPECT_EQ(Release(r.target), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

TEST_F(Paths, ResolvingFromAnInnerNode) {
  Owned a = Resolve(root_.get(), "1");
  Owned viaA = Resolve(a.get(), "7/8");
  Owned viaRoot = Resolve(root_.get(), "1/7/8");
  EXPECT_EQ(viaA.get(), viaRoot.get());
}

struct Refused {
  const char* path;
  std::int32_t code;
};

TEST_F(Paths, PathsThatAreRefused) {
  const Refused cases[] = {
      {"4", jk::JK_ESRCH},
      {"X=8", jk::JK_ESRCH},
      {"1,X=2", jk::JK_ESRCH},
      {"2,X=2", jk::JK_ESRCH},
      {"1/9", jk::JK_ESRCH},
      {"1/7/8/X=0", jk::JK_ESRCH},
      {"X=2147483647", jk::JK_ESRCH},
      {"a", jk::JK_EINVAL},
      {" 1", jk::JK_EINVAL},
      {"1 ", jk::JK_EINVAL},
      {"1\t", jk::JK_EINVAL},
      {"1,", jk::JK_EINVAL},
      {",1", jk::JK_EINVAL},
      {"1,,X=0", jk::JK_EINVAL},
      {"1,2", jk::JK_EINVAL},  // a term given twice
      {"X=0,X=1", jk::JK_EINVAL},
      {"x=1", jk::JK_EINVAL},
      {"X1", jk::JK_EINVAL},
      {"X=", jk::JK_EINVAL},
      {"X=-1", jk::JK_EINVAL},
      {"X=1z", jk::JK_EINVAL},
      {"X=2147483648", jk::JK_EINVAL},
      // The index qualifier is decimal only; ids keep their hexadecimal form.
      {"X=0x2", jk::JK_EINVAL},
      {"X=0x10", jk::JK_EINVAL},
      {"X=0X10", jk::JK_EINVAL},
      {"X=1x10", jk::JK_EINVAL},
      {"X=0x0", jk::JK_EINVAL},
      {"1,X=0x1", jk::JK_EINVAL},
      {"0x1,X=0x1", jk::JK_EINVAL},
      {"4/X=0x1", jk::JK_EINVAL},  // a syntax error, though 4 names nothing
      {"2147483648", jk::JK_EINVAL},
      {"-2147483649", jk::JK_EINVAL},
      {"0x", jk::JK_EINVAL},
      {"0x100000000", jk::JK_EINVAL},
      {"0xG", jk::JK_EINVAL},
      {"-0x1", jk::JK_EINVAL},
      {"+1", jk::JK_EINVAL},
      {"-", jk::JK_EINVAL},
      {"1.5", jk::JK_EINVAL},
      {"4/a", jk::JK_EINVAL},  // the whole path is checked before it is followed
      {"1/7/b,X=0", jk::JK_EINVAL},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.path);
    jk::PathRecord r{root_.get(), c.path, 0};
    EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, &r), 0);
    EXPECT_EQ(r.target, 0u);
    LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.code == jk::JK_ESRCH ? "jksd7: the path names no node" : "jksd7: path syntax error");
  }
  EXPECT_EQ(jksd7::LiveCount(0), 12);  // nothing was added or lost
}

// Name terms: a list of named items (some named alike) and a named child, with a named list inside.
class NamePaths : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    root_ = MakeList();
    const std::u16string names[] = {u"tags", u"a b",          u"tags", u"caf\xE9", u"x/y,X=1",
                                    u"",     u"\xD83D\xDE00", u"Tags", u"-._~",    u"'q'"};
    for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
      Owned n = MakeEmpty(static_cast<std::int32_t>(i));
      ASSERT_EQ(SetName(n.get(), names[i]), 1);
      ASSERT_EQ(InsertItem(root_.get(), n.get()), 1);
    }
    Owned data = MakeList(50);
    ASSERT_EQ(SetName(data.get(), u"data"), 1);
    ASSERT_EQ(InsertChild(root_.get(), data.get()), 1);
    for (std::int32_t i = 0; i < 3; ++i) {
      Owned item = MakeList(60 + i);
      ASSERT_EQ(InsertItem(data.get(), item.get()), 1);
      Owned name = MakeEmpty(70 + i);
      ASSERT_EQ(SetName(name.get(), u"name"), 1);
      ASSERT_EQ(InsertItem(item.get(), name.get()), 1);
      ASSERT_EQ(InsertItem(root_.get(), MakeEmpty(3).get()), 1);  // unnamed, id 3
    }
  }
  void TearDown() override {
    root_.Reset();
    LibraryTest::TearDown();
  }
  Owned root_;
};

TEST_F(NamePaths, NamesInPaths) {
  const Found cases[] = {
      {"'tags'", "X=0"},
      {"'tags',X=0", "X=0"},
      {"'tags',X=1", "X=2"},
      {"X=1,'tags'", "X=2"},
      {"'a%20b'", "X=1"},
      {"'caf%C3%A9'", "X=3"},
      {"'caf%c3%a9'", "X=3"},
      {"'x%2Fy%2CX%3D1'", "X=4"},
      {"''", "X=5"},
      {"'',X=1", "X=10"},  // the unnamed items after it
      {"'%F0%9F%98%80'", "X=6"},
      {"'Tags'", "X=7"},
      {"'-._~'", "X=8"},
      {"'%27q%27'", "X=9"},
      {"'data'", "X=13"},  // the child, after every item
      {"'data'/X=1/'name'", "X=13/X=1/X=0"},
      {"/'data'//X=2/'name',X=0/", "X=13/X=2/X=0"},
      {"3", "X=3"},  // ids work as before beside names
      {"3,X=1", "X=10"},
  };
  ExpectSameNodes(root_.get(), cases);
  EXPECT_EQ(Info(Resolve(root_.get(), "'data'/X=2/'name'").get()).id, 72);
  const Refused refused[] = {
      {"'tags',X=2", jk::JK_ESRCH},
      {"'tag'", jk::JK_ESRCH},
      {"'TAGS'", jk::JK_ESRCH},
      {"'data'/'name'", jk::JK_ESRCH},  // the items of data have no name
      {"'a b'", jk::JK_EINVAL},         // unencoded
      {"'a+b'", jk::JK_EINVAL},
      {"'caf\xC3\xA9'", jk::JK_EINVAL},
      {"'tags", jk::JK_EINVAL},
      {"tags'", jk::JK_EINVAL},
      {"'", jk::JK_EINVAL},
      {"'ta'gs'", jk::JK_EINVAL},
      {"\"tags\"", jk::JK_EINVAL},
      {"'tags','tags'", jk::JK_EINVAL},  // a term given twice
      {"'tags',3", jk::JK_EINVAL},       // a name and an id
      {"3,'tags'", jk::JK_EINVAL},
      {"'%'", jk::JK_EINVAL},
      {"'%2'", jk::JK_EINVAL},
      {"'%G0'", jk::JK_EINVAL},
      {"'%C3'", jk::JK_EINVAL},           // UTF-8 cut short
      {"'%C0%AF'", jk::JK_EINVAL},        // overlong
      {"'%ED%A0%80'", jk::JK_EINVAL},     // a surrogate
      {"'%F4%90%80%80'", jk::JK_EINVAL},  // past U+10FFFF
      {"'%80'", jk::JK_EINVAL},
      {"'%FF'", jk::JK_EINVAL},
      {"'nobody'/'a b'", jk::JK_EINVAL},  // the whole path is checked before it is followed
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.path);
    jk::PathRecord r{root_.get(), c.path, 0};
    EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, &r), 0);
    EXPECT_EQ(r.target, 0u);
    EXPECT_EQ(LastCode(), c.code);
  }
}

// A wide node: names found through its index, in member order, as paths and as the operation do.
TEST_F(NamePaths, NamesInAWideNode) {
  Owned wide = MakeList();
  std::vector<Owned> keep;
  for (int i = 0; i < 200; ++i) {
    keep.push_back(MakeEmpty(i));
    std::u16string name = u"tags";
    if (i % 50 != 7) {
      name.assign(1, u'k');
      name.push_back(static_cast<char16_t>(u'A' + i % 26));
      name.push_back(static_cast<char16_t>(u'0' + i / 26));
    }
    ASSERT_EQ(SetName(keep.back().get(), name), 1);
    ASSERT_EQ(InsertItem(wide.get(), keep.back().get()), 1);
  }
  for (std::int32_t k = 0; k < 4; ++k) {
    std::string path = "'tags',X=";
    path += std::to_string(k);
    Owned viaPath = Resolve(wide.get(), path.c_str());
    EXPECT_EQ(viaPath.get(), keep[static_cast<std::size_t>(7 + 50 * k)].get());
    EXPECT_EQ(ByName(wide.get(), u"tags", k).get(), viaPath.get());
  }
  EXPECT_FALSE(Resolve(wide.get(), "'tags',X=4"));
  EXPECT_EQ(Resolve(wide.get(), "'kC1'").get(), keep[28].get());
}

TEST_F(Paths, NullPathAndNullRecord) {
  jk::PathRecord r{root_.get(), nullptr, 0};
  EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null path");
  EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, nullptr), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null record");
}

}  // namespace
}  // namespace jksd7test
