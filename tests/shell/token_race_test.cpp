// Tokens between controls of the registered module, through IDispatch as clients use them: one
// token put into eight controls on eight single-threaded apartments at once is taken by exactly one,
// a client that reads tokens without end leaves the process able to hand nodes on, and a list put
// into a node that another apartment's control shares is seen there whole or not at all.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/live_nodes.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

// One control of the registered class, made and released on the calling thread's apartment.
class Control {
 public:
  Control() {
    CLSID clsid;
    if (CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl.1", &clsid) != S_OK) return;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d_));
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control() {
    if (d_) d_->Release();
  }
  bool made() const { return d_ != nullptr; }
  DispatchClient client() const { return DispatchClient(d_); }

  void PutInt(LONG value) {
    VARIANT v = I4(value);
    client().Put(L"Int", &v);
  }
  LONG Int() const { return client().Get(L"Int").i4(); }
  LONG Token() const { return client().Get(L"jkvar").i4(); }
  void Redeem(LONG token) {
    VARIANT v = I4(token);
    client().Put(L"jkvar", &v);
  }
  LONG ErrorCode() const { return client().Get(L"GetErrorCode").i4(); }
  std::wstring String() const { return client().Get(L"String").text(); }

 private:
  IDispatch* d_ = nullptr;
};

// Threads meet here before each phase of a round. (std::barrier backs off into long sleeps under Wine.)
class Barrier {
 public:
  explicit Barrier(int count) : count_(count) {}
  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned phase = phase_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++phase_;
      all_.notify_all();
      return;
    }
    all_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  const int count_;
  int arrived_ = 0;
  unsigned phase_ = 0;
};

class Apartment {
 public:
  Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Apartment() { CoUninitialize(); }
};

TEST(TokenRace, EightApartmentsPuttingOneTokenHaveOneWinnerARound) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  Apartment apartment;
  Control issuer;
  ASSERT_TRUE(issuer.made()) << "control not registered";

  std::atomic<LONG> token{0};
  std::atomic<int> winners{0};
  std::atomic<int> wrongLosers{0};
  std::atomic<int> roundsWithOneWinner{0};
  std::atomic<int> notMade{0};
  std::atomic<int> go{0};
  // Phase 1: the issuer has put the round's token; phase 2: every control has tried it.
  Barrier sync(kThreads + 1);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Apartment own;
      Control c;
      if (!c.made()) ++notMade;
      const LONG mine = -1 - t;
      for (int round = 0; round < kRounds; ++round) {
        if (c.made()) c.PutInt(mine);
        sync.arrive_and_wait();
        // Spin to the start line, so that the threads on the processors put the token together.
        while (go.load(std::memory_order_acquire) != round + 1) {
        }
        if (c.made()) {
          c.Redeem(token.load());
          const LONG seen = c.Int();
          if (seen == round) {
            ++winners;
          } else if (seen != mine || c.ErrorCode() != 22) {
            ++wrongLosers;  // a loser must keep its root and report the refusal
          }
        }
        sync.arrive_and_wait();
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    issuer.PutInt(round);
    token = issuer.Token();
    winners = 0;
    sync.arrive_and_wait();
    go.store(round + 1, std::memory_order_release);
    sync.arrive_and_wait();
    if (winners.load() == 1) ++roundsWithOneWinner;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(notMade.load(), 0);
  EXPECT_EQ(roundsWithOneWinner.load(), kRounds);
  EXPECT_EQ(wrongLosers.load(), 0);
}

// The length of the list put in round k, every element of which is k: from 1 to 50 items, more
// than one run of appends, in an order that makes long and short lists follow each other.
int ListLength(LONG k) {
  return 1 + static_cast<int>(k * 7 % 50);
}

// Whether a list's text is a whole list of some round: "[k, k, ..., k]" of ListLength(k) items, or
// the empty list it starts as.
bool IsAWholeRound(const std::wstring& text) {
  if (text == L"[]") return true;
  if (text.size() < 3 || text.front() != L'[' || text.back() != L']') return false;
  std::vector<LONG> values;
  for (std::size_t at = 1; at < text.size();) {
    std::size_t end = text.find_first_of(L",]", at);
    values.push_back(std::stol(text.substr(at, end - at)));
    at = end + 2;  // past ", "
  }
  for (LONG v : values)
    if (v != values[0]) return false;
  return static_cast<int>(values.size()) == ListLength(values[0]);
}

TEST(TokenRace, AListPutIntoASharedNodeIsSeenWholeByTheOtherApartment) {
  constexpr LONG kRounds = 3000;
  Apartment apartment;
  Control writer;
  ASSERT_TRUE(writer.made()) << "control not registered";
  ASSERT_EQ(writer.client().Method(L"CreateList", {}).hr, S_OK);
  const LONG token = writer.Token();
  std::atomic<bool> done{false}, shared{false}, reading{false};
  std::atomic<int> reads{0}, inPart{0};
  std::wstring firstInPart;
  std::thread reader([&] {
    Apartment own;
    Control c;
    if (c.made()) c.Redeem(token);  // both controls hold the one list now
    reading = c.made();
    shared = true;
    while (c.made() && !done.load()) {
      const std::wstring text = c.String();
      ++reads;
      if (!IsAWholeRound(text) && inPart++ == 0) firstInPart = text;
    }
  });
  while (!shared.load()) std::this_thread::yield();
  for (LONG k = 1; k <= kRounds; ++k) {
    std::vector<VARIANT> items;
    for (int i = 0; i < ListLength(k); ++i) items.push_back(I4(k));
    Var list(VariantArray(items));
    writer.client().Put(L"RefVariant", list.get());  // the reference is the root itself
  }
  // The reader sees some of the last lists too.
  const int readsBefore = reads.load();
  while (reading.load() && reads.load() < readsBefore + 10) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_TRUE(reading.load());
  EXPECT_EQ(inPart.load(), 0) << "first seen: " << std::string(firstInPart.begin(), firstInPart.end());
  EXPECT_GT(reads.load(), 100);
  EXPECT_EQ(writer.String(), L"[3000]");  // ListLength(3000) is 1
}

TEST(TokenRace, OverAMillionTokenReadsLeaveTheProcessAbleToExchange) {
  Apartment apartment;
  {
    Control reader, issuer, receiver;
    ASSERT_TRUE(reader.made() && issuer.made() && receiver.made()) << "control not registered";
    reader.PutInt(1);
    for (int i = 0; i < 1100000; ++i) {  // more than the process may have live at once
      if (reader.Token() == 0) FAIL() << "read " << i << " gave no token, error " << reader.ErrorCode();
    }
    issuer.PutInt(2);
    receiver.Redeem(issuer.Token());
    EXPECT_EQ(receiver.Int(), 2);
    receiver.Redeem(reader.Token());
    EXPECT_EQ(receiver.Int(), 1);
  }
  EXPECT_EQ(LiveSlots(), 0);
  EXPECT_EQ(LiveNodes(), 0);
}

}  // namespace
}  // namespace jk::test
