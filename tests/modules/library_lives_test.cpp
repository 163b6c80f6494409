// jksd7.dll loaded and unloaded on its own: each life loads the library, makes and reads nodes, writes
// JSON, fails a call (the thread's last error), gives everything back (some lives a large tree, whose
// memory is still due to go back), unloads it and sees it gone.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "base/protocol.h"
#include "tests/modules/module_lives.h"

namespace jk::test {
namespace {

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string Use(JkCallFn call, JkLiveCountFn live) {
  const std::u16string json = u"[1,\"two\",[3.5]]";
  JsonRecord read{0, 0, static_cast<std::int32_t>(json.size()), json.data()};
  if (call(0, OP_NODE_FROM_JSON, &read) != 1) return "FromJson failed";
  JsonRecord write{read.handle, 0, 0, nullptr};
  std::string fault;
  if (call(0, OP_NODE_TO_JSON, &write) != 1)
    fault = "ToJson failed";
  else if (std::u16string(write.text, static_cast<std::size_t>(write.length)) != json)
    fault = "ToJson differs";
  if (call(0, OP_NODE_RELEASE, HandleArgument(read.handle)) != 1) return "release failed";
  if (call(0, OP_NODE_RELEASE, HandleArgument(read.handle)) != 0) return "a stale handle was taken";
  ErrorRecord error{};
  char text[64] = {};
  error.text = text;
  error.textCapacity = sizeof text;
  if (call(0, OP_LAST_ERROR, &error) != 1 || error.code != JK_EINVAL) return "no last error";
  if (live(0) != 0) return "nodes left alive";
  return fault;
}

// Every so often a life frees a tree of more nodes than a table chunk holds just before the module
// unloads, so that a trim is still due then: the unloading cancels it (a trim run later would run
// where the module was).
std::string FreeALargeTree(JkCallFn call, JkLiveCountFn live) {
  std::u16string json = u"[0";
  for (int i = 1; i < 9000; ++i) json += u",0";
  json += u"]";
  JsonRecord read{0, 0, static_cast<std::int32_t>(json.size()), json.data()};
  if (call(0, OP_NODE_FROM_JSON, &read) != 1) return "FromJson of the large tree failed";
  if (call(0, OP_NODE_RELEASE, HandleArgument(read.handle)) != 1) return "release of the large tree failed";
  if (live(0) != 0) return "nodes of the large tree left alive";
  return "";
}
constexpr int kLargeTreeEvery = 50;

std::string LibraryLife() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return "no program path";
  std::wstring beside(path, length);
  beside.resize(beside.find_last_of(L"\\/") + 1);
  for (const char* c = kCoreLibraryName; *c; ++c) beside.push_back(static_cast<wchar_t>(*c));
  HMODULE module = LoadLibraryW(beside.c_str());
  if (!module) return "LoadLibrary failed: " + std::to_string(GetLastError());
  auto call = Export<JkCallFn>(module, kEntryName);
  auto live = Export<JkLiveCountFn>(module, kLiveCountName);
  static std::atomic<int> lives{0};
  std::string fault = call && live ? Use(call, live) : "exports missing";
  if (fault.empty() && ++lives % kLargeTreeEvery == 0) fault = FreeALargeTree(call, live);
  FreeLibrary(module);
  if (fault.empty() && GetModuleHandleW(beside.c_str())) fault = "the library stayed loaded";
  return fault;
}

TEST(LibraryLives, TenThousandLoadsInOneThreadKeepNoThreadStorage) {
  LivesInOneThread(LibraryLife);
}

TEST(LibraryLives, TenThousandLoadsInThreadsOfTheirOwnKeepNoThreadStorage) {
  LivesInThreadsOfTheirOwn(LibraryLife);
}

}  // namespace
}  // namespace jk::test
