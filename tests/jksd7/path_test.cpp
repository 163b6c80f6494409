// Paths: segments, skipped empty segments, id terms in decimal and hex, decimal X=n picks, syntax errors
// and paths that name no node.
#include <cstdint>
#include <string>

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
  for (const Found& c : cases) {
    SCOPED_TRACE(c.path);
    Owned a = Resolve(root_.get(), c.path);
    ASSERT_TRUE(a) << GetLastError().text;
    Owned b = Resolve(root_.get(), c.samePathAs);
    ASSERT_TRUE(b);
    EXPECT_EQ(a.get(), b.get());
  }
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

TEST_F(Paths, NullPathAndNullRecord) {
  jk::PathRecord r{root_.get(), nullptr, 0};
  EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null path");
  EXPECT_EQ(Call(jk::OP_PATH_RESOLVE, nullptr), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null record");
}

}  // namespace
}  // namespace jksd7test
