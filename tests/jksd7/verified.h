// The verdict of a structure's Verify (nullptr when sound, else what is broken) as a test assertion:
// ASSERT_TRUE(Verified(tree.Verify())) fails with the broken invariant's description.
#pragma once

#include <gtest/gtest.h>

namespace jksd7test {

inline testing::AssertionResult Verified(const char* broken) {
  if (!broken) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "broken: " << broken;
}

}  // namespace jksd7test
