// A critical section owned by one object, and a scope that holds it.
#pragma once

#include <windows.h>

#include <new>

namespace jk {

class CriticalSection {
 public:
  // Throws std::bad_alloc when the system cannot initialise the section (object construction then
  // fails; class factories turn that into E_OUTOFMEMORY).
  CriticalSection() {
    if (!InitializeCriticalSectionAndSpinCount(&cs_, 0)) throw std::bad_alloc();
  }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  ~CriticalSection() { DeleteCriticalSection(&cs_); }

  void Enter() { EnterCriticalSection(&cs_); }
  void Leave() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

class CriticalSectionScope {
 public:
  explicit CriticalSectionScope(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  CriticalSectionScope(const CriticalSectionScope&) = delete;
  CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;
  ~CriticalSectionScope() { cs_.Leave(); }

 private:
  CriticalSection& cs_;
};

}  // namespace jk
