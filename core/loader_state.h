// The process-wide state of the core library loader, shared by every control of the process.
#pragma once

#include <windows.h>

#include <atomic>

#include "base/protocol.h"

namespace jk {

struct LoaderState {
  HMODULE coreModule = nullptr;
  // Published only after the library has been accepted and told the control's version, so a thread
  // that sees it non-null may forward at once.
  std::atomic<JkCallFn> coreEntry{nullptr};
  // Why the last load attempt failed; empty after a success. Byte 255 is always 0.
  char loaderMessage[256] = {};
  // Serialises load attempts and the reading of loaderMessage: one load, one coreEntry, one message
  // at a time, whichever threads reach the gate together.
  SRWLOCK lock = SRWLOCK_INIT;
};

LoaderState& Loader();

// RAII holder of the loader's lock.
class LoaderLock {
 public:
  LoaderLock() { AcquireSRWLockExclusive(&Loader().lock); }
  ~LoaderLock() { ReleaseSRWLockExclusive(&Loader().lock); }
  LoaderLock(const LoaderLock&) = delete;
  LoaderLock& operator=(const LoaderLock&) = delete;
};

}  // namespace jk
