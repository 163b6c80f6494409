#include <cstring>

#include "core/bounded_format.h"
#include "core/call_core.h"
#include "core/loader_state.h"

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

}  // namespace

// The caller (CallCore) holds the loader's lock.
bool LoadCoreLibrary(JkCallFn* entry) {
  LoaderState& s = Loader();
  s.coreModule = LoadLibraryA(kCoreLibraryName);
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
