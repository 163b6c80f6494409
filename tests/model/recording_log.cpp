#include "tests/model/recording_log.h"

#include "core/core_client.h"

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

namespace {

std::vector<RunCall> RunCalls(std::uint32_t runOpcode) {
  std::vector<RunCall> runs;
  for (const JkRecordedCall& c : RecordedCalls()) {
    if (c.opcode != runOpcode && c.opcode != OP_NODES_RELEASE) continue;
    const ItemsRecord r = c.opcode == OP_ITEMS_GET ? After<ItemsRecord>(c) : Before<ItemsRecord>(c);
    const std::int32_t n = c.opcode == OP_ITEMS_GET ? r.done : r.count;
    RunCall run{c.opcode, r.list, {}};
    for (std::int32_t i = 0; i < n && i < 16; ++i) run.handles.push_back(c.run[i]);
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace

void PrintTo(const RunCall& call, std::ostream* os) {
  *os << std::hex << "{opcode 0x" << call.opcode << ", list 0x" << call.list << ", handles";
  for (NodeHandle h : call.handles) *os << " 0x" << h;
  *os << std::dec << "}";
}

std::vector<RunCall> ListAppends() {
  return RunCalls(OP_ITEMS_APPEND);
}

std::vector<RunCall> ListReplaces() {
  return RunCalls(OP_ITEMS_REPLACE);
}

std::vector<RunCall> ListFetches() {
  return RunCalls(OP_ITEMS_GET);
}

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
