// Making lists, adding and removing children and list items, at the root and at the reference.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/model/tree_fixture.h"

namespace jk::test {
namespace {

class ChildrenItems : public RecordingTest {
 protected:
  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }
  ControlOwner control;
};

TEST_F(ChildrenItems, PositionArgumentsMapToModeAndIndex) {
  // Enough members that every row below finds its position: the root is a list, so the removals
  // take list items.
  ASSERT_TRUE(control->CreateList());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(control->AddListItem(-1));
  ASSERT_TRUE(control->AddChild(-1));
  const struct {
    const char* what;
    bool atRef;  // the handler served by the reference, else by the root
    BOOL (NodePlace::*method)(std::int32_t);
    std::int32_t ix;
    std::uint32_t opcode;
    std::int32_t mode;
    std::int32_t index;
  } kCases[] = {
      {"AddChild(-1)", false, &NodePlace::AddChild, -1, OP_CHILD_INSERT, POS_APPEND, 0},
      {"AddChild(0)", false, &NodePlace::AddChild, 0, OP_CHILD_INSERT, POS_INDEX, 0},
      {"AddListItem(-5)", false, &NodePlace::AddListItem, -5, OP_ITEM_INSERT, POS_APPEND, 0},
      {"AddListItem(1)", false, &NodePlace::AddListItem, 1, OP_ITEM_INSERT, POS_INDEX, 1},
      {"RefAddChild(2)", true, &NodePlace::AddChild, 2, OP_CHILD_INSERT, POS_INDEX, 2},
      {"RefAddListItem(-1)", true, &NodePlace::AddListItem, -1, OP_ITEM_INSERT, POS_APPEND, 0},
      {"RemoveChild(-1)", false, &NodePlace::RemoveMember, -1, OP_ITEM_REMOVE, POS_LAST, 0},
      {"RemoveListItem(-1)", false, &NodePlace::RemoveMember, -1, OP_ITEM_REMOVE, POS_LAST, 0},
      {"RemoveChild(1)", false, &NodePlace::RemoveMember, 1, OP_ITEM_REMOVE, POS_INDEX, 1},
      {"RemoveListItem(1)", false, &NodePlace::RemoveMember, 1, OP_ITEM_REMOVE, POS_INDEX, 1},
      {"RefRemoveChild(0)", true, &NodePlace::RemoveMember, 0, OP_ITEM_REMOVE, POS_INDEX, 0},
      {"RefRemoveListItem(-1)", true, &NodePlace::RemoveMember, -1, OP_ITEM_REMOVE, POS_LAST, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    jkrec_reset();
    NodePlace& place = c.atRef ? static_cast<NodePlace&>(control->ref) : *control;
    EXPECT_TRUE((place.*c.method)(c.ix));
    std::vector<JkRecordedCall> calls = RecordedCalls();
    auto insert = std::find_if(calls.begin(), calls.end(),
                               [&](const JkRecordedCall& k) { return k.opcode == c.opcode; });
    ASSERT_NE(insert, calls.end());
    PositionRecord r = Before<PositionRecord>(*insert);
    EXPECT_EQ(r.handle, control->RootNode());
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.zero, 0);
    EXPECT_EQ(r.index, c.index);
  }
}

TEST_F(ChildrenItems, NewMemberIsEmptyWithIdZeroAndIsNotHeld) {
  control->SetInt(1);
  control->SetId(8);
  std::int32_t before = LiveNodes();
  jkrec_reset();
  ASSERT_TRUE(control->AddChild(-1));
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_CREATE);
  NodeRecord create = Before<NodeRecord>(calls[0]);
  EXPECT_EQ(create.type, NT_EMPTY);
  EXPECT_EQ(create.id, 0);
  EXPECT_EQ(create.size, 0);
  EXPECT_EQ(create.count, 0);
  EXPECT_EQ(create.data, nullptr);
  NodeHandle child = After<NodeRecord>(calls[0]).handle;
  EXPECT_EQ(calls[1].opcode, OP_CHILD_INSERT);
  EXPECT_EQ(Before<PositionRecord>(calls[1]).item, child);
  EXPECT_EQ(calls[2].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[2].argument, child);
  EXPECT_EQ(LiveNodes(), before + 1);  // alive in its parent only
  EXPECT_EQ(control->GetNChildren(), 1);
  ASSERT_TRUE(control->ref.SetRefPath("0"));
  EXPECT_EQ(control->ref.GetType(), NT_EMPTY);
  ASSERT_TRUE(control->RemoveMember(0));
  EXPECT_EQ(LiveNodes(), before + 1);  // the reference still holds it
  ASSERT_TRUE(control->ref.RefMoveUp());
  EXPECT_EQ(LiveNodes(), before);
}

TEST_F(ChildrenItems, FailedInsertionReleasesTheNewNodeAndRecordsTheInsertionsError) {
  control->SetInt(1);  // not a list
  std::int32_t before = LiveNodes();
  jkrec_reset();
  EXPECT_FALSE(control->AddListItem(-1));
  EXPECT_EQ(RecordedOpcodes(),
            (std::vector<std::uint32_t>{OP_NODE_CREATE, OP_ITEM_INSERT, OP_NODE_RELEASE, OP_LAST_ERROR}));
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_STREQ(control->ErrorText(), "jksd7: the node is not a list");
  EXPECT_EQ(LiveNodes(), before);
}

TEST_F(ChildrenItems, FailedCreateInsertsNothing) {
  control->SetInt(1);
  jkrec_reset();
  jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: injected");
  EXPECT_FALSE(control->AddChild(0));
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_CREATE, OP_LAST_ERROR}));
  EXPECT_EQ(control->GetErrorCode(), 12);
}

TEST_F(ChildrenItems, NullTargetsAreLeftToTheLibrary) {
  EXPECT_FALSE(control->AddChild(-1));
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_FALSE(control->ref.RemoveMember(0));
  EXPECT_EQ(control->GetErrorCode(), 22);
}

TEST_F(ChildrenItems, RemovalsOutOfRange) {
  ASSERT_TRUE(control->CreateList());
  EXPECT_FALSE(control->RemoveMember(0));
  EXPECT_EQ(control->GetErrorCode(), 34);
  EXPECT_FALSE(control->RemoveMember(-1));
  EXPECT_EQ(control->GetErrorCode(), 34);
}

TEST_F(ChildrenItems, CreateListReplacesTheRoot) {
  BuildTree(*control);
  control->SetId(3);
  ASSERT_TRUE(control->ref.SetRefPath("5/7"));
  control->SetModifiedFlag(FALSE);
  ASSERT_TRUE(control->CreateList());
  EXPECT_EQ(LiveNodes(), 1);  // the old tree is gone, the reference's own handle with it
  EXPECT_EQ(control->ref.RefNode(), control->RootNode());
  EXPECT_EQ(control->ref.RefPath(), "");
  EXPECT_EQ(control->ref.GetId(), 3);
  EXPECT_EQ(control->GetType(), NT_LIST);
  EXPECT_EQ(control->GetNItems(), 0);
  EXPECT_TRUE(control->IsModified());
}

TEST_F(ChildrenItems, RefCreateListTurnsTheNodeIntoAListInPlace) {
  control->SetInt(1);
  control->SetId(6);
  NodeHandle root = control->RootNode();
  control->SetModifiedFlag(FALSE);
  ASSERT_TRUE(control->ref.CreateList());
  EXPECT_EQ(control->RootNode(), root);
  EXPECT_EQ(control->GetType(), NT_LIST);
  EXPECT_EQ(control->ref.GetId(), 6);
  EXPECT_TRUE(control->IsModified());
  ASSERT_TRUE(control->ref.AddListItem(-1));
  EXPECT_EQ(control->ref.GetNItems(), 1);
}

TEST_F(ChildrenItems, AddingAndRemovingNeverMarkModified) {
  ASSERT_TRUE(control->CreateList());
  control->SetModifiedFlag(FALSE);
  control->AddChild(-1);
  control->AddListItem(-1);
  control->RemoveMember(-1);
  control->RemoveMember(-1);
  control->ref.AddChild(0);
  control->ref.RemoveMember(0);
  EXPECT_FALSE(control->IsModified());
}

}  // namespace
}  // namespace jk::test
