// Support for the model tests that run against the call-recording jksd7.dll: the log of calls (read
// through tests/recording_core/recorded_calls.h), and a fixture that checks no node outlives a test.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "tests/live_nodes.h"
#include "tests/recording_core/recorded_calls.h"
#include "tests/recording_core/recording_api.h"

namespace jk::test {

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

// The library is loaded (and has seen the control's version) before the first test; each test starts
// with an empty log and no pending fault, and ends with no live node.
class RecordingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
};

}  // namespace jk::test
