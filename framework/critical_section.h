// A critical section owned by one object, and a scope that holds it. The section lives in memory of
// its own, held by an owner on UniqueAny, since an initialised CRITICAL_SECTION must never move.
#pragma once

#include <windows.h>

#include <new>

#include "base/unique_any.h"

namespace jk {

inline void DeleteSection(CRITICAL_SECTION* cs) {
  DeleteCriticalSection(cs);
  delete cs;
}

using SectionOwner = UniqueAny<HandleTraits<CRITICAL_SECTION*, DeleteSection>>;

class CriticalSection {
 public:
  // Throws std::bad_alloc when the system cannot initialise the section (object construction then
  // fails; class factories turn that into E_OUTOFMEMORY).
  CriticalSection() {
    auto* cs = new CRITICAL_SECTION;
    if (!InitializeCriticalSectionAndSpinCount(cs, 0)) {
      delete cs;
      throw std::bad_alloc();
    }
    cs_.Reset(cs);
  }

  void Enter() { EnterCriticalSection(cs_.Get()); }
  void Leave() { LeaveCriticalSection(cs_.Get()); }

 private:
  SectionOwner cs_;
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
