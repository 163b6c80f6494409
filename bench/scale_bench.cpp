// Benchmarks of scale, through IDispatch::Invoke on the registered control, under Wine: what a node
// costs in memory, wide nodes (paths, moves and adds at 100 to 100,000 members), deep trees, and
// apartments working side by side. Every figure is a ratio or a time measured in the same run.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/protocol.h"
#include "bench/bench_client.h"

namespace {

using namespace bench;

struct Members {
  explicit Members(const Client& c)
      : variant(c.Id(L"Variant")),
        intValue(c.Id(L"Int")),
        jkvar(c.Id(L"jkvar")),
        createList(c.Id(L"CreateList")),
        addChild(c.Id(L"AddChild")),
        removeChild(c.Id(L"RemoveChild")),
        refAddChild(c.Id(L"RefAddChild")),
        setRefPath(c.Id(L"SetRefPath")),
        refMoveUp(c.Id(L"RefMoveUp")),
        refMoveDown(c.Id(L"RefMoveDown")),
        refMoveNext(c.Id(L"RefMoveNext")),
        refMovePrevious(c.Id(L"RefMovePrevious")),
        refId(c.Id(L"RefId")),
        refInt(c.Id(L"RefInt")),
        nChildren(c.Id(L"NChildren")),
        addListItem(c.Id(L"AddListItem")),
        getErrorCode(c.Id(L"GetErrorCode")) {}
  DISPID variant, intValue, jkvar, createList, addChild, removeChild, refAddChild, setRefPath, refMoveUp,
      refMoveDown, refMoveNext, refMovePrevious, refId, refInt, nChildren, addListItem, getErrorCode;
};

void Method(const Client& c, DISPID id, std::initializer_list<VARIANT> args = {}) {
  Variant r;
  c.Call(id, DISPATCH_METHOD, args, r.get());
}

void Put(const Client& c, DISPID id, VARIANT value) {
  c.Call(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

// A BSTR argument owned for the length of a scope.
class TextArg {
 public:
  explicit TextArg(const std::wstring& s) : v_(Text(s)) {}
  ~TextArg() { VariantClear(&v_); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  VARIANT get() const { return v_; }

 private:
  VARIANT v_;
};

SIZE_T WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// 6. Working set per node of a list of 1,000,000 small integers, put as one VARIANT array. Measured
// first, before other figures have grown the heap.
void BytesPerNode() {
  constexpr LONG kItems = 1000000;
  Variant ints;
  SAFEARRAYBOUND bound{static_cast<ULONG>(kItems), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  VARIANT* items = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&items));
  for (LONG i = 0; i < kItems; ++i) items[i] = I4(i % 1000);
  SafeArrayUnaccessData(array);
  V_VT(ints.get()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(ints.get()) = array;

  Client jk(Create(kControlProgId));
  if (!jk.get()) return;
  const Members m(jk);
  const SIZE_T before = WorkingSet();
  Put(jk, m.variant, Borrow(*ints.get()));
  const SIZE_T after = WorkingSet();
  const double perNode = (static_cast<double>(after) - static_cast<double>(before)) / kItems;
  Report("6. 1,000,000 small integers as a list: working set per node", perNode, "bytes (target <= 64)");
}

// A list root with n children whose ids are 1 to n, the way a client fills one node by node.
void FillChildren(const Client& jk, const Members& m, LONG n) {
  Method(jk, m.createList);
  for (LONG i = 0; i < n; ++i) {
    Method(jk, m.addChild, {I4(-1)});
    TextArg path(L"X=" + std::to_wstring(i));
    Method(jk, m.setRefPath, {path.get()});
    Put(jk, m.refId, I4(i + 1));
  }
}

// 7. The cost of reaching and adding members of a node of 100, 10,000 and 100,000 children, and
// the growth from 100 to 100,000.
void FanOut() {
  Client jk(Create(kControlProgId));
  if (!jk.get()) return;
  const Members m(jk);
  constexpr LONG kSizes[] = {100, 10000, 100000};
  constexpr int kRows = 4;
  const char* const kNames[kRows] = {"SetRefPath by id, the last child", "SetRefPath by position X=n-1",
                                     "RefMoveNext/RefMovePrevious near the end", "AddChild(-1)"};
  double us[kRows][3] = {};
  for (int s = 0; s < 3; ++s) {
    const LONG n = kSizes[s];
    FillChildren(jk, m, n);
    constexpr int kCalls = 2000;
    auto perCall = [&](int calls, const std::function<void()>& fn) { return Best(5, fn) / calls * 1e6; };
    {
      TextArg byId(std::to_wstring(n));
      us[0][s] = perCall(kCalls, [&] {
        for (int i = 0; i < kCalls; ++i) Method(jk, m.setRefPath, {byId.get()});
      });
    }
    {
      TextArg byPosition(L"X=" + std::to_wstring(n - 1));
      us[1][s] = perCall(kCalls, [&] {
        for (int i = 0; i < kCalls; ++i) Method(jk, m.setRefPath, {byPosition.get()});
      });
    }
    {
      TextArg nearEnd(L"X=" + std::to_wstring(n - 2));
      Method(jk, m.setRefPath, {nearEnd.get()});
      us[2][s] = perCall(2 * kCalls, [&] {
        for (int i = 0; i < kCalls; ++i) {
          Method(jk, m.refMoveNext);
          Method(jk, m.refMovePrevious);
        }
      });
    }
    {
      constexpr int kAdds = 100;
      double best = 1e100;
      for (int run = 0; run < 5; ++run) {
        const double start = Now();
        for (int i = 0; i < kAdds; ++i) Method(jk, m.addChild, {I4(-1)});
        best = std::min(best, Now() - start);
        for (int i = 0; i < kAdds; ++i) Method(jk, m.removeChild, {I4(-1)});
      }
      us[3][s] = best / kAdds * 1e6;
    }
  }
  std::printf("%-58s %8s %8s %8s %10s\n", "7. Members of one node, us per call", "100", "10,000", "100,000",
              "100,000/100");
  for (int r = 0; r < kRows; ++r) {
    std::printf("   %-55s %8.2f %8.2f %8.2f %8.2f x (target <= 3.0)\n", kNames[r], us[r][0], us[r][1],
                us[r][2], us[r][2] / us[r][0]);
  }
}

// 7 (continued). Edits anywhere in a node of 100, 10,000 and 100,000 children: AddChild(ix) and
// RemoveChild(ix) at the front before any id lookup, then, once a path has looked up an id (the
// node's id index follows every edit from then on), at the front and in the middle; and the first
// id lookup, which makes the index, per member.
void WideEdits() {
  Client jk(Create(kControlProgId));
  if (!jk.get()) return;
  const Members m(jk);
  constexpr LONG kSizes[] = {100, 10000, 100000};
  constexpr int kRows = 4;
  const char* const kNames[kRows] = {"AddChild(0)+RemoveChild(0), before any id lookup",
                                     "AddChild(0)+RemoveChild(0), after an id lookup",
                                     "AddChild(n/2)+RemoveChild(n/2), after an id lookup",
                                     "the first id lookup (makes the index), per member"};
  const bool targeted[kRows] = {false, true, true, false};
  double us[kRows][3] = {};
  for (int s = 0; s < 3; ++s) {
    const LONG n = kSizes[s];
    FillChildren(jk, m, n);
    auto pairs = [&](LONG at) {
      constexpr int kPairs = 200;
      return Best(5,
                  [&] {
                    for (int i = 0; i < kPairs; ++i) {
                      Method(jk, m.addChild, {I4(at)});
                      Method(jk, m.removeChild, {I4(at)});
                    }
                  }) /
             kPairs * 1e6;
    };
    us[0][s] = pairs(0);
    {
      TextArg byId(std::to_wstring(n));
      const double start = Now();
      Method(jk, m.setRefPath, {byId.get()});
      us[3][s] = (Now() - start) / n * 1e6;
    }
    us[1][s] = pairs(0);
    us[2][s] = pairs(n / 2);
  }
  std::printf("%-58s %8s %8s %8s %10s\n", "   and edits of one node, us per call", "100", "10,000", "100,000",
              "100,000/100");
  for (int r = 0; r < kRows; ++r) {
    std::printf("   %-55s %8.3f %8.3f %8.3f %8.2f x%s\n", kNames[r], us[r][0], us[r][1], us[r][2],
                us[r][2] / us[r][0], targeted[r] ? " (target <= 3.0)" : "");
  }
}

// Figure 7, its lookups by name: a lookup by name among 100 and among 100,000 members, each of its
// own name, through the library's call itself (no member of the control names a node yet): the k-th
// member of a name (OP_MEMBER_BY_NAME) and a path of one name term (OP_PATH_RESOLVE), after the first
// lookup has made the node's index; then the growth from 100 to 100,000.
void NameLookups() {
  HMODULE library = LoadLibraryW(L"jksd7.dll");
  const auto call =
      library
          ? reinterpret_cast<jk::JkCallFn>(reinterpret_cast<void*>(GetProcAddress(library, jk::kEntryName)))
          : nullptr;
  if (!call) {
    std::printf("7, lookups by name: jksd7.dll not found\n");
    return;
  }
  auto release = [&](jk::NodeHandle h) { call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(h)); };
  auto nameOf = [](LONG i) {
    return u"member " + std::u16string(reinterpret_cast<const char16_t*>(std::to_wstring(i).c_str()));
  };
  constexpr LONG kSizes[] = {100, 100000};
  constexpr int kLookups = 20000;
  double us[3][2] = {};
  for (int s = 0; s < 2; ++s) {
    const LONG n = kSizes[s];
    jk::NodeRecord list{};
    list.type = jk::NT_LIST;
    call(0, jk::OP_NODE_CREATE, &list);
    std::vector<jk::NodeHandle> run;
    for (LONG i = 0; i < n; ++i) {
      jk::NodeRecord node{};
      node.type = jk::NT_INT;
      node.size = 4;
      node.count = 1;
      node.data = &i;
      call(0, jk::OP_NODE_CREATE, &node);
      const std::u16string name = nameOf(i);
      jk::NameRecord named{
          node.handle, 0, static_cast<std::int32_t>(name.size()), const_cast<char16_t*>(name.data()), 0, 0};
      call(0, jk::OP_NODE_SET_NAME, &named);
      run.push_back(node.handle);
      if (run.size() == 1000 || i == n - 1) {
        jk::ItemsRecord items{};
        items.list = list.handle;
        items.count = static_cast<std::int32_t>(run.size());
        items.items = run.data();
        call(0, jk::OP_ITEMS_APPEND, &items);
        call(0, jk::OP_NODES_RELEASE, &items);
        run.clear();
      }
    }
    // The names looked up, spread over the whole node, made before the clock starts.
    std::vector<std::u16string> names;
    std::vector<std::string> paths;
    std::uint32_t x = 12345;
    for (int k = 0; k < kLookups; ++k) {
      x = x * 1664525u + 1013904223u;
      const LONG i = static_cast<LONG>(x % static_cast<std::uint32_t>(n));
      names.push_back(nameOf(i));
      paths.push_back("'member%20" + std::to_string(i) + "'");
    }
    jk::NameFindRecord first{list.handle, 0, static_cast<std::int32_t>(names[0].size()), names[0].data(), 0};
    if (call(0, jk::OP_MEMBER_BY_NAME, &first) == 1) release(first.member);  // makes the index
    us[0][s] =
        Best(5,
             [&] {
               for (const std::u16string& name : names) {
                 jk::NameFindRecord r{list.handle, 0, static_cast<std::int32_t>(name.size()), name.data(), 0};
                 if (call(0, jk::OP_MEMBER_BY_NAME, &r) == 1) release(r.member);
               }
             }) /
        kLookups * 1e6;
    us[1][s] = Best(5,
                    [&] {
                      for (const std::string& path : paths) {
                        jk::PathRecord r{list.handle, path.c_str(), 0};
                        if (call(0, jk::OP_PATH_RESOLVE, &r) == 1) release(r.target);
                      }
                    }) /
               kLookups * 1e6;
    // As figure 7 looks up the last child by id: one name, again and again.
    const std::u16string last = nameOf(n - 1);
    us[2][s] =
        Best(5,
             [&] {
               for (int k = 0; k < kLookups; ++k) {
                 jk::NameFindRecord r{list.handle, 0, static_cast<std::int32_t>(last.size()), last.data(), 0};
                 if (call(0, jk::OP_MEMBER_BY_NAME, &r) == 1) release(r.member);
               }
             }) /
        kLookups * 1e6;
    release(list.handle);
  }
  const char* const kRows[3] = {"random names: the member of a name (OP_MEMBER_BY_NAME)",
                                "random names: a path of one name term",
                                "the last member's name, again and again"};
  std::printf("%-58s %8s %8s %10s\n", "   and lookups by name, us per call", "100", "100,000", "100,000/100");
  for (int r = 0; r < 3; ++r)
    std::printf("   %-55s %8.3f %8.3f %8.2f x (target <= 3.0)\n", kRows[r], us[r][0], us[r][1],
                us[r][1] / us[r][0]);
}

// 8. Building a chain of levels with RefAddChild and RefMoveDown, per level, and the growth from
// 1,000 to 10,000 levels; then RefMoveUp back to the top.
void Depth() {
  Client jk(Create(kControlProgId));
  if (!jk.get()) return;
  const Members m(jk);
  TextArg first(L"X=0");
  struct Times {
    double down;  // seconds per level
    double up;
  };
  auto build = [&](int levels) {
    Method(jk, m.createList);
    double start = Now();
    for (int level = 0; level < levels; ++level) {
      Method(jk, m.refAddChild, {I4(-1)});
      Method(jk, m.refMoveDown, {first.get()});
    }
    const double down = (Now() - start) / levels;
    start = Now();
    for (int level = 0; level < levels; ++level) Method(jk, m.refMoveUp);
    const double up = (Now() - start) / levels;
    Method(jk, m.createList);  // the chain goes
    return Times{down, up};
  };
  // The best of three runs of each: the figures are small enough for a shared machine to blur.
  auto best = [&](int levels) {
    Times t = build(levels);
    for (int run = 1; run < 3; ++run) {
      const Times again = build(levels);
      t = {std::min(t.down, again.down), std::min(t.up, again.up)};
    }
    return t;
  };
  const Times shallow = best(1000);
  const Times deep = best(10000);
  std::printf("%-58s %8.2f ms (%.2f us per level)\n", "8. 10,000 levels built with RefAddChild, RefMoveDown",
              deep.down * 1e7, deep.down * 1e6);
  Report("   per level at 10,000 / per level at 1,000 levels", deep.down / shallow.down, "x");
  std::printf("%-58s %8.2f us per level\n", "   RefMoveUp back to the top from 10,000 levels", deep.up * 1e6);
  Report("   per level at 10,000 / per level at 1,000 levels", deep.up / shallow.up, "x");
}

// 9. Calls per second of 1, 2, 4 and 8 apartments, each with its own control; over one thread. Calls
// (or copies) per second of 8 threads over 1 for the other kinds of work.
struct Apartments {
  // kMakeAndDrop: a new 8-item list a round (CreateList, AddListItem), each item set and read, the
  // last round's list dropped; kVariantCopy: no control, VariantCopy and VariantClear of a 64-item
  // array, the platform's own allocation.
  enum class Work { kOwnTree, kSharedTree, kNoLibrary, kMakeAndDrop, kVariantCopy };

  // Calls per second of all threads together.
  static double Run(int threads, Work work, const std::vector<LONG>& tokens) {
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::vector<long long> calls(static_cast<std::size_t>(threads), 0);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
          Client jk(Create(kControlProgId));
          const Members m(jk);
          if (work == Work::kSharedTree) {
            Put(jk, m.jkvar, I4(tokens[static_cast<std::size_t>(t)]));
          } else if (work != Work::kMakeAndDrop && work != Work::kVariantCopy) {
            FillChildren(jk, m, 10);
          }
          TextArg path(std::to_wstring(3 + t % 5));
          const TextArg itemPaths[] = {TextArg(L"X=0"), TextArg(L"X=1"), TextArg(L"X=2"), TextArg(L"X=3"),
                                       TextArg(L"X=4"), TextArg(L"X=5"), TextArg(L"X=6"), TextArg(L"X=7")};
          Variant array;
          if (work == Work::kVariantCopy) {
            SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 64);
            V_VT(array.get()) = VT_ARRAY | VT_I4;
            V_ARRAY(array.get()) = sa;
          }
          ready.fetch_add(1);
          WaitForSingleObject(go, INFINITE);
          long long n = 0;
          while (!stop.load(std::memory_order_relaxed)) {
            if (work == Work::kNoLibrary) {
              for (int i = 0; i < 4; ++i) IntResult(jk, m.getErrorCode, DISPATCH_METHOD);
              n += 4;
            } else if (work == Work::kMakeAndDrop) {
              Method(jk, m.createList);
              for (int i = 0; i < 8; ++i) Method(jk, m.addListItem, {I4(-1)});
              for (int i = 0; i < 8; ++i) {
                Method(jk, m.setRefPath, {itemPaths[i].get()});
                Put(jk, m.refInt, I4(i));
                IntResult(jk, m.refInt, DISPATCH_PROPERTYGET);
              }
              n += 33;  // a round's calls
            } else if (work == Work::kVariantCopy) {
              VARIANT copy;
              VariantInit(&copy);
              VariantCopy(&copy, array.get());
              VariantClear(&copy);
              ++n;  // a copy
            } else {
              Method(jk, m.setRefPath, {path.get()});
              Put(jk, m.refInt, I4(static_cast<LONG>(n)));
              IntResult(jk, m.refInt, DISPATCH_PROPERTYGET);
              IntResult(jk, m.nChildren, DISPATCH_PROPERTYGET);
              n += 4;
            }
          }
          calls[static_cast<std::size_t>(t)] = n;
        }
        CoUninitialize();
      });
    }
    while (ready.load() != threads) Sleep(1);
    const double start = Now();
    SetEvent(go);
    Sleep(400);
    stop.store(true);
    const double seconds = Now() - start;
    for (std::thread& th : pool) th.join();
    CloseHandle(go);
    long long total = 0;
    for (long long n : calls) total += n;
    return static_cast<double>(total) / seconds;
  }

  static double BestOf(int threads, Work work, const std::vector<LONG>& tokens) {
    double best = 0;
    for (int run = 0; run < 3; ++run) best = std::max(best, Run(threads, work, tokens));
    return best;
  }
};

void Threads() {
  using Work = Apartments::Work;
  const double one = Apartments::BestOf(1, Work::kOwnTree, {});
  std::printf("%-58s %8.0f calls/s\n", "9. Apartments, each with its own control and tree: 1 thread", one);
  for (int threads : {2, 4, 8}) {
    const double rate = Apartments::BestOf(threads, Work::kOwnTree, {});
    char name[64];
    std::snprintf(name, sizeof name, "   %d threads / 1 thread", threads);
    Report(name, rate / one, threads == 8 ? "x (target >= 6.0)" : "x");
  }
  // Nodes made and dropped by each thread on its own, beside the platform's allocation in the same run.
  const double makeOne = Apartments::BestOf(1, Work::kMakeAndDrop, {});
  const double makeEight = Apartments::BestOf(8, Work::kMakeAndDrop, {});
  Report("   making and dropping 8-item lists: 8 threads / 1", makeEight / makeOne, "x (target >= 4.0)");
  const double copyOne = Apartments::BestOf(1, Work::kVariantCopy, {});
  const double copyEight = Apartments::BestOf(8, Work::kVariantCopy, {});
  Report("   VariantCopy of a 64-item array: 8 threads / 1", copyEight / copyOne, "x");
  const double bareOne = Apartments::BestOf(1, Work::kNoLibrary, {});
  const double bareEight = Apartments::BestOf(8, Work::kNoLibrary, {});
  Report("   calls that do not reach the library: 8 threads / 1", bareEight / bareOne, "x");

  // Eight controls on one tree, attached by tokens of the control that built it.
  Client owner(Create(kControlProgId));
  if (!owner.get()) return;
  const Members m(owner);
  FillChildren(owner, m, 10);
  auto tokens = [&] {
    std::vector<LONG> t;
    for (int i = 0; i < 8; ++i) t.push_back(IntResult(owner, m.jkvar, DISPATCH_PROPERTYGET));
    return t;
  };
  double shared = 0;
  for (int run = 0; run < 3; ++run)
    shared = std::max(shared, Apartments::Run(8, Work::kSharedTree, tokens()));
  Report("   8 threads sharing one tree / 1 thread on its own", shared / one, "x (target >= 1.0)");
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  BytesPerNode();
  FanOut();
  WideEdits();
  NameLookups();
  Depth();
  Threads();
  CoUninitialize();
  return 0;
}
