#include "tests/model/tree_fixture.h"

#include <gtest/gtest.h>

namespace jk::test {

void BuildTree(TestControl& c) {
  ASSERT_TRUE(c.CreateList());
  ASSERT_TRUE(c.AddListItem(-1));
  ASSERT_TRUE(c.AddListItem(-1));
  ASSERT_TRUE(c.SetRefPath("X=0"));
  c.SetRefInt(10);
  ASSERT_TRUE(c.SetRefPath("X=1"));
  c.SetRefInt(11);
  ASSERT_TRUE(c.AddChild(-1));
  ASSERT_TRUE(c.AddChild(-1));
  // The children are members 2 and 3 (after the two items); give them their ids.
  ASSERT_TRUE(c.SetRefPath("X=2"));
  c.SetRefId(5);
  ASSERT_TRUE(c.RefAddChild(-1));
  ASSERT_TRUE(c.SetRefPath("5/X=0"));
  c.SetRefId(7);
  c.SetRefInt(70);
  ASSERT_TRUE(c.SetRefPath("X=3"));
  c.SetRefId(6);
  c.SetRefInt(60);
  ASSERT_TRUE(c.RefMoveUp());
}

}  // namespace jk::test
