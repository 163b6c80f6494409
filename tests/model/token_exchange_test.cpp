// Handing nodes between controls by token.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>

#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/model/tree_fixture.h"

namespace jk::test {
namespace {

constexpr std::uint32_t kTokenMagic = 0x6E4DA7A5;

// Opens the token's slot directly, to look at what a control wrote there.
const unsigned char* OpenSlot(std::int32_t token) {
  const std::optional<core::Slot> slot = core::OpenSlot(token);
  return slot ? static_cast<const unsigned char*>(slot->memory) : nullptr;
}

void CloseSlot(std::int32_t token) {
  core::CloseSlot(token);
}

class TokenExchange : public RecordingTest {
 protected:
  void TearDown() override {
    a.Destroy();
    b.Destroy();
    c.Destroy();
    EXPECT_EQ(LiveSlots(), 0) << "a slot was left open";
    RecordingTest::TearDown();
  }
  ControlOwner a;
  ControlOwner b;
  ControlOwner c;
};

TEST_F(TokenExchange, NoRootNoToken) {
  EXPECT_EQ(a->GetJkvar(), 0);
  EXPECT_EQ(a->ref.GetJkvar(), 0);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_EQ(a->GetErrorCode(), 0);
}

TEST_F(TokenExchange, EachReadAllocatesASlotCarryingTheBorrowedHandle) {
  a->SetInt(42);
  jkrec_reset();
  std::int32_t first = a->GetJkvar();
  std::int32_t second = a->GetJkvar();
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_SLOT_ALLOC, OP_SLOT_ALLOC}));  // no ADDREF
  for (std::int32_t token : {first, second}) {
    const unsigned char* slot = OpenSlot(token);
    ASSERT_NE(slot, nullptr);
    std::uint32_t magic;
    NodeHandle handle;
    std::memcpy(&magic, slot, sizeof magic);
    std::memcpy(&handle, slot + 8, sizeof handle);
    EXPECT_EQ(magic, kTokenMagic);
    EXPECT_EQ(handle, a->RootNode());
    CloseSlot(token);
  }
}

TEST_F(TokenExchange, RedeemingMakesTheNodeTheReceiversRoot) {
  BuildTree(*a);
  ASSERT_TRUE(a->ref.SetRefPath("5"));
  b->SetInt(1);
  std::int32_t token = a->ref.GetJkvar();
  jkrec_reset();
  b->SetModifiedFlag(FALSE);
  b->SetJkvar(token);
  EXPECT_EQ(b->RootNode(), a->ref.RefNode());
  EXPECT_EQ(b->ref.RefNode(), b->RootNode());
  EXPECT_EQ(b->ref.RefPath(), "");
  EXPECT_EQ(b->GetId(), 5);  // nodeId follows the received node
  EXPECT_TRUE(b->IsModified());

  // Open, close, the added reference, then the old root, then the id query.
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].opcode, OP_SLOT_OPEN);
  EXPECT_EQ(calls[1].opcode, OP_SLOT_CLOSE);
  EXPECT_EQ(calls[2].opcode, OP_NODE_ADDREF);
  EXPECT_EQ(calls[2].argument, a->ref.RefNode());
  EXPECT_EQ(calls[3].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(calls[4].opcode, OP_NODE_INFO);

  // One node, two holders: a change through either is seen by the other.
  ASSERT_TRUE(b->ref.SetRefPath("7"));
  b->ref.SetInt(777);
  ASSERT_TRUE(a->ref.SetRefPath("5/7"));
  EXPECT_EQ(a->ref.GetInt(), 777);
  a->ref.SetString("from a");
  EXPECT_EQ(TakeBstr(b->ref.GetString()), L"from a");

  // The subtree outlives the tree it came from.
  a.Destroy();
  EXPECT_EQ(b->GetNChildren(), 1);
}

TEST_F(TokenExchange, RedeemingTheOwnRootKeepsIt) {
  a->SetInt(3);
  a->SetId(12);
  NodeHandle root = a->RootNode();
  a->SetJkvar(a->GetJkvar());
  EXPECT_EQ(a->RootNode(), root);
  EXPECT_EQ(a->GetInt(), 3);
  EXPECT_EQ(a->GetId(), 12);
  EXPECT_EQ(LiveNodes(), 1);
  a.Destroy();
  EXPECT_EQ(LiveNodes(), 0);  // and no reference was left over
}

TEST_F(TokenExchange, RedeemingANodeInsideTheOwnTree) {
  BuildTree(*a);
  ASSERT_TRUE(a->ref.SetRefPath("5"));
  a->SetJkvar(a->ref.GetJkvar());
  EXPECT_EQ(a->GetId(), 5);
  EXPECT_EQ(a->GetNChildren(), 1);
  EXPECT_EQ(a->ref.RefPath(), "");
  EXPECT_EQ(LiveNodes(), 2);  // child 5 and its child 7; the rest of the tree is gone
}

TEST_F(TokenExchange, ATokenIsRedeemedOnce) {
  a->SetInt(1);
  std::int32_t token = a->GetJkvar();
  b->SetJkvar(token);
  NodeHandle root = b->RootNode();
  b->SetModifiedFlag(FALSE);
  b->SetJkvar(token);
  EXPECT_EQ(b->GetErrorCode(), 22);
  EXPECT_STREQ(b->ErrorText(), "jksd7: no live slot has this token");
  EXPECT_EQ(b->RootNode(), root);
  EXPECT_FALSE(b->IsModified());
}

TEST_F(TokenExchange, WrongTagIsNotAVariantObject) {
  b->SetInt(1);
  b->SetId(4);
  const std::optional<core::Slot> r = core::AllocSlot(0);
  ASSERT_TRUE(r.has_value());
  const std::uint32_t other = 0x12345678;
  std::memcpy(r->memory, &other, sizeof other);
  NodeHandle root = b->RootNode();
  b->SetModifiedFlag(FALSE);
  b->SetJkvar(r->token);
  EXPECT_EQ(b->GetErrorCode(), 22);
  EXPECT_STREQ(b->ErrorText(), "Not a variant object");
  EXPECT_EQ(b->RootNode(), root);
  EXPECT_EQ(b->GetId(), 4);
  EXPECT_TRUE(b->IsModified());
  EXPECT_EQ(LiveSlots(), 0);  // the slot was closed
}

TEST_F(TokenExchange, ZeroOnlyMarksModified) {
  b->SetModifiedFlag(FALSE);
  b->SetJkvar(0);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_TRUE(b->IsModified());
}

TEST_F(TokenExchange, ATokenWhoseNodeIsGoneIsNotAttached) {
  // The reference alone keeps a removed child alive; moving it away frees the child while its token,
  // issued under a root that stays, is still live.
  a->CreateList();
  ASSERT_TRUE(a->AddChild(-1));
  ASSERT_TRUE(a->ref.SetRefPath("X=0"));
  std::int32_t token = a->ref.GetJkvar();
  ASSERT_TRUE(a->RemoveMember(-1));
  ASSERT_TRUE(a->ref.SetRefPath(""));
  ASSERT_EQ(LiveNodes(), 1);
  b->SetInt(9);
  NodeHandle root = b->RootNode();
  b->SetModifiedFlag(FALSE);
  b->SetJkvar(token);
  EXPECT_EQ(b->RootNode(), root);
  EXPECT_EQ(b->GetInt(), 9);
  EXPECT_EQ(b->GetErrorCode(), 22);
  EXPECT_STREQ(b->ErrorText(), "jksd7: invalid or stale node handle");
  EXPECT_FALSE(b->IsModified());
}

TEST_F(TokenExchange, TokensEndWhenTheIssuerLetsGoOfTheRoot) {
  a->SetInt(1);
  std::int32_t first = a->GetJkvar();
  std::int32_t second = a->GetJkvar();
  EXPECT_EQ(LiveSlots(), 2);
  jkrec_reset();
  a->SetInt(2);
  // The tokens end before the old root goes.
  EXPECT_EQ(RecordedOpcodes(),
            (std::vector<std::uint32_t>{OP_NODE_CREATE, OP_SLOT_END_OWNER, OP_NODE_RELEASE}));
  EXPECT_EQ(LiveSlots(), 0);
  b->SetInt(9);
  for (std::int32_t token : {first, second}) {
    b->SetJkvar(token);
    EXPECT_EQ(b->GetInt(), 9);
    EXPECT_STREQ(b->ErrorText(), "jksd7: no live slot has this token");
  }
  // Tokens of the new root work; the control's end ends them too.
  std::int32_t third = a->GetJkvar();
  std::int32_t fourth = a->GetJkvar();
  b->SetJkvar(third);
  EXPECT_EQ(b->GetInt(), 2);
  a.Destroy();
  EXPECT_EQ(LiveSlots(), 0);
  EXPECT_EQ(b->GetInt(), 2);  // the redeemed node lives on in b
  c->SetJkvar(fourth);
  EXPECT_STREQ(c->ErrorText(), "jksd7: no live slot has this token");
}

TEST_F(TokenExchange, TokensOutliveMovesAndRedemptionsOfTheSameRoot) {
  BuildTree(*a);
  std::int32_t ofRoot = a->GetJkvar();
  ASSERT_TRUE(a->ref.SetRefPath("5"));
  std::int32_t ofChild = a->ref.GetJkvar();
  ASSERT_TRUE(a->ref.SetRefPath("X=0"));
  // Redeeming its own root's token keeps the root, and the other tokens with it.
  a->SetJkvar(a->GetJkvar());
  b->SetJkvar(ofChild);
  EXPECT_EQ(b->GetId(), 5);
  c->SetJkvar(ofRoot);
  EXPECT_EQ(c->RootNode(), a->RootNode());
  EXPECT_EQ(LiveSlots(), 0);
}

TEST_F(TokenExchange, OneControlReadingTokensInALoopLeavesRoomForOthers) {
  a->SetInt(1);
  std::int32_t early = a->GetJkvar();
  for (int i = 0; i < 10000; ++i) ASSERT_NE(a->GetJkvar(), 0) << i;
  EXPECT_LE(LiveSlots(), 4096);
  std::int32_t recent = a->GetJkvar();
  b->SetInt(2);
  std::int32_t fromB = b->GetJkvar();
  c->SetJkvar(fromB);
  EXPECT_EQ(c->GetInt(), 2);
  c->SetJkvar(recent);
  EXPECT_EQ(c->GetInt(), 1);
  // The oldest of a control's unredeemed tokens make room for its newest.
  c->SetJkvar(early);
  EXPECT_STREQ(c->ErrorText(), "jksd7: no live slot has this token");
}

TEST_F(TokenExchange, FailingAllocationIsRecorded) {
  a->SetInt(1);
  jkrec_fail(OP_SLOT_ALLOC, 1, 12, "jksd7: too many live slots");
  EXPECT_EQ(a->GetJkvar(), 0);
  EXPECT_EQ(a->GetErrorCode(), 12);
}

// Two controls in two single-threaded apartments share one node: each sees what the other wrote.
TEST_F(TokenExchange, AcrossApartments) {
  HANDLE tokenReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE bChanged = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE aChanged = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE bDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::int32_t token = 0;
  std::int32_t seenByA = 0;
  std::int32_t seenByB = 0;

  std::thread first([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      ControlOwner c;
      c->CreateList();
      c->AddListItem(-1);
      c->ref.SetRefPath("X=0");
      token = c->ref.GetJkvar();
      SetEvent(tokenReady);
      WaitForSingleObject(bChanged, INFINITE);
      seenByA = c->ref.GetInt();
      c->ref.SetInt(62);
      SetEvent(aChanged);
      WaitForSingleObject(bDone, INFINITE);
    }
    CoUninitialize();
  });
  std::thread second([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      ControlOwner c;
      WaitForSingleObject(tokenReady, INFINITE);
      c->SetJkvar(token);
      c->ref.SetInt(31);
      SetEvent(bChanged);
      WaitForSingleObject(aChanged, INFINITE);
      seenByB = c->GetInt();
    }
    CoUninitialize();
    SetEvent(bDone);
  });
  first.join();
  second.join();
  for (HANDLE h : {tokenReady, bChanged, aChanged, bDone}) CloseHandle(h);
  EXPECT_EQ(seenByA, 31);
  EXPECT_EQ(seenByB, 62);
}

}  // namespace
}  // namespace jk::test
