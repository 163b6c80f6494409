// Threads that share the library's nodes, lists, paths and tokens, built with ThreadSanitizer: any
// data race inside the library ends the run with a report. Besides, the results must hold up: a
// 64-bit value assigned whole is read whole, every token handed over through a mailbox is redeemed
// exactly once and carries what its sender wrote, slots lent under an owner tag end with their owner
// while others redeem them, lists shared by all threads never close into a cycle, every failure is
// a documented error, and when everything is given back no node and no slot is left alive.
//
// A thread that opens a token (and so claims its slot) closes it; slot memory is read only by the
// thread that took the token from its mailbox, before it closes it; tokens that several threads race
// to open are never read at all.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/protocol.h"
#include "jksd7/library.h"
#include "jksd7/pool.h"
#include "tests/jksd7/library_calls.h"
#include "tests/jksd7/reshape_walk.h"
#include "tests/jksd7/xorshift.h"

namespace {

using jk::NodeHandle;
using jksd7test::AddRef;
using jksd7test::Call;
using jksd7test::Release;
using jksd7test::Xorshift;

constexpr int kThreads = 6;
constexpr int kOpsPerThread = 80000;
constexpr int kSharedLists = 4;
constexpr int kMailboxes = 16;
constexpr int kContested = 8;
constexpr std::uint32_t kMagic = 0x51A7C0DE;  // the slot's node reference goes to the redeemer
constexpr std::uint32_t kLent = 0x1E17C0DE;   // the sender keeps the node's reference
constexpr std::int32_t kOwner = 0x0B0E;       // plus the thread's index: the owner tag of its lent slots

std::int32_t LastCode() {
  jk::ErrorRecord r{};
  return Call(jk::OP_LAST_ERROR, &r) == 1 ? r.code : -1;
}

NodeHandle Create(std::int32_t type, std::int32_t size, std::int32_t count, const void* data,
                  std::int32_t id) {
  jk::NodeRecord r = jksd7test::Record(type, size, count, data, id);
  return Call(jk::OP_NODE_CREATE, &r) == 1 ? r.handle : 0;
}
NodeHandle MakeList(std::int32_t id) {
  return Create(jk::NT_LIST, 0, 0, nullptr, id);
}
NodeHandle MakeInt(std::int64_t v, std::int32_t id) {
  return Create(jk::NT_INT, 8, 1, &v, id);
}

std::int32_t Insert(std::uint32_t opcode, NodeHandle parent, NodeHandle item, std::int32_t index) {
  jk::PositionRecord r{parent, index < 0 ? jk::POS_APPEND : jk::POS_INDEX, 0, index < 0 ? 0 : index, 0, item};
  return Call(opcode, &r);
}

// What the threads share. Each node here holds one reference of main's until the end.
struct Shared {
  NodeHandle root = 0;  // a list; its items are the shared lists, its children ids 1 to 3
  NodeHandle lists[kSharedLists] = {};
  NodeHandle value = 0;  // a 64-bit integer assigned whole by every thread
  std::atomic<std::int32_t> mailboxes[kMailboxes] = {};
  std::atomic<std::int32_t> lent[kMailboxes] = {};
  std::atomic<std::int32_t> contested[kContested] = {};
  std::atomic<std::int64_t> sent{0};
  std::atomic<std::int64_t> received{0};
};

// A value whose two halves are equal: a read that mixes two assignments shows.
std::int64_t Whole(std::uint32_t k) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(k) << 32) | k);
}

class Worker {
 public:
  Worker(int index, Shared* shared)
      : index_(index), shared_(shared), rng_{0x9E3779B97F4A7C15ull * (index + 1)} {}

  void Run() {
    for (int op = 0; op < kOpsPerThread; ++op) Step();
    for (NodeHandle h : owned_) Expect(Release(h));
    owned_.clear();
  }

  std::string problem;  // the first thing that went wrong, if any

 private:
  void Fail(const std::string& what) {
    if (problem.empty()) problem = "thread " + std::to_string(index_) + ": " + what;
  }

  // A call that may fail, but only with a documented error.
  void Expect(std::int32_t result) {
    if (result == 1) return;
    const std::int32_t code = LastCode();
    if (result != 0 || (code != jk::JK_EINVAL && code != jk::JK_ERANGE && code != jk::JK_ENOMEM &&
                        code != jk::JK_ELOOP && code != jk::JK_ESRCH)) {
      Fail("a call answered " + std::to_string(result) + " with error " + std::to_string(code));
    }
  }

  NodeHandle SharedList() { return shared_->lists[rng_.Below(kSharedLists)]; }

  NodeHandle Any() {
    const std::uint32_t k = rng_.Below(8);
    if (k < 3 || owned_.empty()) return SharedList();
    if (k < 4) return shared_->root;
    return owned_[rng_.Below(static_cast<std::uint32_t>(owned_.size()))];
  }

  void Keep(NodeHandle h) {
    if (owned_.size() >= 32) {
      Expect(Release(owned_.front()));
      owned_.front() = owned_.back();
      owned_.pop_back();
    }
    owned_.push_back(h);
  }

  void Step() {
    switch (rng_.Below(18)) {
      case 0: {  // a new node of our own: a list, an integer, or narrow or 16-bit text
        const std::int32_t id = static_cast<std::int32_t>(rng_.Below(4));
        static const char kNarrow[] = "caf\xE9 \x80";
        static const char16_t kWide[] = u"na\u00EFve \u20AC";
        NodeHandle h = 0;
        switch (rng_.Below(4)) {
          case 0:
            h = MakeList(id);
            break;
          case 1:
            h = MakeInt(rng_.Next(), id);
            break;
          case 2:
            h = Create(jk::NT_STRING, sizeof kNarrow, 1, kNarrow, id);
            break;
          default:
            h = Create(jk::NT_WSTRING, sizeof kWide / 2 - 1, 1, kWide, id);
            break;
        }
        if (h) Keep(h);
        break;
      }
      case 1:
      case 2: {  // into a shared list, or under any node; a cycle is refused
        const NodeHandle item = rng_.Below(3) ? Any() : SharedList();
        const std::int32_t index = static_cast<std::int32_t>(rng_.Below(4)) - 1;
        Expect(Insert(rng_.Below(2) ? jk::OP_ITEM_INSERT : jk::OP_CHILD_INSERT, Any(), item, index));
        break;
      }
      case 3: {  // out of a shared list, keeping them small
        jk::PositionRecord r{SharedList(),
                             rng_.Below(2) ? jk::POS_LAST : jk::POS_INDEX,
                             0,
                             static_cast<std::int32_t>(rng_.Below(3)),
                             0,
                             0};
        Expect(Call(jk::OP_ITEM_REMOVE, &r));
        break;
      }
      case 4: {  // an item of a shared list, read and changed in place
        jk::PositionRecord r{SharedList(), jk::POS_INDEX, 0, static_cast<std::int32_t>(rng_.Below(3)), 0, 0};
        const std::int32_t got = Call(jk::OP_ITEM_GET, &r);
        Expect(got);
        if (got != 1) break;
        std::int64_t v = 0;
        jk::NodeRecord read{r.item, 0, jk::NT_INT, 8, 1, {&v}, 8, 0};
        Expect(Call(jk::OP_NODE_READ, &read));
        const std::int64_t next = rng_.Next();
        jk::NodeRecord assign{r.item, 5, jk::NT_INT, 8, 1, {const_cast<std::int64_t*>(&next)}, 0, 0};
        Expect(Call(jk::OP_NODE_ASSIGN, &assign));
        Expect(Release(r.item));
        break;
      }
      case 5: {  // paths from the shared root; the reshape epoch, which others move, never goes back
        static const char* const kPaths[] = {"X=0",          "X=1/X=0",        "1",       "2/X=0",
                                             "X=0/X=0/X=1",  "3,X=0",          "//X=2/",  "'n0'",
                                             "X=0/'n1',X=1", "'caf%C3%A9'/''", "'n2'/X=0"};
        std::uint64_t epoch = 0;
        if (Call(jk::OP_PATH_EPOCH, &epoch) != 1 || epoch < epoch_) Fail("the reshape epoch went back");
        epoch_ = epoch;
        jk::PathRecord r{shared_->root, kPaths[rng_.Below(sizeof kPaths / sizeof kPaths[0])], 0};
        const std::int32_t got = Call(jk::OP_PATH_RESOLVE, &r);
        Expect(got);
        if (got == 1) Keep(r.target);
        break;
      }
      case 6: {  // the text of a shared list that others change, in either width
        char16_t text[128];
        jk::NodeRecord r{SharedList(),
                         0,
                         rng_.Below(2) ? jk::NT_STRING : jk::NT_WSTRING,
                         0,
                         0,
                         {text},
                         static_cast<std::int32_t>(sizeof text),
                         0};
        Expect(Call(jk::OP_NODE_READ, &r));
        // Each thread reads back its own last failure, whatever the others' are.
        jk::PathRecord none{shared_->root, nullptr, 0};
        char error[64] = {};
        jk::ErrorRecord query{0, 0, error, static_cast<std::int32_t>(sizeof error), 0};
        if (Call(jk::OP_PATH_RESOLVE, &none) != 0 || Call(jk::OP_LAST_ERROR, &query) != 1 ||
            std::strcmp(error, "jksd7: null path") != 0) {
          Fail("a thread's last error is not its own");
        }
        jk::NodeRecord info{};
        info.handle = Any();
        Expect(Call(jk::OP_NODE_INFO, &info));
        break;
      }
      case 7: {  // the shared value, assigned whole and read whole
        const std::int64_t v = Whole(rng_.Next());
        jk::NodeRecord assign{shared_->value, 9, jk::NT_INT, 8, 1, {const_cast<std::int64_t*>(&v)}, 0, 0};
        Expect(Call(jk::OP_NODE_ASSIGN, &assign));
        std::int64_t back = 0;
        jk::NodeRecord read{shared_->value, 0, jk::NT_INT, 8, 1, {&back}, 8, 0};
        Expect(Call(jk::OP_NODE_READ, &read));
        if (Whole(static_cast<std::uint32_t>(back)) != back) Fail("a 64-bit value was read in part");
        break;
      }
      case 8: {  // ids, names, marks and references
        jk::IdRecord id{Any(), static_cast<std::int32_t>(rng_.Below(4)), 0};
        Expect(Call(jk::OP_NODE_SET_ID, &id));
        static const std::u16string kNames[] = {u"n0", u"n1", u"n2", u"caf\u00E9", u""};
        const std::u16string& name = kNames[rng_.Below(5)];
        jk::NameRecord named{Any(),
                             static_cast<std::int32_t>(rng_.Below(3)),
                             static_cast<std::int32_t>(name.size()),
                             const_cast<char16_t*>(name.data()),
                             0,
                             0};
        Expect(Call(jk::OP_NODE_SET_NAME, &named));
        char16_t back[8];
        jk::NameRecord read{SharedList(), 0, 0, back, 8, 0};
        Expect(Call(jk::OP_NODE_GET_NAME, &read));
        jk::NameFindRecord find{SharedList(), static_cast<std::int32_t>(rng_.Below(2)),
                                static_cast<std::int32_t>(name.size()), name.data(), 0};
        if (Call(jk::OP_MEMBER_BY_NAME, &find) == 1) {
          Keep(find.member);
        } else {
          Expect(0);
        }
        if (!owned_.empty()) {
          const NodeHandle h = owned_[rng_.Below(static_cast<std::uint32_t>(owned_.size()))];
          if (AddRef(h) == 1) Keep(h);
        }
        break;
      }
      case 9: {  // let go
        if (owned_.empty()) break;
        const std::size_t i = rng_.Below(static_cast<std::uint32_t>(owned_.size()));
        Expect(Release(owned_[i]));
        owned_[i] = owned_.back();
        owned_.pop_back();
        break;
      }
      case 10:
        Send();
        break;
      case 11:
        Receive();
        break;
      case 12:
        Lend();
        break;
      case 13:
        Borrow();
        break;
      case 14: {  // as a control that lets go: its lent slots end, while others may redeem them
        std::int32_t owner = kOwner + index_;
        Expect(Call(jk::OP_SLOT_END_OWNER, &owner));
        break;
      }
      case 15: {  // runs: a shared list's items with their facts while others change it, then appends
        NodeHandle items[8];
        jk::ItemFacts facts[8];
        jk::ItemsRecord get{SharedList(), static_cast<std::int32_t>(rng_.Below(3)), 8, items, facts, 0, 0};
        const std::int32_t got = Call(jk::OP_ITEMS_GET, &get);
        Expect(got);
        if (got == 1) {
          for (std::int32_t i = 0; i < get.done; ++i)
            if (facts[i].valueBytes < -1 || facts[i].valueBytes > 8) Fail("an item's facts are torn");
          jk::ItemsRecord back{0, 0, get.done, items, nullptr, 0, 0};
          Expect(Call(jk::OP_NODES_RELEASE, &back));
          if (back.done != get.done) Fail("a run of references was not all given back");
        }
        NodeHandle append[3] = {Any(), Any(), rng_.Below(4) ? Any() : SharedList()};
        jk::ItemsRecord put{Any(), 0, static_cast<std::int32_t>(rng_.Below(4)), append, nullptr, 0, 0};
        Expect(Call(jk::OP_ITEMS_APPEND, &put));
        break;
      }
      default:
        Contest();
        break;
    }
  }

  // A node handed to whichever thread takes the token from a mailbox: the slot carries the magic
  // word and the handle, and the node's new reference goes with it.
  void Send() {
    const NodeHandle node = MakeInt(index_, 1000 + index_);
    if (!node) return;
    jk::SlotRecord slot{};
    if (Call(jk::OP_SLOT_ALLOC, &slot) != 1) {
      Expect(0);
      Expect(Release(node));
      return;
    }
    std::memcpy(slot.slot, &kMagic, sizeof kMagic);
    std::memcpy(static_cast<std::uint8_t*>(slot.slot) + 8, &node, sizeof node);
    std::int32_t empty = 0;
    std::atomic<std::int32_t>& box = shared_->mailboxes[rng_.Below(kMailboxes)];
    if (!box.compare_exchange_strong(empty, slot.token)) {
      // The mailbox is full: take the token back ourselves.
      Redeem(slot.token);
      return;
    }
    shared_->sent.fetch_add(1);
  }

  void Receive() {
    const std::int32_t token = shared_->mailboxes[rng_.Below(kMailboxes)].exchange(0);
    if (token == 0) return;
    shared_->received.fetch_add(1);
    Redeem(token);
  }

  // Opens a token this thread alone holds, reads what its slot carries and closes it; false when it
  // does not open.
  bool Take(std::int32_t token, std::uint32_t* magic, NodeHandle* node) {
    jk::SlotRecord slot{};
    slot.token = token;
    if (Call(jk::OP_SLOT_OPEN, &slot) != 1) return false;
    std::memcpy(magic, slot.slot, sizeof *magic);
    std::memcpy(node, static_cast<const std::uint8_t*>(slot.slot) + 8, sizeof *node);
    if (Call(jk::OP_SLOT_CLOSE, &token) != 1) Fail("a token its thread opened did not close");
    return true;
  }

  // Redeems a token handed over, checks what its slot carries and takes over the node's reference.
  void Redeem(std::int32_t token) {
    std::uint32_t magic = 0;
    NodeHandle node = 0;
    if (!Take(token, &magic, &node)) {
      Fail("a token taken from a mailbox did not open");
      return;
    }
    if (magic != kMagic) {
      Fail("a slot lost what its sender wrote");
      return;
    }
    jk::NodeRecord info{};
    info.handle = node;
    if (Call(jk::OP_NODE_INFO, &info) != 1 || info.id < 1000 || info.id >= 1000 + kThreads) {
      Fail("a handed-over node is not the one sent");
      return;
    }
    Keep(node);
  }

  // A node lent through a slot under this thread's owner tag, as a control issues its tokens: the
  // slot carries the handle alone, the sender keeps its reference, and it may end its unclaimed slots
  // at any time. (Only the issuer ends its tag: it writes the slot's memory after the allocation.)
  void Lend() {
    const NodeHandle node = MakeInt(index_, 2000 + index_);
    if (!node) return;
    Keep(node);
    jk::SlotRecord slot{0, kOwner + index_, nullptr};
    if (Call(jk::OP_SLOT_ALLOC, &slot) != 1) {
      Expect(0);
      return;
    }
    std::memcpy(slot.slot, &kLent, sizeof kLent);
    std::memcpy(static_cast<std::uint8_t*>(slot.slot) + 8, &node, sizeof node);
    std::int32_t empty = 0;
    // A full mailbox leaves the slot to the end of its owner.
    shared_->lent[rng_.Below(kMailboxes)].compare_exchange_strong(empty, slot.token);
  }

  // Redeems a lent token unless its owner's slots ended first, and takes a reference of its own
  // unless the lender let the node go first.
  void Borrow() {
    const std::int32_t token = shared_->lent[rng_.Below(kMailboxes)].exchange(0);
    if (token == 0) return;
    std::uint32_t magic = 0;
    NodeHandle node = 0;
    if (!Take(token, &magic, &node)) {
      Expect(0);
      return;
    }
    if (magic != kLent) {
      Fail("a lent slot lost what its sender wrote");
      return;
    }
    if (AddRef(node) == 1) {
      Keep(node);
    } else {
      Expect(0);
    }
  }

  // Tokens that every thread may try to open at once; whoever opens one closes it, and nobody
  // reads their memory.
  void Contest() {
    std::atomic<std::int32_t>& place = shared_->contested[rng_.Below(kContested)];
    std::int32_t token = place.load();
    if (token == 0 || rng_.Below(4) == 0) {
      jk::SlotRecord slot{};
      if (Call(jk::OP_SLOT_ALLOC, &slot) != 1) {
        Expect(0);
        return;
      }
      const std::int32_t old = place.exchange(slot.token);
      token = old ? old : slot.token;
      if (!old) return;
    }
    jk::SlotRecord slot{};
    slot.token = token;
    if (Call(jk::OP_SLOT_OPEN, &slot) == 1) {
      Expect(Call(jk::OP_SLOT_CLOSE, &token));
    } else {
      Expect(0);
    }
    std::int32_t expected = token;
    place.compare_exchange_strong(expected, 0);
  }

  int index_;
  Shared* shared_;
  Xorshift rng_;
  std::vector<NodeHandle> owned_;  // one reference each
  std::uint64_t epoch_ = 0;        // the last reshape epoch read
};

int Report(const char* what) {
  std::fprintf(stderr, "shared stress: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  if (jksd7::LiveCount(0) != 0 || jksd7::LiveCount(1) != 0)
    return Report("the library was not empty at the start");
  Shared shared;
  shared.root = MakeList(0);
  shared.value = MakeInt(Whole(7), 9);
  for (NodeHandle& list : shared.lists) {
    list = MakeList(1);
    if (!list || Insert(jk::OP_ITEM_INSERT, shared.root, list, -1) != 1) return Report("the shared lists");
  }
  for (std::int32_t id = 1; id <= 3; ++id) {
    const NodeHandle child = MakeList(id);
    if (!child || Insert(jk::OP_CHILD_INSERT, shared.root, child, -1) != 1 || Release(child) != 1) {
      return Report("the root's children");
    }
  }

  std::vector<Worker> workers;
  for (int i = 0; i < kThreads; ++i) workers.emplace_back(i, &shared);
  std::vector<std::thread> threads;
  for (Worker& w : workers) threads.emplace_back([&w] { w.Run(); });
  for (std::thread& t : threads) t.join();

  int failures = 0;
  for (const Worker& w : workers) {
    if (!w.problem.empty()) failures += Report(w.problem.c_str());
  }
  // Tokens still in their mailboxes or contested places: redeemed or closed here.
  for (auto& box : shared.mailboxes) {
    std::int32_t token = box.exchange(0);
    if (!token) continue;
    shared.received.fetch_add(1);
    jk::SlotRecord slot{};
    slot.token = token;
    NodeHandle node = 0;
    if (Call(jk::OP_SLOT_OPEN, &slot) != 1) {
      failures += Report("a token left in a mailbox did not open");
      continue;
    }
    std::memcpy(&node, static_cast<const std::uint8_t*>(slot.slot) + 8, sizeof node);
    if (Call(jk::OP_SLOT_CLOSE, &token) != 1 || Release(node) != 1) failures += Report("a left token's node");
  }
  for (auto& place : shared.contested) {
    std::int32_t token = place.exchange(0);
    if (!token) continue;
    jk::SlotRecord slot{};
    slot.token = token;
    if (Call(jk::OP_SLOT_OPEN, &slot) == 1) Call(jk::OP_SLOT_CLOSE, &token);
  }
  // Lent slots end with their owners; those that were taken are closed already.
  for (std::int32_t i = 0; i < kThreads; ++i) {
    std::int32_t owner = kOwner + i;
    if (Call(jk::OP_SLOT_END_OWNER, &owner) != 1) failures += Report("the lent slots did not end");
  }
  for (auto& box : shared.lent) {
    std::int32_t token = box.exchange(0);
    jk::SlotRecord slot{};
    slot.token = token;
    if (token && Call(jk::OP_SLOT_OPEN, &slot) == 1) failures += Report("a lent slot outlived its owner");
  }
  if (shared.sent.load() != shared.received.load())
    failures += Report("a token sent was not received exactly once");

  // A cycle among the shared lists would keep them alive after these releases.
  for (NodeHandle list : shared.lists) {
    if (Release(list) != 1) failures += Report("a shared list could not be released");
  }
  if (Release(shared.root) != 1 || Release(shared.value) != 1) failures += Report("the shared nodes");
  if (jksd7::LiveCount(0) != 0) failures += Report("nodes are left alive: a cycle, or a lost reference");
  if (jksd7::LiveCount(1) != 0) failures += Report("slots are left alive");
  if (failures) return 1;

  // The pool the Windows module allocates from: blocks made on one thread, freed on another.
  {
    std::atomic<void*> box[32] = {};
    std::atomic<int> torn{0};
    std::vector<std::thread> crossing;
    for (int t = 0; t < 4; ++t) {
      crossing.emplace_back([&, t] {
        Xorshift rng = Xorshift::Seeded(static_cast<std::uint32_t>(t + 1));
        for (int i = 0; i < 20000; ++i) {
          auto* p = static_cast<std::uint32_t*>(jksd7::PoolAllocate(16 + rng.Below(300)));
          if (!p) continue;
          p[0] = static_cast<std::uint32_t>(i);
          p[1] = ~p[0];
          auto* other = static_cast<std::uint32_t*>(box[rng.Below(32)].exchange(p));
          if (other && other[1] != ~other[0]) ++torn;
          jksd7::PoolFree(other);
        }
      });
    }
    for (std::thread& t : crossing) t.join();
    for (auto& b : box) jksd7::PoolFree(b.exchange(nullptr));
    if (torn.load() != 0) return Report("a pool block was handed to two holders");
  }

  // Moves through a subtree that another thread reshapes, as the control's reference makes them.
  const jksd7test::ReshapeWalkResult walk = jksd7test::RunReshapeWalk(2, 4000);
  if (!walk.problem.empty()) return Report(walk.problem.c_str());
  if (walk.trusted == 0 || walk.restarts == 0) return Report("the moves never trusted, or never restarted");
  if (jksd7::LiveCount(0) != 0) return Report("the moves left nodes alive");
  std::printf("reshape walk: %lld moves, %lld from known nodes, %lld resolved whole after a change\n",
              static_cast<long long>(walk.moves), static_cast<long long>(walk.trusted),
              static_cast<long long>(walk.restarts));
  std::printf("shared stress: %d threads, %d operations each, %lld tokens handed over\n", kThreads,
              kOpsPerThread, static_cast<long long>(shared.sent.load()));
  return 0;
}
