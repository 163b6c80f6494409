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

TEST_F(ReferenceScalars, AssignmentAtTheRootChangesItInPlace) {
  control->SetInt(1);
  control->SetId(4);
  NodeHandle root = control->RootNode();
  control->ref.SetInt(99);
  EXPECT_EQ(control->RootNode(), root);
  EXPECT_EQ(control->ref.RefNode(), root);
  EXPECT_EQ(control->GetInt(), 99);
  EXPECT_EQ(control->ref.GetId(), 4);
  // Int instead replaces the root by a new node.
  control->SetInt(5);
  EXPECT_NE(control->RootNode(), root);
}

TEST_F(ReferenceScalars, AssignmentPassesBackTheReportedId) {
  BuildTree(*control);
  ASSERT_TRUE(control->ref.SetRefPath("5/7"));
  control->SetModifiedFlag(FALSE);
  jkrec_reset();
  control->ref.SetDouble(2.5);
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
  EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, control->ref.RefNode());
  EXPECT_EQ(calls[1].opcode, OP_NODE_ASSIGN);
  NodeRecord assign = Before<NodeRecord>(calls[1]);
  EXPECT_EQ(assign.handle, control->ref.RefNode());
  EXPECT_EQ(assign.id, After<NodeRecord>(calls[0]).id);
  EXPECT_EQ(assign.id, 7);
  EXPECT_EQ(assign.type, NT_REAL);
  EXPECT_EQ(assign.size, 8);
  EXPECT_EQ(assign.count, 1);
  EXPECT_TRUE(control->IsModified());
  EXPECT_DOUBLE_EQ(control->ref.GetDouble(), 2.5);
  EXPECT_EQ(control->ref.GetType(), NT_REAL);
}

TEST_F(ReferenceScalars, EachSetterAssignsItsTypeAndSize) {
  control->SetInt(0);
  const struct {
    const char* what;
    void (*set)(TestControl&);
    std::int32_t type;
    std::int32_t size;
  } kCases[] = {
      {"RefInt", [](TestControl& c) { c.ref.SetInt(-7); }, NT_INT, 4},
      {"RefInt64", [](TestControl& c) { c.ref.SetInt64(1ll << 40); }, NT_INT, 8},
      {"RefDouble", [](TestControl& c) { c.ref.SetDouble(0.1); }, NT_REAL, 8},
      {"RefString abc", [](TestControl& c) { c.ref.SetString("abc"); }, NT_STRING, 4},
      {"RefString empty", [](TestControl& c) { c.ref.SetString(""); }, NT_STRING, 1},
      {"RefString null", [](TestControl& c) { c.ref.SetString(nullptr); }, NT_STRING, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    jkrec_reset();
    c.set(*control);
    std::vector<JkRecordedCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    NodeRecord assign = Before<NodeRecord>(calls[1]);
    EXPECT_EQ(assign.type, c.type);
    EXPECT_EQ(assign.size, c.size);
    EXPECT_EQ(assign.count, 1);
    EXPECT_EQ(assign.data == nullptr, c.size == 0);
    EXPECT_EQ(calls[1].result, 1);
    EXPECT_EQ(control->ref.GetType(), c.type);
    EXPECT_EQ(control->ref.GetSize(), c.size);
  }
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"");
  control->ref.SetString("abc");
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"abc");
  control->ref.SetInt64(1ll << 40);
  EXPECT_EQ(control->ref.GetInt64(), 1ll << 40);
  EXPECT_EQ(control->ref.GetInt(), 0);  // does not fit 4 bytes: refused
  EXPECT_EQ(control->GetErrorCode(), 34);
}

TEST_F(ReferenceScalars, RefIdDiffersFromIdAtTheRoot) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  control->ref.SetId(9);
  EXPECT_EQ(control->ref.GetId(), 9);
  EXPECT_EQ(control->GetId(), 0);
  EXPECT_TRUE(control->IsModified());
}

TEST_F(ReferenceScalars, WithoutAReferenceNode) {
  EXPECT_EQ(control->ref.GetInt(), 0);
  EXPECT_EQ(control->ref.GetInt64(), 0);
  EXPECT_EQ(control->ref.GetDouble(), 0.0);
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"");
  EXPECT_EQ(control->ref.GetId(), 0);
  EXPECT_EQ(control->ref.GetType(), 0);
  EXPECT_EQ(control->ref.GetSize(), 0);
  EXPECT_EQ(control->ref.GetNItems(), 0);
  EXPECT_EQ(control->ref.GetNChildren(), 0);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_EQ(control->GetErrorCode(), 0);

  // RefId only marks the control modified.
  control->ref.SetId(3);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(control->IsModified());

  // A value setter still asks, with a null handle, and records the library's refusal.
  control->SetModifiedFlag(FALSE);
  control->ref.SetInt(5);
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_ASSIGN);
  EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, 0u);
  EXPECT_EQ(calls[1].opcode, OP_LAST_ERROR);
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_FALSE(control->IsModified());
}

TEST_F(ReferenceScalars, FailingIdQueryStopsTheAssignment) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  jkrec_reset();
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  control->ref.SetInt(2);
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_INFO, OP_LAST_ERROR}));
  EXPECT_EQ(control->GetErrorCode(), 12);
  EXPECT_STREQ(control->ErrorText(), "jksd7: injected");
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetInt(), 1);
}

TEST_F(ReferenceScalars, FailingAssignmentIsRecorded) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  jkrec_fail(OP_NODE_ASSIGN, 1, 34, "jksd7: refused");
  control->ref.SetString("x");
  EXPECT_EQ(control->GetErrorCode(), 34);
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetInt(), 1);
}

TEST_F(ReferenceScalars, FailingReadsRecordTheLibrarysError) {
  control->SetString("abc");
  EXPECT_EQ(control->ref.GetInt(), 0);
  EXPECT_EQ(control->GetErrorCode(), 22);
  control->SetString("1e40");
  EXPECT_EQ(control->ref.GetInt64(), 0);
  EXPECT_EQ(control->GetErrorCode(), 34);
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  EXPECT_EQ(control->ref.GetNChildren(), 0);
  EXPECT_EQ(control->GetErrorCode(), 12);
}

}  // namespace
}  // namespace jk::test
