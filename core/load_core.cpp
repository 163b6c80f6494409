#include <cstring>
#include <string>

#include "core/bounded_format.h"
#include "core/call_core.h"
#include "core/loader_state.h"
#include "base/module_path.h"

namespace jk {

LoaderState& Loader() {
  static LoaderState state;
  return state;
}

namespace {

void RejectModule(LoaderState& s, JkCallFn* entry) {
  *entry = nullptr;
  FreeLibrary(s.coreModule);
  s.coreModule = nullptr;
}

// The full path of the library beside the module that holds this code (the control, or a program
// that links the gate); empty when that module's path cannot be had.
std::wstring LibraryBesideThisModule() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&LibraryBesideThisModule), &self)) {
    return {};
  }
  std::wstring path = ModulePath(self);
  const std::size_t folder = path.find_last_of(L"\\/");
  if (folder == std::wstring::npos) return {};
  path.resize(folder + 1);
  for (const char* c = kCoreLibraryName; *c; ++c) path.push_back(static_cast<wchar_t>(*c));
  return path;
}

// The library beside this module first, so that the one installed with the control wins in every
// host, wherever the host's program and current folders are; then the platform's default search.
HMODULE LoadLibraryModule() {
  const std::wstring beside = LibraryBesideThisModule();
  if (!beside.empty()) {
    if (HMODULE module = LoadLibraryW(beside.c_str())) return module;
  }
  return LoadLibraryA(kCoreLibraryName);
}

}  // namespace

// The caller (CallCore) holds the loader's lock.
bool LoadCoreLibrary(JkCallFn* entry) {
  LoaderState& s = Loader();
  s.coreModule = LoadLibraryModule();
  if (!s.coreModule) {
    FormatNarrow(s.loaderMessage, sizeof s.loaderMessage, "Could not load: %hs", kCoreLibraryName);
    s.loaderMessage[255] = 0;
    return false;
  }
  s.loaderMessage[0] = 0;

  *entry = reinterpret_cast<JkCallFn>(reinterpret_cast<void*>(GetProcAddress(s.coreModule, kEntryName)));
  if (!*entry) {
    RejectModule(s, entry);
    FormatNarrow(s.loaderMessage, 255, "%s", "No 'jk_call' entry found.");
    return false;
  }

  if (const void* info = reinterpret_cast<const void*>(GetProcAddress(s.coreModule, kModuleInfoName))) {
    std::int32_t version;
    std::memcpy(&version, static_cast<const char*>(info) + offsetof(ModuleInfo, version), sizeof version);
    if (version < kMinimumLibraryVersion) {
      RejectModule(s, entry);
      FormatNarrow(s.loaderMessage, sizeof s.loaderMessage, "Old version of %hs.", kCoreLibraryName);
      s.loaderMessage[255] = 0;
      return false;
    }
  }

  s.loaderMessage[0] = 0;
  // Straight to the entry: coreEntry is published by CallCore only after this announcement, so no
  // other thread's call can reach the library before it.
  VersionRecord announce{kClientVersion};
  (*entry)(0, OP_CLIENT_VERSION, &announce);
  return true;
}

}  // namespace jk
