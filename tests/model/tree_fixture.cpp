#include "tests/model/tree_fixture.h"

#include <gtest/gtest.h>

namespace jk::test {

void BuildTree(TestControl& c) {
  ASSERT_TRUE(c.CreateList());
  ASSERT_TRUE(c.AddListItem(-1));
  ASSERT_TRUE(c.AddListItem(-1));
  ASSERT_TRUE(c.ref.SetRefPath("X=0"));
  c.ref.SetInt(10);
  ASSERT_TRUE(c.ref.SetRefPath("X=1"));
  c.ref.SetInt(11);
  ASSERT_TRUE(c.AddChild(-1));
  ASSERT_TRUE(c.AddChild(-1));
  // The children are members 2 and 3 (after the two items); give them their ids.
  ASSERT_TRUE(c.ref.SetRefPath("X=2"));
  c.ref.SetId(5);
  ASSERT_TRUE(c.ref.AddChild(-1));
  ASSERT_TRUE(c.ref.SetRefPath("5/X=0"));
  c.ref.SetId(7);
  c.ref.SetInt(70);
  ASSERT_TRUE(c.ref.SetRefPath("X=3"));
  c.ref.SetId(6);
  c.ref.SetInt(60);
  ASSERT_TRUE(c.ref.RefMoveUp());
}

}  // namespace jk::test
