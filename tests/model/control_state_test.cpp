// The control's node state: the ownership rule on every replacement of root and reference (and on
// destruction), and the error slot procedures.
#include <string>
#include <utility>

#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

using ::testing::ElementsAre;

class ControlState : public RecordingTest {};

// Makes a child of the control's root and points the reference at it.
NodeHandle PointReferenceAtNewChild(TestControl& c, std::int32_t value) {
  const NodeHandle child = CreateIntNode(value);
  EXPECT_TRUE(core::InsertChild(c.RootNode(), {POS_APPEND, 0}, child));
  c.ref.MoveReference(NodeRef(child), "0");
  return child;
}

TEST_F(ControlState, ReplacingTheRootReleasesTheReferenceFirstThenTheRoot) {
  ControlOwner c;
  c->SetInt(1);
  const NodeHandle oldRoot = c->RootNode();
  const NodeHandle child = PointReferenceAtNewChild(*c, 2);
  ASSERT_EQ(c->ref.RefNode(), child);
  ASSERT_EQ(c->ref.RefPath(), "0");
  jkrec_reset();

  c->SetInt(3);

  ASSERT_NO_FATAL_FAILURE(ExpectRootReplacedBelowReference(child, oldRoot));
  EXPECT_EQ(c->ref.RefNode(), c->RootNode());
  EXPECT_EQ(c->ref.RefPath(), "");
}

TEST_F(ControlState, ReplacingTheRootThatIsTheReferenceReleasesItOnce) {
  ControlOwner c;
  c->SetInt(1);
  const NodeHandle oldRoot = c->RootNode();
  jkrec_reset();
  c->SetInt(2);
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[1].argument, oldRoot);
}

TEST_F(ControlState, DestructionReleasesReferenceThenRoot) {
  struct Case {
    const char* name;
    bool referenceBelowRoot;
  };
  for (const Case k : {Case{"reference is the root", false}, Case{"reference below the root", true}}) {
    SCOPED_TRACE(k.name);
    ControlOwner c;
    c->SetInt(1);
    const NodeHandle root = c->RootNode();
    const NodeHandle child = k.referenceBelowRoot ? PointReferenceAtNewChild(*c, 2) : 0;
    jkrec_reset();
    c.Destroy();
    const auto calls = RecordedCalls();
    if (k.referenceBelowRoot) {
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].opcode, OP_NODE_RELEASE);
      EXPECT_EQ(calls[0].argument, child);
      EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);
      EXPECT_EQ(calls[1].argument, root);
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].opcode, OP_NODE_RELEASE);
      EXPECT_EQ(calls[0].argument, root);
    }
    EXPECT_EQ(LiveNodes(), 0);
  }
}

TEST_F(ControlState, ReferenceMovedOntoTheRootGivesItsOwnReferenceBackAtOnce) {
  ControlOwner c;
  c->SetInt(1);
  const NodeHandle root = c->RootNode();
  PointReferenceAtNewChild(*c, 2);
  // A lookup that yields the root hands out one more reference on it.
  NodeRef extra = core::AddRef(root);
  ASSERT_TRUE(extra);
  jkrec_reset();

  c->ref.MoveReference(std::move(extra), "");

  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_RELEASE);  // the child
  EXPECT_NE(calls[0].argument, root);
  EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);  // the extra reference on the root
  EXPECT_EQ(calls[1].argument, root);
  EXPECT_EQ(c->ref.RefNode(), root);
  // The root's node is alive on the control's one reference; destruction releases it once.
  jkrec_reset();
  c.Destroy();
  EXPECT_THAT(RecordedOpcodes(), ElementsAre(OP_NODE_RELEASE));
}

TEST_F(ControlState, MovingTheReferenceBetweenChildrenReleasesTheOldOne) {
  ControlOwner c;
  c->SetInt(1);
  const NodeHandle first = PointReferenceAtNewChild(*c, 2);
  jkrec_reset();
  const NodeHandle second = PointReferenceAtNewChild(*c, 3);
  bool releasedFirst = false;
  for (const auto& call : RecordedCalls()) {
    if (call.opcode == OP_NODE_RELEASE) {
      EXPECT_EQ(call.argument, first);
      releasedFirst = true;
    }
  }
  EXPECT_TRUE(releasedFirst);
  EXPECT_EQ(c->ref.RefNode(), second);
}

TEST_F(ControlState, AttachRootReplacesWithoutMarkingModified) {
  ControlOwner c;
  c->SetInt(1);
  const NodeHandle oldRoot = c->RootNode();
  const NodeHandle child = PointReferenceAtNewChild(*c, 2);
  c->SetModifiedFlag(FALSE);
  const NodeHandle node = CreateIntNode(9);
  jkrec_reset();

  c->AttachRoot(NodeRef(node));

  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].argument, child);
  EXPECT_EQ(calls[1].argument, oldRoot);
  EXPECT_EQ(c->RootNode(), node);
  EXPECT_EQ(c->ref.RefNode(), node);
  EXPECT_EQ(c->ref.RefPath(), "");
  EXPECT_FALSE(c->IsModified());
  EXPECT_EQ(c->GetInt(), 9);
}

TEST_F(ControlState, ReplaceRootMarksModified) {
  ControlOwner c;
  const NodeHandle node = CreateIntNode(4);
  c->ReplaceRoot(NodeRef(node));
  EXPECT_TRUE(c->IsModified());
  EXPECT_EQ(c->RootNode(), node);
  EXPECT_EQ(c->ref.RefNode(), node);
}

TEST_F(ControlState, RecordLastErrorCopiesCodeAndText) {
  ControlOwner c;
  jkrec_fail(OP_NODE_INFO, 1, 40, "jksd7: injected loop");
  core::Info(1);
  jkrec_reset();
  c->RecordLastError();
  EXPECT_EQ(c->ErrorCode(), 40);
  EXPECT_STREQ(c->ErrorText(), "jksd7: injected loop");
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, OP_LAST_ERROR);
  EXPECT_EQ(Before<ErrorRecord>(calls[0]).text, c->ErrorText());
  EXPECT_EQ(Before<ErrorRecord>(calls[0]).textCapacity, 512);
}

TEST_F(ControlState, SetLocalErrorStoresCode22AndTheTextCutTo511Bytes) {
  struct Case {
    const char* name;
    std::string text;
    std::string stored;
  };
  const std::string longText(600, 'x');
  const Case cases[] = {
      {"fixed text", "Start index reached", "Start index reached"},
      {"empty", "", ""},
      {"511 bytes", std::string(511, 'y'), std::string(511, 'y')},
      {"longer", longText, longText.substr(0, 511)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlOwner c;
    c->SetLocalError("something before that is longer than the next");
    c->SetLocalError(k.text.c_str());
    EXPECT_EQ(c->ErrorCode(), 22);
    EXPECT_EQ(std::string(c->ErrorText()), k.stored);
    EXPECT_EQ(c->ErrorText()[511], 0);
  }
  EXPECT_EQ(jkrec_call_count(), 0);
}

}  // namespace
}  // namespace jk::test
