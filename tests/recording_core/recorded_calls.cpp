#include "tests/recording_core/recorded_calls.h"

#include <gtest/gtest.h>

#include <utility>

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

JkRecordedCall OnlyCall() {
  EXPECT_EQ(jkrec_call_count(), 1);
  JkRecordedCall call{};
  jkrec_get_call(0, &call);
  return call;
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

}  // namespace jk::test
