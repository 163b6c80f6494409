// Debug assertions of preconditions and structure invariants. JK_ASSERT(cond) stops the process when
// `cond` is false in builds that define JK_CHECKS (the sanitizer build and the checked builds the
// Wine tests link), and compiles to nothing otherwise, so shipped modules pay nothing for it: the
// condition is not evaluated there, so it must have no effect of its own.
//
// A failed check writes where it failed to stderr and aborts: under a debugger or a test runner that
// is a stop at the broken invariant, not a later crash somewhere else.
#pragma once

#if defined(JK_CHECKS)
#include <cstdio>
#include <cstdlib>

namespace jk {
[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  // tools/check-unchecked.sh finds this text in a module built with the checks.
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
}  // namespace jk

#define JK_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::jk::AssertionFailed(#cond, __FILE__, __LINE__))
#define JK_CHECKS_ON 1
#else
#define JK_ASSERT(cond) static_cast<void>(0)
#define JK_CHECKS_ON 0
#endif
