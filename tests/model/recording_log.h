// Support for the model tests that run against the call-recording jksd7.dll: the log of calls, the
// records as they crossed, and a fixture that checks no node outlives a test.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "shell/jkvariant_ctrl.h"
#include "tests/live_nodes.h"
#include "tests/recording_core/recording_api.h"

namespace jk::test {

std::vector<JkRecordedCall> RecordedCalls();
std::vector<std::uint32_t> RecordedOpcodes();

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

// A call on a run of handles (OP_ITEMS_GET, OP_ITEMS_APPEND, OP_ITEMS_REPLACE, OP_NODES_RELEASE): the list,
// and the handles given or, for a get, written.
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

// A new root replaced the old one while the reference was below it: the log is the new node's
// creation, then the release of the reference, then that of the old root.
void ExpectRootReplacedBelowReference(NodeHandle reference, NodeHandle oldRoot);

// Straight to the library, not through a control: a new node the caller owns.
NodeHandle CreateIntNode(std::int32_t value, std::int32_t id = 0);
NodeHandle CreateNode(std::int32_t type, std::int32_t size, std::int32_t count, const void* data);
void ReleaseNode(NodeHandle node);
// Appends item to list's items and gives up the caller's reference to it.
void AppendItem(NodeHandle list, NodeHandle item);

// The text of a BSTR, which the call frees.
std::wstring TakeBstr(BSTR s);

// A control created for the test and destroyed with its owner (or earlier, by Destroy).
class ControlOwner {
 public:
  ControlOwner() : control_(new CJkVariantCtrl()) {}
  ControlOwner(const ControlOwner&) = delete;
  ControlOwner& operator=(const ControlOwner&) = delete;
  ~ControlOwner() { Destroy(); }

  CJkVariantCtrl* operator->() const { return control_; }
  CJkVariantCtrl& operator*() const { return *control_; }
  void Destroy() {
    if (control_) control_->GetInnerUnknown()->Release();
    control_ = nullptr;
  }
  // A new control in place of the old one, which goes first.
  void Renew() {
    Destroy();
    control_ = new CJkVariantCtrl();
  }

 private:
  CJkVariantCtrl* control_;
};

// The library is loaded (and has seen the control's version) before the first test; each test starts
// with an empty log and no pending fault, and ends with no live node.
class RecordingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
};

}  // namespace jk::test
