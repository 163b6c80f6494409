// One index of the system's thread storage for the Windows module, taken at its first use and given
// back when the module unloads (CloseAll from DllMain), so a module that a host loads and frees any
// number of times keeps none. After CloseAll an index answers TLS_OUT_OF_INDEXES, which every user
// already handles (the system may have none to give).
#pragma once

#include <windows.h>

#include <atomic>

namespace jksd7 {

class ThreadSlot {
 public:
  constexpr ThreadSlot() = default;
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  DWORD Index() {
    const DWORD index = index_.load(std::memory_order_acquire);
    return index == kUntaken ? Take() : index;
  }

  // Frees every slot taken; for DLL_PROCESS_DETACH, when no other thread runs the module's code.
  static void CloseAll();

 private:
  static constexpr DWORD kUntaken = TLS_OUT_OF_INDEXES - 1;  // above every index the system gives
  DWORD Take();

  std::atomic<DWORD> index_{kUntaken};
  ThreadSlot* next_ = nullptr;  // the slots taken, for CloseAll
};

}  // namespace jksd7
