// The one ANSI/UTF-16 conversion, the same table natively (where Windows-1252 stands in for the code
// page) and under Wine (the system's code page 1252, which the Wine runner's locale gives): the
// stand-in converts as the system does.
#include "base/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace jk {
namespace {

#ifdef _WIN32
TEST(AnsiText, RunsUnderCodePage1252) {
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner's locale gives code page 1252";
}
#endif

// Windows-1252 bytes 0x80 to 0x9F, written out from the code page's chart; the five bytes the
// chart leaves undefined stand for the code point of their value.
constexpr char16_t kChart80To9F[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

TEST(AnsiText, EveryByteWidensAsTheChartSaysAndNarrowsBack) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string narrow(1, static_cast<char>(b));
    std::u16string wide;
    ASSERT_TRUE(AnsiToUtf16(narrow.c_str(), wide));
    const char16_t expected = b >= 0x80 && b < 0xA0 ? kChart80To9F[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(wide, std::u16string(1, expected));
    std::string back;
    ASSERT_TRUE(Utf16ToAnsi(wide.data(), wide.size(), back));
    EXPECT_EQ(back, narrow);
    EXPECT_FALSE(IsAnsiLeadByte(static_cast<unsigned char>(b)));
  }
}

TEST(AnsiText, TextsBothWays) {
  const struct {
    const char* what;
    std::string narrow;
    std::u16string wide;
  } kCases[] = {
      {"nothing", "", u""},
      {"ASCII", "JkVariant 7/X=0", u"JkVariant 7/X=0"},
      {"accents and the euro", "caf\xE9 \x80 5", u"caf\u00E9 \u20AC 5"},
      {"a zero byte inside", std::string("a\0\xE9", 3), std::u16string(u"a\0\u00E9", 3)},
      {"the chart's ends", "\x7F\x80\x9F\xA0\xFF", u"\u007F\u20AC\u0178\u00A0\u00FF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::u16string wide = u"stale";
    EXPECT_TRUE(AnsiToUtf16(c.narrow.data(), c.narrow.size(), wide));
    EXPECT_EQ(wide, c.wide);
    std::string narrow = "stale";
    EXPECT_TRUE(Utf16ToAnsi(c.wide.data(), c.wide.size(), narrow));
    EXPECT_EQ(narrow, c.narrow);
  }
}

TEST(AnsiText, CharactersTheCodePageLacksBecomeQuestionMarks) {
  const struct {
    const char* what;
    std::u16string wide;
    std::string narrow;
  } kCases[] = {
      {"a CJK character", u"a\u4e2d!", "a?!"},
      {"C1 controls the chart gives other bytes", u"\u0080\u009F", "??"},
      {"a surrogate pair, two units", u"a\U0001F600b", "a??b"},
      {"a lone surrogate", u"\xD800 \xDC00", "? ?"},
      {"the replacement character", u"\uFFFD", "?"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string narrow;
    EXPECT_TRUE(Utf16ToAnsi(c.wide.data(), c.wide.size(), narrow));
    EXPECT_EQ(narrow, c.narrow);
  }
}

TEST(AnsiText, NullTextIsEmptyAndAsciiIsSeen) {
  std::u16string wide = u"stale";
  EXPECT_TRUE(AnsiToUtf16(nullptr, wide));
  EXPECT_TRUE(wide.empty());
  std::string narrow = "stale";
  EXPECT_TRUE(Utf16ToAnsi(nullptr, 3, narrow));
  EXPECT_TRUE(narrow.empty());
  EXPECT_TRUE(AnsiToUtf16("zero-terminated", wide));
  EXPECT_EQ(wide, u"zero-terminated");

  EXPECT_TRUE(IsAscii("plain\x7F", 6));
  EXPECT_FALSE(IsAscii("caf\xE9", 4));
  EXPECT_TRUE(IsAscii("caf\xE9", 3));
  EXPECT_TRUE(IsAscii(u"plain", 5));
  EXPECT_FALSE(IsAscii(u"\u0080", 1));
}

}  // namespace
}  // namespace jk
