// Token slots: nonzero unique tokens, zeroed memory that stays put until closed, the live bound.
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class Slots : public LibraryTest {};

jk::SlotRecord Alloc() {
  jk::SlotRecord r{};
  EXPECT_EQ(Call(jk::OP_SLOT_ALLOC, &r), 1);
  return r;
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

}  // namespace
}  // namespace jksd7test
