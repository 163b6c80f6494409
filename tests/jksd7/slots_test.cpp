// Token slots: nonzero unique tokens, zeroed memory that stays put until closed, the live bound.
#include <cstdint>
#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class Slots : public LibraryTest {};

jk::SlotRecord Alloc(std::int32_t owner = 0) {
  jk::SlotRecord r{};
  r.owner = owner;
  EXPECT_EQ(Call(jk::OP_SLOT_ALLOC, &r), 1);
  return r;
}

// Opens (claims) the token; the slot's memory, or null when refused.
void* Open(std::int32_t token) {
  jk::SlotRecord r{};
  r.token = token;
  return Call(jk::OP_SLOT_OPEN, &r) ? r.slot : nullptr;
}

std::int32_t EndOwner(std::int32_t owner) {
  return Call(jk::OP_SLOT_END_OWNER, &owner);
}

std::int32_t Close(std::int32_t token) {
  return Call(jk::OP_SLOT_CLOSE, &token);
}

TEST_F(Slots, AllocOpenClose) {
  jk::SlotRecord a = Alloc();
  EXPECT_NE(a.token, 0);
  ASSERT_NE(a.slot, nullptr);
  auto* bytes = static_cast<std::uint8_t*>(a.slot);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The memory is the caller's to use; opening the token gives the same memory back.
  std::memcpy(bytes, "0123456789abcdef", 16);
  jk::SlotRecord open{};
  open.token = a.token;
  ASSERT_EQ(Call(jk::OP_SLOT_OPEN, &open), 1);
  EXPECT_EQ(open.slot, a.slot);
  EXPECT_EQ(std::memcmp(open.slot, "0123456789abcdef", 16), 0);
  EXPECT_EQ(jksd7::LiveCount(1), 1);
  // Opened once, the slot is the opener's: a second open is refused as after a close.
  EXPECT_EQ(Call(jk::OP_SLOT_OPEN, &open), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: no live slot has this token");
  ASSERT_EQ(Close(a.token), 1);
  EXPECT_EQ(jksd7::LiveCount(1), 0);
  // A closed token is gone for good.
  EXPECT_EQ(Call(jk::OP_SLOT_OPEN, &open), 0);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: no live slot has this token");
  EXPECT_EQ(Close(a.token), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

TEST_F(Slots, RefusedTokensAndRecords) {
  jk::SlotRecord r{};
  r.token = 0;
  EXPECT_EQ(Call(jk::OP_SLOT_OPEN, &r), 0);
  EXPECT_EQ(Close(0), 0);
  EXPECT_EQ(Call(jk::OP_SLOT_ALLOC, nullptr), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null record");
  EXPECT_EQ(Call(jk::OP_SLOT_OPEN, nullptr), 0);
  EXPECT_EQ(Call(jk::OP_SLOT_CLOSE, nullptr), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

TEST_F(Slots, TokensAreUniqueAndSpread) {
  constexpr int kCount = 20000;
  std::vector<std::int32_t> tokens;
  std::unordered_set<std::int32_t> seen;
  std::unordered_set<void*> memories;
  int highBitSet = 0;
  for (int i = 0; i < kCount; ++i) {
    jk::SlotRecord r = Alloc();
    ASSERT_NE(r.token, 0);
    EXPECT_TRUE(seen.insert(r.token).second) << "token " << r.token << " given twice";
    EXPECT_TRUE(memories.insert(r.slot).second);
    tokens.push_back(r.token);
    if (static_cast<std::uint32_t>(r.token) & 0x80000000u) ++highBitSet;
  }
  // Random 32-bit tokens: neither counting up nor stuck in a small range.
  int ascending = 0;
  for (int i = 1; i < kCount; ++i) ascending += tokens[i] > tokens[i - 1];
  EXPECT_GT(ascending, kCount / 3);
  EXPECT_LT(ascending, 2 * kCount / 3);
  EXPECT_GT(highBitSet, kCount / 3);
  EXPECT_LT(highBitSet, 2 * kCount / 3);
  for (std::int32_t t : tokens) ASSERT_EQ(Close(t), 1);
}

TEST_F(Slots, AtMostAMillionLiveSlots) {
  constexpr int kLimit = 1048576;
  std::vector<std::int32_t> tokens;
  tokens.reserve(kLimit);
  for (int i = 0; i < kLimit; ++i) {
    jk::SlotRecord r{};
    if (Call(jk::OP_SLOT_ALLOC, &r) != 1) {
      ADD_FAILURE() << "allocation " << i << " refused: " << GetLastError().text;
      break;
    }
    tokens.push_back(r.token);
  }
  jk::SlotRecord over{};
  EXPECT_EQ(Call(jk::OP_SLOT_ALLOC, &over), 0);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_ENOMEM);
  EXPECT_EQ(e.text, "jksd7: too many live slots");
  EXPECT_EQ(jksd7::LiveCount(1), kLimit);
  // One closed makes room for one.
  ASSERT_EQ(Close(tokens.back()), 1);
  tokens.pop_back();
  jk::SlotRecord again = Alloc();
  tokens.push_back(again.token);
  for (std::int32_t t : tokens) ASSERT_EQ(Close(t), 1);
}

TEST_F(Slots, OneOpenerWinsARace) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    jk::SlotRecord slot = Alloc();
    std::memcpy(slot.slot, "payload-of-slot!", 16);
    std::atomic<int> winners{0};
    std::atomic<int> intact{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (void* memory = Open(slot.token)) {
          ++winners;
          if (std::memcmp(memory, "payload-of-slot!", 16) == 0) ++intact;
          EXPECT_EQ(Close(slot.token), 1);
        }
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
    EXPECT_EQ(intact.load(), 1);
  }
}

TEST_F(Slots, OnlyTheClaimerClosesAClaimedSlot) {
  jk::SlotRecord slot = Alloc();
  ASSERT_NE(Open(slot.token), nullptr);
  std::int32_t closedElsewhere = -1;
  std::thread([&] { closedElsewhere = Close(slot.token); }).join();
  EXPECT_EQ(closedElsewhere, 0);
  EXPECT_EQ(jksd7::LiveCount(1), 1);
  EXPECT_EQ(Close(slot.token), 1);
  // Unclaimed, any thread may close it.
  jk::SlotRecord other = Alloc();
  std::thread([&] { closedElsewhere = Close(other.token); }).join();
  EXPECT_EQ(closedElsewhere, 1);
}

TEST_F(Slots, EndingAnOwnerEndsItsUnclaimedSlotsOnly) {
  const std::int32_t kOwner = 7, kOther = 8;
  jk::SlotRecord mine1 = Alloc(kOwner), mine2 = Alloc(kOwner), claimed = Alloc(kOwner);
  jk::SlotRecord theirs = Alloc(kOther), nobodys = Alloc();
  ASSERT_NE(Open(claimed.token), nullptr);
  ASSERT_EQ(EndOwner(kOwner), 1);
  EXPECT_EQ(Open(mine1.token), nullptr);
  EXPECT_EQ(Open(mine2.token), nullptr);
  EXPECT_EQ(jksd7::LiveCount(1), 3);
  // The claimer still holds its slot, and the others' slots live on.
  EXPECT_EQ(Close(claimed.token), 1);
  EXPECT_NE(Open(theirs.token), nullptr);
  EXPECT_EQ(Close(theirs.token), 1);
  EXPECT_EQ(Close(nobodys.token), 1);
  // An owner with nothing left, ended again, is no error; tag 0 names nobody.
  EXPECT_EQ(EndOwner(kOwner), 1);
  EXPECT_EQ(EndOwner(0), 0);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: owner tag 0 names no owner");
  EXPECT_EQ(Call(jk::OP_SLOT_END_OWNER, nullptr), 0);
}

TEST_F(Slots, AnOwnerKeepsItsNewestSlotsWhenItIssuesTooMany) {
  const std::int32_t kOwner = 99;
  constexpr int kMax = 4096;
  std::vector<std::int32_t> tokens;
  for (int i = 0; i < kMax + 10; ++i) tokens.push_back(Alloc(kOwner).token);
  EXPECT_EQ(jksd7::LiveCount(1), kMax);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Open(tokens[i]), nullptr) << "oldest " << i << " lives on";
  // Redeemed slots leave the owner's count: the rest stay until the owner ends.
  ASSERT_NE(Open(tokens[10]), nullptr);
  ASSERT_EQ(Close(tokens[10]), 1);
  tokens.push_back(Alloc(kOwner).token);
  EXPECT_NE(Open(tokens[11]), nullptr) << "a slot ended although the owner was under its limit";
  ASSERT_EQ(Close(tokens[11]), 1);
  EXPECT_EQ(jksd7::LiveCount(1), kMax - 1);
  ASSERT_EQ(EndOwner(kOwner), 1);
  EXPECT_EQ(jksd7::LiveCount(1), 0);
}

TEST_F(Slots, AnOwnerIssuingWithoutEndCannotExhaustTheProcess) {
  const std::int32_t kOwner = 5;
  for (int i = 0; i < 1200000; ++i) {
    jk::SlotRecord r{};
    r.owner = kOwner;
    ASSERT_EQ(Call(jk::OP_SLOT_ALLOC, &r), 1) << i << ": " << GetLastError().text;
  }
  jk::SlotRecord other = Alloc();
  ASSERT_NE(Open(other.token), nullptr);
  EXPECT_EQ(Close(other.token), 1);
  ASSERT_EQ(EndOwner(kOwner), 1);
}

}  // namespace
}  // namespace jksd7test
