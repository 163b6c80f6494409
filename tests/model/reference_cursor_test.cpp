// Positioning the reference through real trees, with the ownership rule checked by the library's
// live node count and the calls the control makes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/model/tree_fixture.h"

namespace jk::test {
namespace {

class ReferenceCursor : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    BuildTree(*control);
    treeNodes = LiveNodes();  // root, two items, three children
    jkrec_reset();
  }

  // Takes member ix out of the node at path, straight through the library, so that the control's
  // reference stays where it is.
  void RemoveFromTree(const char* path, std::int32_t ix) {
    const NodeRef found = core::ResolvePath(control->RootNode(), path);
    ASSERT_TRUE(found);
    EXPECT_TRUE(core::RemoveMember(found.Get(), core::AtIndex(ix)));
  }

  // Replacing the root frees the old tree unless something still holds a node of it.
  void ExpectTreeFreedByNewRoot() {
    control->SetInt(1);
    EXPECT_EQ(LiveNodes(), 1);
  }

  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }

  ControlOwner control;
  std::int32_t treeNodes = 0;
};

TEST_F(ReferenceCursor, TreeIsWhatTheFixtureSays) {
  EXPECT_EQ(treeNodes, 6);
  EXPECT_EQ(control->GetNItems(), 2);
  EXPECT_EQ(control->GetNChildren(), 2);
  const struct {
    const char* path;
    std::int32_t value;
    std::int32_t id;
  } kCases[] = {{"X=0", 10, 0}, {"X=1", 11, 0},     {"5/7", 70, 7},
                {"6", 60, 6},   {"5 / X=0", 70, 7}, {"0,X=1", 11, 0}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(control->ref.SetRefPath(c.path)) << c.path;
    EXPECT_EQ(control->ref.GetInt(), c.value) << c.path;
    EXPECT_EQ(control->ref.GetId(), c.id) << c.path;
  }
}

TEST_F(ReferenceCursor, SetRefPathRemovesSpacesAndPassesTheRoot) {
  ASSERT_TRUE(control->ref.SetRefPath(" 5 / 7 "));
  EXPECT_EQ(control->ref.RefPath(), "5/7");
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, OP_PATH_RESOLVE);
  EXPECT_EQ(Before<PathRecord>(calls[0]).handle, control->RootNode());
  EXPECT_STREQ(calls[0].path, "5/7");
  EXPECT_EQ(control->ref.RefNode(), After<PathRecord>(calls[0]).target);
  // A tab is not a space: it stays, and the library refuses the segment.
  EXPECT_FALSE(control->ref.SetRefPath("5/\t7"));
  EXPECT_EQ(control->ref.RefPath(), "5/7");
  EXPECT_EQ(control->GetErrorCode(), 22);
}

TEST_F(ReferenceCursor, FailingResolveLeavesTheReference) {
  ASSERT_TRUE(control->ref.SetRefPath("6"));
  NodeHandle before = control->ref.RefNode();
  EXPECT_FALSE(control->ref.SetRefPath("9"));
  EXPECT_EQ(control->ref.RefNode(), before);
  EXPECT_EQ(control->ref.RefPath(), "6");
  EXPECT_EQ(control->GetErrorCode(), 3);  // no such node
  EXPECT_EQ(control->ref.GetInt(), 60);
}

TEST_F(ReferenceCursor, PathToTheRootKeepsNoExtraReference) {
  for (const char* path : {"", "/", "//"}) {
    ASSERT_TRUE(control->ref.SetRefPath(path)) << path;
    EXPECT_EQ(control->ref.RefNode(), control->RootNode()) << path;
  }
  // The resolve handed out a reference to the root, which was given back at once.
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[1].argument, control->RootNode());
  ExpectTreeFreedByNewRoot();
}

TEST_F(ReferenceCursor, ResolvingTheCurrentPathAgainKeepsTheNode) {
  ASSERT_TRUE(control->ref.SetRefPath("5/7"));
  NodeHandle node = control->ref.RefNode();
  RemoveFromTree("5", 0);  // the tree lets go of 7
  EXPECT_FALSE(control->ref.SetRefPath("5/7"));
  EXPECT_EQ(control->ref.RefNode(), node);  // only the reference keeps it alive now
  EXPECT_EQ(control->ref.GetInt(), 70);
  ExpectTreeFreedByNewRoot();
}

TEST_F(ReferenceCursor, ResolvingTheSamePathTwiceHoldsOneReference) {
  ASSERT_TRUE(control->ref.SetRefPath("6"));
  ASSERT_TRUE(control->ref.SetRefPath("6"));
  RemoveFromTree("", 3);  // member 3 of the root is child 6
  EXPECT_EQ(control->ref.GetInt(), 60);
  ExpectTreeFreedByNewRoot();
}

TEST_F(ReferenceCursor, MoveUpFromOneSegmentNeedsNoLibraryCall) {
  for (const char* path : {"6", "/6"}) {
    ASSERT_TRUE(control->ref.SetRefPath(path));
    NodeHandle child = control->ref.RefNode();
    jkrec_reset();
    ASSERT_TRUE(control->ref.RefMoveUp());
    EXPECT_EQ(control->ref.RefNode(), control->RootNode());
    EXPECT_EQ(control->ref.RefPath(), "");
    std::vector<JkRecordedCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 1u) << path;
    EXPECT_EQ(calls[0].opcode, OP_NODE_RELEASE);
    EXPECT_EQ(calls[0].argument, child);
  }
  ExpectTreeFreedByNewRoot();
}

TEST_F(ReferenceCursor, MovesResolveTheComputedPaths) {
  ASSERT_TRUE(control->ref.RefMoveDown("5"));
  EXPECT_EQ(control->ref.RefPath(), "5");
  ASSERT_TRUE(control->ref.RefMoveDown("7"));
  EXPECT_EQ(control->ref.RefPath(), "5/7");
  EXPECT_EQ(control->ref.GetInt(), 70);
  ASSERT_TRUE(control->ref.RefMoveUp());
  EXPECT_EQ(control->ref.RefPath(), "5");
  EXPECT_EQ(control->ref.GetId(), 5);

  ASSERT_TRUE(control->ref.SetRefPath("X=0"));
  ASSERT_TRUE(control->ref.RefMoveNext());
  EXPECT_EQ(control->ref.RefPath(), "X=1");
  EXPECT_EQ(control->ref.GetInt(), 11);
  ASSERT_TRUE(control->ref.RefMoveNext());  // members run on from the items into the children
  EXPECT_EQ(control->ref.GetId(), 5);
  ASSERT_TRUE(control->ref.RefMoveNext());
  EXPECT_EQ(control->ref.GetId(), 6);
  EXPECT_FALSE(control->ref.RefMoveNext());  // past the last member: no such node
  EXPECT_EQ(control->GetErrorCode(), 3);
  EXPECT_EQ(control->ref.RefPath(), "X=3");
  ASSERT_TRUE(control->ref.RefMovePrevious());
  EXPECT_EQ(control->ref.RefPath(), "X=2");

  ASSERT_TRUE(control->ref.SetRefPath("6"));
  EXPECT_FALSE(control->ref.RefMoveNext());  // "6,X=1": there is no second member with id 6
  EXPECT_EQ(control->ref.RefPath(), "6");
  std::vector<JkRecordedCall> calls = RecordedCalls();
  auto resolve = std::find_if(calls.rbegin(), calls.rend(),
                              [](const JkRecordedCall& c) { return c.opcode == OP_PATH_RESOLVE; });
  ASSERT_NE(resolve, calls.rend());
  EXPECT_STREQ(resolve->path, "6,X=1");
  ExpectTreeFreedByNewRoot();
}

TEST_F(ReferenceCursor, MovePreviousRefusesBelowTheFirstIndex) {
  for (const char* path : {"6", "X=0"}) {
    ASSERT_TRUE(control->ref.SetRefPath(path));
    NodeHandle node = control->ref.RefNode();
    jkrec_reset();
    EXPECT_FALSE(control->ref.RefMovePrevious()) << path;
    EXPECT_EQ(control->GetErrorCode(), 22);
    EXPECT_STREQ(control->ErrorText(), "Start index reached");
    EXPECT_EQ(control->ref.RefNode(), node);
    EXPECT_TRUE(RecordedCalls().empty());
  }
}

TEST_F(ReferenceCursor, MovesAtTheRootDoNothing) {
  EXPECT_TRUE(control->ref.RefMoveUp());
  EXPECT_TRUE(control->ref.RefMoveNext());
  EXPECT_TRUE(control->ref.RefMovePrevious());
  EXPECT_EQ(control->ref.RefNode(), control->RootNode());
  EXPECT_TRUE(RecordedCalls().empty());
}

TEST_F(ReferenceCursor, ReplacingTheRootBelowReleasesReferenceThenRoot) {
  ASSERT_TRUE(control->ref.SetRefPath("5/7"));
  NodeHandle child = control->ref.RefNode();
  NodeHandle oldRoot = control->RootNode();
  jkrec_reset();
  control->SetInt(3);
  ASSERT_NO_FATAL_FAILURE(ExpectRootReplacedBelowReference(child, oldRoot));
  EXPECT_EQ(LiveNodes(), 1);
  EXPECT_EQ(control->ref.RefNode(), control->RootNode());
}

TEST_F(ReferenceCursor, RemovingTheMemberAtTheReferenceKeepsIt) {
  ASSERT_TRUE(control->ref.SetRefPath("X=1"));
  ASSERT_TRUE(control->RemoveMember(1));
  EXPECT_EQ(control->ref.RefPath(), "X=1");
  EXPECT_EQ(control->ref.GetInt(), 11);
  EXPECT_EQ(LiveNodes(), treeNodes);  // removed from the list, held by the reference
  control.Destroy();
  EXPECT_EQ(LiveNodes(), 0);
}

TEST_F(ReferenceCursor, NavigationNeverMarksModified) {
  control->SetModifiedFlag(FALSE);
  control->ref.SetRefPath("5");
  control->ref.RefMoveDown("7");
  control->ref.RefMoveUp();
  control->ref.RefMoveNext();
  control->ref.RefMovePrevious();
  control->ref.SetRefPath("nonsense");
  EXPECT_FALSE(control->IsModified());
}

}  // namespace
}  // namespace jk::test
