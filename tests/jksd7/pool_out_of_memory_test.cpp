// The library on its own pool out of memory: this program runs operator new on the library's pool
// (jksd7/pooled_new.cpp), as the Windows module does, and the pool's requests to the system (spans,
// chunks, large blocks, thread caches) are refused in turn (failing_new.h). A put of many texts,
// more than the depot of free spans keeps, in a thread whose cache is empty, must then be refused
// whole (12, nothing made, nothing kept) at every refusal, and made whole once nothing is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "jksd7/pool.h"
#include "tests/jksd7/failing_new.h"
#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

TEST(PoolOutOfMemory, APutIsWholeOrRefusedWhateverThePoolCannotHave) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  constexpr std::int32_t kTexts = 20000;  // of 100 characters: some 4 MiB of one class's blocks
  std::u16string text = u"[";
  for (std::int32_t i = 0; i < kTexts; ++i) {
    text += i ? u",\"" : u"\"";
    text += std::u16string(100, static_cast<char16_t>(u'a' + i % 26));
    text += u"\"";
  }
  text += u"]";
  int refused = 0;
  std::int64_t last = 0;
  for (std::int64_t n = 1;; ++n) {
    std::int32_t result = 0;
    NodeHandle tree = 0;
    bool failed = false;
    std::int32_t code = 0;
    // A fresh thread each time: its pool cache is made by the call, and may be refused too.
    std::thread fresh([&] {
      jk::JsonRecord r{};
      r.text = text.data();
      r.length = static_cast<std::int32_t>(text.size());
      FailAllocation(n);
      result = Call(jk::OP_NODE_FROM_JSON, &r);
      failed = AllocationRefused();
      FailAllocation(0);
      code = result == 1 ? 0 : LastCode();
      tree = result == 1 ? r.handle : 0;
    });
    fresh.join();
    if (!failed) {
      ASSERT_EQ(result, 1);
      EXPECT_EQ(Info(tree).count, kTexts);
      EXPECT_EQ(ReadText(Resolve(tree, "X=27").get()), std::string(100, 'b'));
      EXPECT_EQ(Release(tree), 1);
      last = n;
      break;
    }
    if (result == 1) {
      Release(tree);  // the refusal was one the pool did without (a thread's cache)
    } else {
      ++refused;
      EXPECT_EQ(code, jk::JK_ENOMEM) << "request " << n;
    }
    ASSERT_EQ(jksd7::LiveCount(0), 0) << "request " << n << " kept nodes";
    ASSERT_LT(n, 2000) << "the put never got by";
  }
  // More spans than the depot keeps were asked for, and each was refused once.
  EXPECT_GT(refused, 10);
  EXPECT_GT(last, refused);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

}  // namespace
}  // namespace jksd7test
