// The unique owner template: a resource is closed exactly once, and a reset to the value already held
// keeps it (it is one resource, not two).
#include "base/unique_any.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace jk {
namespace {

std::vector<int> closed;

void CloseIt(int v) {
  closed.push_back(v);
}

using Owner = UniqueAny<HandleTraits<int, CloseIt>>;

class UniqueAnyTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueAnyTest, AResetToTheHeldValueKeepsItAndAnotherValueClosesTheOld) {
  {
    Owner owner(3);
    owner.Reset(3);
    EXPECT_TRUE(closed.empty()) << "the same resource, not a second one";
    EXPECT_EQ(owner.Get(), 3);
    owner.Reset(4);
    EXPECT_EQ(closed, std::vector<int>{3});
  }
  EXPECT_EQ(closed, (std::vector<int>{3, 4}));
}

TEST_F(UniqueAnyTest, MovesDetachesAndPutsCloseNothingTwice) {
  Owner first(5);
  Owner second(std::move(first));
  EXPECT_FALSE(first);
  Owner& alias = second;
  second = std::move(alias);
  EXPECT_EQ(second.Get(), 5);
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(second.Detach(), 5);
  EXPECT_TRUE(closed.empty());
  second.Reset(6);
  int* out = second.Put();
  EXPECT_EQ(closed, std::vector<int>{6});
  *out = 7;
  second.Reset();
  EXPECT_EQ(closed, (std::vector<int>{6, 7}));
  second.Reset();
  EXPECT_EQ(closed.size(), 2u) << "nothing held, nothing closed";
}

}  // namespace
}  // namespace jk
