#include "core/call_core.h"

#include <cerrno>

#include "core/bounded_format.h"
#include "core/loader_state.h"

namespace jk {
namespace {

// The gate's answer to the error queries while the library is not loaded. The caller holds the
// loader's lock, so loaderMessage is stable. Kept out of line: inlined into CallCoreWithHandle, GCC
// would warn of the handle's 8 bytes read as an error record, on a path that the opcode rules out.
[[gnu::noinline]] std::int32_t AnswerNotLoaded(std::uint32_t opcode, void* record) {
  LoaderState& s = Loader();
  if (opcode != OP_LAST_ERROR && opcode != OP_LAST_ERROR_W) {
    errno = EINVAL;
    return 0;
  }
  if (record) {
    auto* error = static_cast<ErrorRecord*>(record);
    error->code = kCannotLoadCode;
    const int capacity = error->textCapacity;
    if (error->text && capacity > 0) {
      if (opcode == OP_LAST_ERROR_W) {
        auto* text = static_cast<char16_t*>(error->text);
        FormatWide(text, capacity, u"jksdldr: open error in %hs (%hs)", kCoreLibraryName, s.loaderMessage);
        text[capacity - 1] = 0;
      } else {
        auto* text = static_cast<char*>(error->text);
        FormatNarrow(text, capacity, "jksdldr: open error in %s (%s)", kCoreLibraryName, s.loaderMessage);
        text[capacity - 1] = 0;
      }
    }
  }
  return kCannotLoadCode;
}

}  // namespace

std::int32_t CallCore(std::uint32_t flags, std::uint32_t opcode, void* record) {
  LoaderState& s = Loader();
  JkCallFn entry = s.coreEntry.load(std::memory_order_acquire);
  if (!entry) {
    LoaderLock lock;
    entry = s.coreEntry.load(std::memory_order_acquire);
    if (!entry) {
      JkCallFn loaded = nullptr;
      LoadCoreLibrary(&loaded);
      if (loaded) {
        s.coreEntry.store(loaded, std::memory_order_release);
        entry = loaded;
      } else {
        return AnswerNotLoaded(opcode, record);
      }
    }
  }
  return entry(flags, opcode, record);
}

std::int32_t CallCoreWithHandle(std::uint32_t opcode, NodeHandle handle) {
  return CallCore(0, opcode, HandleArgument(handle));
}

}  // namespace jk
