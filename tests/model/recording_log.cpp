#include "tests/model/recording_log.h"

#include "core/call_core.h"

namespace jk::test {

std::vector<JkRecordedCall> RecordedCalls() {
  std::vector<JkRecordedCall> calls(static_cast<std::size_t>(jkrec_call_count()));
  for (std::size_t i = 0; i < calls.size(); ++i) jkrec_get_call(static_cast<std::int32_t>(i), &calls[i]);
  return calls;
}

std::vector<std::uint32_t> RecordedOpcodes() {
  std::vector<std::uint32_t> opcodes;
  for (const JkRecordedCall& c : RecordedCalls()) opcodes.push_back(c.opcode);
  return opcodes;
}

NodeHandle CreateNode(std::int32_t type, std::int32_t size, std::int32_t count, const void* data) {
  NodeRecord r{};
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = const_cast<void*>(data);
  EXPECT_NE(CallCore(0, OP_NODE_CREATE, &r), 0);
  return r.handle;
}

void ExpectRootReplacedBelowReference(NodeHandle reference, NodeHandle oldRoot) {
  const std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_CREATE);
  EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[1].argument, reference);
  EXPECT_EQ(calls[2].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[2].argument, oldRoot);
}

NodeHandle CreateIntNode(std::int32_t value, std::int32_t id) {
  NodeRecord r{};
  r.id = id;
  r.type = NT_INT;
  r.size = sizeof value;
  r.count = 1;
  r.data = &value;
  EXPECT_NE(CallCore(0, OP_NODE_CREATE, &r), 0);
  return r.handle;
}

void ReleaseNode(NodeHandle node) {
  CallCoreWithHandle(OP_NODE_RELEASE, node);
}

void AppendItem(NodeHandle list, NodeHandle item) {
  PositionRecord r{};
  r.handle = list;
  r.mode = POS_APPEND;
  r.item = item;
  EXPECT_NE(CallCore(0, OP_ITEM_INSERT, &r), 0);
  ReleaseNode(item);
}

std::wstring TakeBstr(BSTR s) {
  std::wstring text(s ? s : L"", s ? SysStringLen(s) : 0);
  SysFreeString(s);
  return text;
}

void RecordingTest::SetUpTestSuite() {
  ErrorRecord r{};
  CallCore(0, OP_LAST_ERROR, &r);
  ASSERT_NE(GetModuleHandleA(kCoreLibraryName), nullptr) << "the recording jksd7.dll did not load";
}

void RecordingTest::SetUp() {
  jkrec_reset();
}

void RecordingTest::TearDown() {
  jkrec_reset();
  EXPECT_EQ(LiveNodes(), 0) << "nodes outlived the test";
}

}  // namespace jk::test
