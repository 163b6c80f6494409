// Values at the reference, read and assigned in place.
#include <gtest/gtest.h>

#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/model/tree_fixture.h"

namespace jk::test {
namespace {

// GoogleTest builds a new fixture object for each test, so the control starts without a root, and
// no reference, error or modified flag carries over from another test.
class ReferenceScalars : public RecordingTest {
 protected:
  // Destroys the control before the base class's teardown runs. Left to its own destructor, the
  // member would go only after TearDown had returned.
  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }
  ControlOwner control;
};

// With the root as the reference, SetRefInt writes into the existing node: the handle and the id 4
// stay, and GetInt sees 99 through the root. SetInt creates a new node, so handles saved before it
// no longer name the root.
TEST_F(ReferenceScalars, AssignmentAtTheRootChangesItInPlace) {
  control->SetInt(1);
  control->SetId(4);
  NodeHandle root = control->RootNode();
  control->SetRefInt(99);
  EXPECT_EQ(control->RootNode(), root);
  EXPECT_EQ(control->RefNode(), root);
  EXPECT_EQ(control->GetInt(), 99);
  EXPECT_EQ(control->GetRefId(), 4);
  // Int instead replaces the root by a new node.
  control->SetInt(5);
  EXPECT_NE(control->RootNode(), root);
}

// The assign record carries an id as well as a value, so the setter first asks the node for its id
// and hands it back. Without that first call the assignment could not keep the id 7.
TEST_F(ReferenceScalars, AssignmentPassesBackTheReportedId) {
  BuildTree(*control);
  ASSERT_TRUE(control->SetRefPath("5/7"));
  control->SetModifiedFlag(FALSE);
  // Drops the calls made by building the tree and setting the path, so that indexes 0 and 1 below
  // belong to SetRefDouble alone.
  jkrec_reset();
  control->SetRefDouble(2.5);
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
  EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, control->RefNode());
  EXPECT_EQ(calls[1].opcode, OP_NODE_ASSIGN);
  NodeRecord assign = Before<NodeRecord>(calls[1]);
  EXPECT_EQ(assign.handle, control->RefNode());
  EXPECT_EQ(assign.id, After<NodeRecord>(calls[0]).id);
  EXPECT_EQ(assign.id, 7);
  EXPECT_EQ(assign.type, NT_REAL);
  EXPECT_EQ(assign.size, 8);
  EXPECT_EQ(assign.count, 1);
  EXPECT_TRUE(control->IsModified());
  EXPECT_DOUBLE_EQ(control->GetRefDouble(), 2.5);
  EXPECT_EQ(control->GetRefType(), NT_REAL);
}

// All cases run on one node, which changes type and size in place from case to case. Text counts
// its terminator: "abc" takes 4 bytes and "" takes 1, while null text gives size 0 and no data
// pointer.
TEST_F(ReferenceScalars, EachSetterAssignsItsTypeAndSize) {
  control->SetInt(0);
  const struct {
    const char* what;
    void (*set)(TestControl&);
    std::int32_t type;
    std::int32_t size;
  } kCases[] = {
      {"RefInt", [](TestControl& c) { c.SetRefInt(-7); }, NT_INT, 4},
      {"RefInt64", [](TestControl& c) { c.SetRefInt64(1ll << 40); }, NT_INT, 8},
      {"RefDouble", [](TestControl& c) { c.SetRefDouble(0.1); }, NT_REAL, 8},
      {"RefString abc", [](TestControl& c) { c.SetRefString("abc"); }, NT_STRING, 4},
      {"RefString empty", [](TestControl& c) { c.SetRefString(""); }, NT_STRING, 1},
      {"RefString null", [](TestControl& c) { c.SetRefString(nullptr); }, NT_STRING, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    jkrec_reset();
    c.set(*control);
    // The calls are copied here, before the getters below add their own to the log.
    std::vector<JkRecordedCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    NodeRecord assign = Before<NodeRecord>(calls[1]);
    EXPECT_EQ(assign.type, c.type);
    EXPECT_EQ(assign.size, c.size);
    EXPECT_EQ(assign.count, 1);
    EXPECT_EQ(assign.data == nullptr, c.size == 0);
    EXPECT_EQ(calls[1].result, 1);
    EXPECT_EQ(control->GetRefType(), c.type);
    EXPECT_EQ(control->GetRefSize(), c.size);
  }
  // The last case assigned null text, which reads back as an empty string.
  EXPECT_EQ(TakeBstr(control->GetRefString()), L"");
  control->SetRefString("abc");
  EXPECT_EQ(TakeBstr(control->GetRefString()), L"abc");
  control->SetRefInt64(1ll << 40);
  EXPECT_EQ(control->GetRefInt64(), 1ll << 40);
  // 1 << 40 is 1099511627776, far above the 4-byte maximum of 2147483647.
  EXPECT_EQ(control->GetRefInt(), 0);  // does not fit 4 bytes: refused
  EXPECT_EQ(control->GetErrorCode(), 34);
}

// SetRefId changes the node's id but not the id the control keeps for itself, and GetId answers
// from the latter. The two therefore differ even when the reference is the root.
TEST_F(ReferenceScalars, RefIdDiffersFromIdAtTheRoot) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  control->SetRefId(9);
  EXPECT_EQ(control->GetRefId(), 9);
  EXPECT_EQ(control->GetId(), 0);
  EXPECT_TRUE(control->IsModified());
}

TEST_F(ReferenceScalars, WithoutAReferenceNode) {
  EXPECT_EQ(control->GetRefInt(), 0);
  EXPECT_EQ(control->GetRefInt64(), 0);
  EXPECT_EQ(control->GetRefDouble(), 0.0);
  EXPECT_EQ(TakeBstr(control->GetRefString()), L"");
  EXPECT_EQ(control->GetRefId(), 0);
  EXPECT_EQ(control->GetRefType(), 0);
  EXPECT_EQ(control->GetRefSize(), 0);
  EXPECT_EQ(control->GetRefNItems(), 0);
  EXPECT_EQ(control->GetRefNChildren(), 0);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_EQ(control->GetErrorCode(), 0);

  // RefId only marks the control modified.
  control->SetRefId(3);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(control->IsModified());

  // A value setter still asks, with a null handle, and records the library's refusal.
  control->SetModifiedFlag(FALSE);
  control->SetRefInt(5);
  // No reset is needed, since nothing has been recorded up to this setter. With no node there is
  // no id to ask for, so the assignment comes first, without an info call.
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_ASSIGN);
  EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, 0u);
  EXPECT_EQ(calls[1].opcode, OP_LAST_ERROR);
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_FALSE(control->IsModified());
}

// If the id cannot be read, the setter fetches the error and gives up before assigning, so the
// value 1 and the cleared modified flag both stay.
TEST_F(ReferenceScalars, FailingIdQueryStopsTheAssignment) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  jkrec_reset();
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  control->SetRefInt(2);
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_INFO, OP_LAST_ERROR}));
  EXPECT_EQ(control->GetErrorCode(), 12);
  EXPECT_STREQ(control->ErrorText(), "jksd7: injected");
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetInt(), 1);
}

// Here the id query succeeds and the assignment itself fails. The modified flag is set only by an
// assignment that succeeded.
TEST_F(ReferenceScalars, FailingAssignmentIsRecorded) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  jkrec_fail(OP_NODE_ASSIGN, 1, 34, "jksd7: refused");
  control->SetRefString("x");
  EXPECT_EQ(control->GetErrorCode(), 34);
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetInt(), 1);
}

// "abc" is no number and gives 22; "1e40" is one, but exceeds the 8-byte integer range and gives
// 34. Each new failure replaces the error recorded before it.
TEST_F(ReferenceScalars, FailingReadsRecordTheLibrarysError) {
  control->SetString("abc");
  EXPECT_EQ(control->GetRefInt(), 0);
  EXPECT_EQ(control->GetErrorCode(), 22);
  control->SetString("1e40");
  EXPECT_EQ(control->GetRefInt64(), 0);
  EXPECT_EQ(control->GetErrorCode(), 34);
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  EXPECT_EQ(control->GetRefNChildren(), 0);
  EXPECT_EQ(control->GetErrorCode(), 12);
}

}  // namespace
}  // namespace jk::test
