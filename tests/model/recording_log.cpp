#include "tests/model/recording_log.h"

#include "core/core_client.h"

namespace jk::test {

NodeHandle CreateNode(std::int32_t type, std::int32_t size, std::int32_t count, const void* data) {
  const NodeHandle node = core::Create(0, {type, size, count}, data).Detach();
  EXPECT_NE(node, 0);
  return node;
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
  const NodeHandle node = core::Create(id, {NT_INT, sizeof value, 1}, &value).Detach();
  EXPECT_NE(node, 0);
  return node;
}

void ReleaseNode(NodeHandle node) {
  NodeRef(node).Release();
}

void AppendItem(NodeHandle list, NodeHandle item) {
  EXPECT_TRUE(core::InsertItem(list, {POS_APPEND, 0}, item));
  ReleaseNode(item);
}

std::wstring TakeBstr(BSTR s) {
  std::wstring text(s ? s : L"", s ? SysStringLen(s) : 0);
  SysFreeString(s);
  return text;
}

void RecordingTest::SetUpTestSuite() {
  core::LastError(nullptr, 0);  // loads the library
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
