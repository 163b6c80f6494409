// Date and RefDate through the core library.
#include <gtest/gtest.h>

#include "base/packed_time.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

class DateMembers : public RecordingTest {
 protected:
  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }
  ControlOwner control;
};

TEST_F(DateMembers, PutCreatesAPackedTimeRootAndGetReadsItBack) {
  control->SetDate(41026.5);
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].opcode, OP_NODE_CREATE);
  NodeRecord create = Before<NodeRecord>(calls[0]);
  EXPECT_EQ(create.type, NT_TIME);
  EXPECT_EQ(create.size, 8);
  EXPECT_EQ(create.count, 1);
  EXPECT_EQ(control->GetType(), NT_TIME);
  for (double date : {41026.5, 0.0, -1.25, 36526.75, 2958465.0, -657434.0}) {
    control->SetDate(date);
    EXPECT_DOUBLE_EQ(control->GetDate(), date) << date;
  }
  control->SetDate(-0.5);  // no date and no time
  EXPECT_DOUBLE_EQ(control->GetDate(), 0.0);
}

TEST_F(DateMembers, GetAsksForATimeOfTheNodesOwnSizeAndCount) {
  control->SetInt(3);
  jkrec_reset();
  control->GetDate();
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
  EXPECT_EQ(calls[1].opcode, OP_NODE_READ);
  NodeRecord read = Before<NodeRecord>(calls[1]);
  EXPECT_EQ(read.type, NT_TIME);
  EXPECT_EQ(read.size, 4);
  EXPECT_EQ(read.count, 1);
  EXPECT_EQ(read.capacity, 8);
}

TEST_F(DateMembers, RefDateTurnsTheNodeIntoATimeKeepingItsId) {
  control->CreateList();
  control->AddChild(-1);
  control->ref.SetRefPath("X=0");
  control->ref.SetId(9);
  control->ref.SetInt(5);
  NodeHandle node = control->ref.RefNode();
  control->SetModifiedFlag(FALSE);
  control->ref.SetDate(36526.0);
  EXPECT_EQ(control->ref.RefNode(), node);
  EXPECT_EQ(control->ref.GetType(), NT_TIME);
  EXPECT_EQ(control->ref.GetId(), 9);
  EXPECT_DOUBLE_EQ(control->ref.GetDate(), 36526.0);
  EXPECT_TRUE(control->IsModified());
}

TEST_F(DateMembers, WithoutANodeNothingIsRead) {
  EXPECT_EQ(control->GetDate(), 0.0);
  EXPECT_EQ(control->ref.GetDate(), 0.0);
  EXPECT_TRUE(RecordedCalls().empty());
  // The assignment still goes out, with a null handle, and its refusal is recorded.
  control->ref.SetDate(1.0);
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_FALSE(control->IsModified());
}

TEST_F(DateMembers, FailuresAreRecorded) {
  control->SetString("not a date");
  EXPECT_EQ(control->GetDate(), 0.0);
  EXPECT_NE(control->GetErrorCode(), 0);
  jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: injected");
  NodeHandle root = control->RootNode();
  control->SetDate(1.0);
  EXPECT_EQ(control->RootNode(), root);
  EXPECT_EQ(control->GetErrorCode(), 12);
  jkrec_fail(OP_NODE_INFO, 1, 34, "jksd7: info refused");
  EXPECT_EQ(control->GetDate(), 0.0);
  EXPECT_EQ(control->GetErrorCode(), 34);
}

}  // namespace
}  // namespace jk::test
