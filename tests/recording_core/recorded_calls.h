// Reading the log of the call-recording jksd7.dll: the calls in order, their opcodes, the records as
// they crossed, and the runs of handles. One set for every test that runs against that build.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "base/protocol.h"
#include "tests/recording_core/recording_api.h"

namespace jk::test {

std::vector<JkRecordedCall> RecordedCalls();
std::vector<std::uint32_t> RecordedOpcodes();

// The one call of the log; a test expectation fails when there are none or several.
JkRecordedCall OnlyCall();

// The record of a call as it was on entry, and as the library left it.
template <typename R>
R Before(const JkRecordedCall& call) {
  static_assert(sizeof(R) <= sizeof call.before);
  R r;
  std::memcpy(&r, call.before, sizeof r);
  return r;
}

template <typename R>
R After(const JkRecordedCall& call) {
  static_assert(sizeof(R) <= sizeof call.after);
  R r;
  std::memcpy(&r, call.after, sizeof r);
  return r;
}

// A call on a run of handles (OP_ITEMS_GET, OP_ITEMS_APPEND, OP_NODES_RELEASE): the list, and the
// handles given or, for a get, written.
struct RunCall {
  std::uint32_t opcode;
  NodeHandle list;
  std::vector<NodeHandle> handles;
  bool operator==(const RunCall&) const = default;
};
void PrintTo(const RunCall& call, std::ostream* os);
// The OP_ITEMS_APPEND and OP_NODES_RELEASE calls of the log, in order.
std::vector<RunCall> ListAppends();
// The OP_ITEMS_REPLACE and OP_NODES_RELEASE calls of the log, in order.
std::vector<RunCall> ListReplaces();
// The OP_ITEMS_GET and OP_NODES_RELEASE calls of the log, in order.
std::vector<RunCall> ListFetches();

}  // namespace jk::test
