// The root the reference cursor watches: the watcher hears of each replacement while the old root is
// still held, and a cursor needs nothing of the control's root but the watched root, an error slot
// and a token issuer.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/core_client.h"
#include "model/error_slot.h"
#include "model/reference_cursor.h"
#include "model/token_issuer.h"
#include "model/tree_root.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

class TreeRootTest : public RecordingTest {};

// Counts what it hears, with the root and the number of live nodes at that moment.
class CountingWatcher final : public RootWatcher {
 public:
  explicit CountingWatcher(const TreeRoot& root) : root_(root) {}
  void RootReplaced() override { heard.push_back({root_.Get(), LiveNodes()}); }

  struct Heard {
    NodeHandle root;
    std::int32_t liveNodes;
  };
  std::vector<Heard> heard;

 private:
  const TreeRoot& root_;
};

TEST_F(TreeRootTest, TheWatcherHearsBeforeTheOldRootGoesAndNotAfterItLeaves) {
  TreeRoot root;
  CountingWatcher counting(root);
  root.Watch(&counting);
  const NodeHandle first = CreateIntNode(1);
  root.Replace(NodeRef(first));
  ASSERT_EQ(counting.heard.size(), 1u);
  EXPECT_EQ(counting.heard[0].root, 0u) << "nothing was held before";
  const NodeHandle second = CreateIntNode(2);
  root.Replace(NodeRef(second));
  ASSERT_EQ(counting.heard.size(), 2u);
  EXPECT_EQ(counting.heard[1].root, first);
  EXPECT_EQ(counting.heard[1].liveNodes, 2) << "the old root is still held when the watcher hears";
  EXPECT_EQ(root.Get(), second);
  EXPECT_EQ(LiveNodes(), 1);
  root.Watch(nullptr);
  root.Release();
  EXPECT_EQ(counting.heard.size(), 2u) << "a watcher that left hears nothing";
  EXPECT_EQ(root.Get(), 0u);
  EXPECT_EQ(LiveNodes(), 0);
}

TEST_F(TreeRootTest, ACursorOnABareRootGoesBackToTheTopBeforeTheOldTreeIsReleased) {
  TestHost host;
  ErrorSlot errors;
  TokenIssuer tokens;
  TreeRoot root;
  {
    ReferenceCursor cursor(host, errors, root, tokens);
    const NodeHandle list = CreateNode(NT_LIST, 0, 0, nullptr);
    AppendItem(list, CreateIntNode(10));
    root.Replace(NodeRef(list));
    ASSERT_TRUE(cursor.SetRefPath("X=0"));
    const NodeHandle item = cursor.RefNode();
    ASSERT_NE(item, list);
    EXPECT_EQ(cursor.GetInt(), 10);

    jkrec_reset();
    const NodeHandle next = CreateIntNode(3);
    root.Replace(NodeRef(next));
    ExpectRootReplacedBelowReference(item, list);
    EXPECT_EQ(cursor.RefNode(), next);
    EXPECT_EQ(cursor.RefPath(), "");
    EXPECT_EQ(cursor.GetInt(), 3);
    EXPECT_EQ(errors.ErrorCode(), 0);
  }
  // The cursor that went no longer watches: the release calls nothing but the root's.
  jkrec_reset();
  root.Release();
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_RELEASE}));
  EXPECT_EQ(LiveNodes(), 0);
}

}  // namespace
}  // namespace jk::test
