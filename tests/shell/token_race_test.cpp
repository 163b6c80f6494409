// Tokens between controls of the registered module, through IDispatch as clients use them: one
// token put into eight controls on eight single-threaded apartments at once is taken by exactly one,
// and a client that reads tokens without end leaves the process able to hand nodes on.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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
