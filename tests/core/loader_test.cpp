// The loader's cases. Each runs in a process of its own, from a directory that holds its own
// jksd7.dll (or none): the gate, linked into the test program, looks beside that program first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/call_core.h"

namespace jk {
namespace {

struct FixtureCall {
  std::uint32_t opcode;
  std::uint64_t argument;
  std::int32_t firstWord;
  NodeHandle handle;
};

// The calls the loaded fixture library received, in order.
std::vector<FixtureCall> FixtureLog() {
  std::vector<FixtureCall> log;
  HMODULE fixture = GetModuleHandleA(kCoreLibraryName);
  if (!fixture) return log;
  auto count =
      reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(fixture, "fixture_call_count")));
  auto get = reinterpret_cast<int (*)(int, std::uint32_t*, std::uint64_t*, std::int32_t*, NodeHandle*)>(
      reinterpret_cast<void*>(GetProcAddress(fixture, "fixture_get_call")));
  if (!count || !get) return log;
  for (int i = 0; i < count(); ++i) {
    FixtureCall c{};
    get(i, &c.opcode, &c.argument, &c.firstWord, &c.handle);
    log.push_back(c);
  }
  return log;
}

std::string OwnDirectory() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/") + 1);
}

struct ErrorQuery {
  std::int32_t result;
  std::int32_t code;
  std::string text;
};

ErrorQuery QueryLastError(int capacity = 512) {
  std::vector<char> buffer(capacity > 0 ? capacity : 1, '#');
  ErrorRecord rec{};
  rec.code = -1;
  rec.text = buffer.data();
  rec.textCapacity = capacity;
  std::int32_t result = CallCore(0, OP_LAST_ERROR, &rec);
  return {result, rec.code, std::string(buffer.data(), strnlen(buffer.data(), buffer.size()))};
}

void ExpectNotLoaded(const std::string& reason) {
  NodeRecord rec{};
  errno = 0;
  EXPECT_EQ(CallCore(0, OP_NODE_CREATE, &rec), 0);
  EXPECT_EQ(errno, EINVAL);
  ErrorQuery q = QueryLastError();
  EXPECT_EQ(q.result, 2);
  EXPECT_EQ(q.code, 2);
  EXPECT_EQ(q.text, "jksdldr: open error in jksd7.dll (" + reason + ")");
  // A rejected module is unloaded again.
  EXPECT_EQ(GetModuleHandleA(kCoreLibraryName), nullptr);
}

void ExpectAcceptedAndAnnounced() {
  NodeRecord rec{};
  rec.handle = 0x55;
  EXPECT_EQ(CallCore(0, OP_NODE_INFO, &rec), 1);
  EXPECT_EQ(CallCore(0, OP_NODE_READ, &rec), 1);
  std::vector<FixtureCall> log = FixtureLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].opcode, OP_CLIENT_VERSION);
  EXPECT_EQ(log[0].firstWord, 0x07020A01);
  EXPECT_EQ(log[1].opcode, OP_NODE_INFO);
  EXPECT_EQ(log[1].argument, reinterpret_cast<std::uintptr_t>(&rec));
  EXPECT_EQ(log[2].opcode, OP_NODE_READ);
  // Once loaded, the error queries go to the library.
  ErrorQuery q = QueryLastError();
  EXPECT_EQ(q.code, 99);
  EXPECT_EQ(q.text, "fixture error");
}

TEST(Loader, Missing) {
  ExpectNotLoaded("Could not load: jksd7.dll");
  // Every call tries again, with the same answer.
  ExpectNotLoaded("Could not load: jksd7.dll");
}

TEST(Loader, MissingErrorQueryForms) {
  // Cut to the capacity, always terminated.
  ErrorQuery cut = QueryLastError(10);
  EXPECT_EQ(cut.result, 2);
  EXPECT_EQ(cut.text, "jksdldr: ");
  // No buffer, or no room: the code only.
  char untouched[4] = {'x', 'y', 'z', 0};
  ErrorRecord rec{};
  rec.text = untouched;
  rec.textCapacity = 0;
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR, &rec), 2);
  EXPECT_EQ(rec.code, 2);
  EXPECT_STREQ(untouched, "xyz");
  rec = ErrorRecord{};
  rec.textCapacity = -5;
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR, &rec), 2);
  EXPECT_EQ(rec.code, 2);
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR, nullptr), 2);
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR_W, nullptr), 2);
  // The 16-bit form.
  char16_t wide[80];
  std::memset(wide, 0xAB, sizeof wide);
  rec = ErrorRecord{};
  rec.text = wide;
  rec.textCapacity = 80;
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR_W, &rec), 2);
  EXPECT_EQ(rec.code, 2);
  EXPECT_EQ(std::u16string(wide), u"jksdldr: open error in jksd7.dll (Could not load: jksd7.dll)");
  rec.textCapacity = 10;
  EXPECT_EQ(CallCore(0, OP_LAST_ERROR_W, &rec), 2);
  EXPECT_EQ(std::u16string(wide), u"jksdldr: ");
}

TEST(Loader, MissingThenInstalledIsRetried) {
  std::string own = OwnDirectory() + kCoreLibraryName;
  DeleteFileA(own.c_str());  // left by an earlier run
  ExpectNotLoaded("Could not load: jksd7.dll");
  ASSERT_TRUE(CopyFileA((OwnDirectory() + "..\\minimum\\jksd7.dll").c_str(), own.c_str(), FALSE));
  ExpectAcceptedAndAnnounced();
}

// Not beside the module that holds the gate, the library is looked for by the platform's default
// search, which takes the PATH.
TEST(Loader, NotBesideFoundByTheDefaultSearch) {
  ASSERT_EQ(GetFileAttributesA((OwnDirectory() + kCoreLibraryName).c_str()), INVALID_FILE_ATTRIBUTES);
  ExpectNotLoaded("Could not load: jksd7.dll");
  char path[32768];
  const DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
  ASSERT_LT(n, sizeof path);
  const std::string searched = OwnDirectory() + "..\\minimum;" + std::string(path, n);
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", searched.c_str()));
  ExpectAcceptedAndAnnounced();
}

TEST(Loader, MissingFromManyThreads) {
  constexpr int kThreads = 16;
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      WaitForSingleObject(go, INFINITE);
      NodeRecord rec{};
      CallCore(0, OP_NODE_CREATE, &rec);
      texts[t] = QueryLastError().text;
    });
  }
  SetEvent(go);
  for (auto& th : threads) th.join();
  CloseHandle(go);
  for (const auto& text : texts)
    EXPECT_EQ(text, "jksdldr: open error in jksd7.dll (Could not load: jksd7.dll)");
}

TEST(Loader, NoEntry) {
  ExpectNotLoaded("No 'jk_call' entry found.");
  ExpectNotLoaded("No 'jk_call' entry found.");
}

TEST(Loader, OldVersion) {
  ExpectNotLoaded("Old version of jksd7.dll.");
}

TEST(Loader, NegativeVersion) {
  ExpectNotLoaded("Old version of jksd7.dll.");
}

TEST(Loader, MinimumVersion) {
  ExpectAcceptedAndAnnounced();
}

TEST(Loader, NoModuleInfo) {
  ExpectAcceptedAndAnnounced();
}

// The whole 64-bit handle reaches the library: on 64-bit as the argument itself, on 32-bit through a
// pointer to it.
TEST(Loader, HandleOpcodesPassTheWholeHandle) {
  EXPECT_EQ(CallCoreWithHandle(OP_NODE_ADDREF, 0x1234567890ull), 1);
  EXPECT_EQ(CallCoreWithHandle(OP_NODE_RELEASE, 0xFEDCBA9876543210ull), 1);
  std::vector<FixtureCall> log = FixtureLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].opcode, OP_CLIENT_VERSION);
  EXPECT_EQ(log[1].opcode, OP_NODE_ADDREF);
  EXPECT_EQ(log[1].handle, 0x1234567890ull);
  EXPECT_EQ(log[2].opcode, OP_NODE_RELEASE);
  EXPECT_EQ(log[2].handle, 0xFEDCBA9876543210ull);
  if constexpr (sizeof(void*) == 8) {
    EXPECT_EQ(log[1].argument, 0x1234567890ull);
    EXPECT_EQ(log[2].argument, 0xFEDCBA9876543210ull);
  } else {
    EXPECT_NE(log[1].argument, 0u);  // a pointer to the handle
  }
}

TEST(Loader, ConcurrentFirstLoad) {
  constexpr int kThreads = 16;
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::int32_t> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      WaitForSingleObject(go, INFINITE);
      NodeRecord rec{};
      results[t] = CallCore(0, OP_NODE_INFO, &rec);
    });
  }
  SetEvent(go);
  for (auto& th : threads) th.join();
  CloseHandle(go);
  for (std::int32_t r : results) EXPECT_EQ(r, 1);
  // One load, one announcement, and it came before every forwarded call.
  std::vector<FixtureCall> log = FixtureLog();
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kThreads + 1));
  EXPECT_EQ(log[0].opcode, OP_CLIENT_VERSION);
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].opcode, OP_NODE_INFO);
}

}  // namespace
}  // namespace jk
