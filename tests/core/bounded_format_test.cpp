#include "core/bounded_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace jk {
namespace {

TEST(BoundedFormat, NarrowConversions) {
  char out[64];
  EXPECT_EQ(FormatNarrow(out, sizeof out, "Could not load: %hs", "jksd7.dll"), 25);
  EXPECT_STREQ(out, "Could not load: jksd7.dll");
  FormatNarrow(out, sizeof out, "%s%d%s", "a/b,X=", -12, "zz");
  EXPECT_STREQ(out, "a/b,X=-12zz");
  FormatNarrow(out, sizeof out, "%d|%d|100%%", 2147483647, -2147483647 - 1);
  EXPECT_STREQ(out, "2147483647|-2147483648|100%");
  FormatNarrow(out, sizeof out, "[%s]", static_cast<const char*>(nullptr));
  EXPECT_STREQ(out, "[(null)]");
}

TEST(BoundedFormat, CutsAndTerminates) {
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(FormatNarrow(out, 5, "%s", "abcdefgh"), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(out[5], '#');  // nothing written past the capacity
  EXPECT_EQ(FormatNarrow(out, 1, "%s", "abc"), 0);
  EXPECT_STREQ(out, "");
  out[0] = '#';
  EXPECT_EQ(FormatNarrow(out, 0, "%s", "abc"), 0);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(FormatNarrow(nullptr, 10, "%s", "abc"), 0);
}

TEST(BoundedFormat, WideWidensNarrowArguments) {
  char16_t out[64];
  FormatWide(out, 64, u"jksdldr: open error in %hs (%hs)", "jksd7.dll", "Old version of jksd7.dll.");
  EXPECT_EQ(std::u16string(out), u"jksdldr: open error in jksd7.dll (Old version of jksd7.dll.)");
  FormatWide(out, 4, u"%hs", "\xE9t\xE9!");  // ANSI 1252: e-acute
  EXPECT_EQ(std::u16string(out), u"\u00e9t\u00e9");
}

}  // namespace
}  // namespace jk
