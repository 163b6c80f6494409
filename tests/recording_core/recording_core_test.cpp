// The recording build in front of the real library, reached through the control's own gate.
#include "tests/recording_core/recording_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/call_core.h"
#include "tests/recording_core/recorded_calls.h"

namespace jk {
namespace {

extern "C" __declspec(dllimport) std::int32_t jk_live_count(std::int32_t what);

using test::After;
using test::Before;
using test::RecordedCalls;

NodeHandle CreateInt(std::int32_t value, std::int32_t id) {
  NodeRecord rec{};
  rec.id = id;
  rec.type = NT_INT;
  rec.size = 4;
  rec.count = 1;
  rec.data = &value;
  return CallCore(0, OP_NODE_CREATE, &rec) ? rec.handle : 0;
}

class RecordingCore : public ::testing::Test {
 protected:
  void SetUp() override {
    NodeRecord warmUp{};
    CallCore(0, OP_NODE_INFO, &warmUp);  // the first call loads the library and announces the version
    jkrec_reset();
  }
  void TearDown() override { EXPECT_EQ(jk_live_count(0), 0); }
};

TEST_F(RecordingCore, LogsRecordsBeforeAndAfter) {
  NodeHandle h = CreateInt(7, 3);
  ASSERT_NE(h, 0u);
  CallCoreWithHandle(OP_NODE_RELEASE, h);

  std::vector<JkRecordedCall> log = RecordedCalls();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].opcode, OP_NODE_CREATE);
  EXPECT_EQ(log[0].result, 1);
  NodeRecord before = Before<NodeRecord>(log[0]);
  EXPECT_EQ(before.handle, 0u);
  EXPECT_EQ(before.id, 3);
  EXPECT_EQ(before.type, NT_INT);
  EXPECT_EQ(before.size, 4);
  EXPECT_EQ(before.count, 1);
  EXPECT_EQ(After<NodeRecord>(log[0]).handle, h);
  EXPECT_EQ(log[1].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(log[1].argument, h);
}

TEST_F(RecordingCore, InjectedFaultFailsTheNthCallOnly) {
  NodeHandle h = CreateInt(1, 0);
  jkrec_fail(OP_NODE_INFO, 2, 34, "jksd7: injected");
  NodeRecord info{};
  info.handle = h;
  EXPECT_NE(CallCore(0, OP_NODE_INFO, &info), 0);
  EXPECT_EQ(CallCore(0, OP_NODE_INFO, &info), 0);
  EXPECT_NE(CallCore(0, OP_NODE_INFO, &info), 0);

  char text[64] = {};
  ErrorRecord err{};
  err.text = text;
  err.textCapacity = sizeof text;
  CallCore(0, OP_LAST_ERROR, &err);
  EXPECT_EQ(err.code, 34);
  EXPECT_STREQ(text, "jksd7: injected");

  std::vector<JkRecordedCall> log = RecordedCalls();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[2].opcode, OP_NODE_INFO);
  EXPECT_EQ(log[2].result, 0);
  CallCoreWithHandle(OP_NODE_RELEASE, h);
}

TEST_F(RecordingCore, ResetForgetsLogAndFaults) {
  jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: never");
  NodeRecord warm{};
  CallCore(0, OP_NODE_INFO, &warm);
  jkrec_reset();
  EXPECT_EQ(jkrec_call_count(), 0);
  NodeHandle h = CreateInt(5, 0);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(jk_live_count(0), 1);
  CallCoreWithHandle(OP_NODE_RELEASE, h);
  JkRecordedCall missing;
  EXPECT_EQ(jkrec_get_call(99, &missing), 0);
}

TEST_F(RecordingCore, KeepsThePathText) {
  NodeHandle h = CreateInt(5, 0);
  PathRecord rec{};
  rec.handle = h;
  rec.path = "";
  ASSERT_NE(CallCore(0, OP_PATH_RESOLVE, &rec), 0);
  EXPECT_EQ(rec.target, h);
  CallCoreWithHandle(OP_NODE_RELEASE, rec.target);
  rec.path = "0x10/X=2";
  EXPECT_EQ(CallCore(0, OP_PATH_RESOLVE, &rec), 0);
  std::vector<JkRecordedCall> log = RecordedCalls();
  EXPECT_STREQ(log.back().path, "0x10/X=2");
  CallCoreWithHandle(OP_NODE_RELEASE, h);
}

}  // namespace
}  // namespace jk
