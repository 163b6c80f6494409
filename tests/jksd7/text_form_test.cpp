// Reads as text: the text forms of every kind of value, narrow and wide text through the ANSI code
// page (Windows-1252 here), and how text is cut to the capacity.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

// Checks what a read as text delivers, first the form itself and then how it is cut. A table pairs
// node factories with expected strings, and one test runs every row through ReadText with ample
// room. The cutting tests use ReadCut and ReadWide instead, which fill a larger buffer with '#',
// read with a chosen capacity and check that nothing at or past the capacity changed. Both return
// the whole capacity, terminators included, so the expected strings are built with explicit
// lengths.
class TextForm : public LibraryTest {};

// The maker is a plain function pointer, so the lambdas in the table can't capture. Nodes are made
// only when a row runs; nodes built with the table would already be alive when SetUp checks for
// none.
struct FormCase {
  const char* name;
  Owned (*make)();
  const char* text;
};

const FormCase kForms[] = {
    {"int", [] { return MakeInt(42, 4); }, "42"},
    {"negative int1", [] { return MakeInt(-7, 1); }, "-7"},
    {"int8 min", [] { return MakeInt(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
    {"uint8 max", [] { return MakeUInt(~std::uint64_t{0}); }, "18446744073709551615"},
    {"uint1", [] { return MakeUInt(200, 1); }, "200"},
    {"2.5", [] { return MakeReal(2.5); }, "2.5"},
    {"0.1", [] { return MakeReal(0.1); }, "0.1"},
    {"1e20", [] { return MakeReal(1e20); }, "1e+20"},
    {"1e-7", [] { return MakeReal(1e-7); }, "1e-07"},
    {"100", [] { return MakeReal(100.0); }, "100"},
    {"123456789012", [] { return MakeReal(123456789012.0); }, "123456789012"},
    {"-0", [] { return MakeReal(-0.0); }, "-0"},
    {"1/3", [] { return MakeReal(1.0 / 3); }, "0.3333333333333333"},
    {"real4 0.1", [] { return MakeReal4(0.1f); }, "0.1"},
    {"real4 1/3", [] { return MakeReal4(1.0f / 3); }, "0.33333334"},
    {"date and time", [] { return MakeTime(0x50775D8006D06014ull); }, "2012-04-27 12:00:00"},
    {"date alone", [] { return MakeTime(0xFFFFFFFFF8472013ull); }, "2000-01-01"},
    {"before 1899-12-30", [] { return MakeTime(0x283BAEC007731812ull); }, "1899-12-29 06:00:00"},
    {"9999-12-31", [] { return MakeTime(0xFFFFFFFFFFF31863ull); }, "9999-12-31"},
    {"0100-01-01", [] { return MakeTime(0xFFFFFFFFF8440001ull); }, "0100-01-01"},
    {"time alone",
     [] { return MakeTime((jk::PACKED_TIME_UNSET & ((1ull << 27) - 1)) | (43200000000ull << 27)); },
     "12:00:00"},
    {"microseconds",
     [] { return MakeTime(jk::MicrosecondsToPackedTime((734619 * 86400ll + 3723) * 1000000 + 45)); },
     "2012-04-27 01:02:03.000045"},
    {"2000-01-01 spelled as day 1 of year 2000",
     [] {
       // Starting from the unset value leaves the time of day unset, so only the date is printed.
       // The year is split in two: century 20 and year 0 make 2000.
       jk::PackedFields f = jk::SplitPackedTime(jk::PACKED_TIME_UNSET);
       f.century = 20;
       f.yearInCentury = 0;
       f.month = 1;
       f.day = 1;
       return MakeTime(jk::JoinPackedTime(f));
     },
     "2000-01-01"},
    {"no date, no time", [] { return MakeTime(jk::PACKED_TIME_UNSET); }, ""},
    {"int array",
     [] {
       // For arrays the size is that of one element and the count is the number of elements: 2
       // bytes, three times.
       const std::int16_t v[] = {1, -2, 3};
       return Create(jk::NT_INT_ARRAY, 2, 3, v);
     },
     "[1, -2, 3]"},
    {"empty array", [] { return Create(jk::NT_REAL_ARRAY, 8, 0, nullptr); }, "[]"},
    {"real array",
     [] {
       const double v[] = {0.5, 1e20};
       return Create(jk::NT_REAL_ARRAY, 8, 2, v);
     },
     "[0.5, 1e+20]"},
    {"real4 array",
     [] {
       const float v[] = {0.1f, 2.0f};
       return Create(jk::NT_REAL_ARRAY, 4, 2, v);
     },
     "[0.1, 2]"},
    {"time array",
     [] {
       // Each element takes the form it would have alone, so a full time and a bare date can stand
       // side by side.
       const jk::PackedTime v[] = {0x50775D8006D06014ull, 0xFFFFFFFFF8472013ull};
       return Create(jk::NT_TIME_ARRAY, 8, 2, v);
     },
     "[2012-04-27 12:00:00, 2000-01-01]"},
    {"bytes",
     [] {
       // Unlike an array, a byte block puts its length in the size and has count 1. Each byte
       // becomes two lowercase digits, so 0x00 still shows as 00.
       const std::uint8_t v[] = {0x00, 0xAB, 0x10, 0xFF};
       return Create(jk::NT_BYTES, 4, 1, v);
     },
     "00ab10ff"},
    {"narrow text", [] { return MakeText("hello world"); }, "hello world"},
    {"narrow text with an inner zero", [] { return Create(jk::NT_STRING, 5, 1, "ab\0c"); }, "ab"},
    {"empty narrow text", [] { return Create(jk::NT_STRING, 0, 1, nullptr); }, ""},
    {"wide text", [] { return MakeWide(u"wide"); }, "wide"},
    {"wide text through Windows-1252", [] { return MakeWide(u"h\u00e9 \u20ac \u4e2d!"); }, "h\xe9 \x80 ?!"},
    {"empty node", [] { return MakeEmpty(); }, ""},
    {"empty list", [] { return MakeList(); }, "[]"},
};

TEST_F(TextForm, FormsOfEveryKindOfValue) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    Owned node = c.make();
    // Fatal, because reading from an empty owner would only hide the reason; the message gives the
    // library's own error. A wrong text below doesn't stop the remaining rows.
    ASSERT_TRUE(node) << GetLastError().text;
    EXPECT_EQ(ReadText(node.get()), c.text);
  }
}

TEST_F(TextForm, NestedListsShowTheirItems) {
  Owned list = MakeList();
  Owned inner = MakeList();
  // The temporary owner releases its reference at the end of this statement, so from then on the
  // item lives only through the list's own reference.
  ASSERT_EQ(InsertItem(list.get(), MakeInt(1).get()), 1);
  ASSERT_EQ(InsertItem(list.get(), MakeText("abc").get()), 1);
  ASSERT_EQ(InsertItem(inner.get(), MakeReal(2.5).get()), 1);
  ASSERT_EQ(InsertItem(inner.get(), MakeList().get()), 1);
  ASSERT_EQ(InsertItem(list.get(), inner.get()), 1);
  // An empty node has empty text but keeps its place, which gives the two separators in a row in
  // the expected string.
  ASSERT_EQ(InsertItem(list.get(), MakeEmpty().get()), 1);
  ASSERT_EQ(InsertItem(list.get(), inner.get()), 1);         // shared: shown twice
  ASSERT_EQ(InsertChild(list.get(), MakeInt(99).get()), 1);  // children are not part of the value
  EXPECT_EQ(ReadText(list.get()), "[1, abc, [2.5, []], , [2.5, []]]");
}

// The text of `node` read as narrow text with `capacity`, into a larger buffer of sentinels.
std::string ReadCut(NodeHandle node, std::int32_t capacity, bool* ok) {
  std::vector<char> buf(static_cast<std::size_t>(capacity) + 8, '#');
  // The size says 32 whatever the capacity is, so the sentinels also show that the capacity alone
  // limits what is written.
  jk::NodeRecord r = Record(jk::NT_STRING, 32, 1, buf.data());
  r.handle = node;
  r.capacity = capacity;
  *ok = Call(jk::OP_NODE_READ, &r) == 1;
  for (std::size_t i = static_cast<std::size_t>(capacity); i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << i;
  return std::string(buf.data(), static_cast<std::size_t>(capacity));
}

TEST_F(TextForm, NarrowTextIsCutSoTheTerminatorFits) {
  Owned node = MakeText("abcdef");
  // When the text doesn't fit, one byte of the capacity goes to the terminator: capacity 5
  // delivers four letters and a zero. At exactly 6 there is no terminator, so a caller must stop
  // at the capacity and not rely on finding a zero.
  struct Case {
    std::int32_t capacity;
    std::string delivered;  // the whole buffer up to the capacity
  } cases[] = {
      {7, std::string("abcdef\0", 7)},  // with its terminator
      {6, "abcdef"},                    // fits exactly: whole, no terminator
      {5, std::string("abcd\0", 5)},
      {3, std::string("ab\0", 3)},
      {1, std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    bool ok;
    EXPECT_EQ(ReadCut(node.get(), c.capacity, &ok), c.delivered);
    EXPECT_TRUE(ok);
  }
  // With no room even for a terminator, text that isn't empty is refused instead of cut.
  bool ok;
  ReadCut(node.get(), 0, &ok);
  EXPECT_FALSE(ok);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_ERANGE);
  EXPECT_EQ(e.text, "jksd7: the value does not fit the buffer");
  // Empty text fits a capacity of 0, even with no buffer at all.
  Owned empty = MakeEmpty();
  jk::NodeRecord r = Record(jk::NT_STRING, 0, 0, nullptr);
  r.handle = empty.get();
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
}

TEST_F(TextForm, TextFormsAreCutToo) {
  const std::int32_t v[] = {1, 2, 3};
  Owned array = Create(jk::NT_INT_ARRAY, 4, 3, v);
  bool ok;
  // The whole form "[1, 2, 3]" takes 9 bytes. Capacity 5 leaves four for text, and the cut falls
  // wherever they end, here after a separator.
  EXPECT_EQ(ReadCut(array.get(), 5, &ok), std::string("[1, \0", 5));
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadCut(array.get(), 9, &ok), "[1, 2, 3]");
  Owned real = MakeReal(0.1);
  EXPECT_EQ(ReadCut(real.get(), 3, &ok), "0.1");
  // A cut number can still look like a number: 0.1 arrives as 0.
  EXPECT_EQ(ReadCut(real.get(), 2, &ok), std::string("0\0", 2));
}

// The node's text read as 16-bit text with a capacity in bytes, into a larger buffer of sentinels.
std::u16string ReadWide(NodeHandle node, std::int32_t capacityBytes, bool* ok) {
  // An odd capacity rounds down to whole units: 5 bytes give 2 units, and the sentinel check
  // starts at the third, so the spare byte must stay untouched as well.
  std::vector<char16_t> buf(static_cast<std::size_t>(capacityBytes) / 2 + 4, u'#');
  jk::NodeRecord r = Record(jk::NT_WSTRING, 0, 1, buf.data());
  r.handle = node;
  r.capacity = capacityBytes;
  *ok = Call(jk::OP_NODE_READ, &r) == 1;
  const std::size_t units = static_cast<std::size_t>(capacityBytes) / 2;
  for (std::size_t i = units; i < buf.size(); ++i) EXPECT_EQ(buf[i], u'#') << i;
  return std::u16string(buf.data(), units);
}

TEST_F(TextForm, WideTextIsDeliveredWholeWhenItFitsExactly) {
  Owned node = MakeWide(u"abc");
  bool ok;
  // As the control reads it: 2 x size bytes, no room for a terminator.
  EXPECT_EQ(ReadWide(node.get(), 6, &ok), u"abc");
  EXPECT_TRUE(ok);
  // Eight bytes are four units, enough for the three letters and a terminator.
  EXPECT_EQ(ReadWide(node.get(), 8, &ok), std::u16string(u"abc\0", 4));
  EXPECT_EQ(ReadWide(node.get(), 5, &ok), std::u16string(u"a\0", 2));  // two units of room
  EXPECT_EQ(ReadWide(node.get(), 4, &ok), std::u16string(u"a\0", 2));
  EXPECT_TRUE(ok);
  // One byte can't hold a single unit, so this is refused just as capacity 0 is for narrow text.
  ReadWide(node.get(), 1, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastCode(), jk::JK_ERANGE);
}

TEST_F(TextForm, CutsNeverSplitASurrogatePair) {
  const std::u16string text = u"a\U0001F600b";  // a, a pair, b
  Owned node = MakeWide(text);
  bool ok;
  // The pair counts as two units, so the text is four units long and fits 8 bytes exactly, without
  // a terminator.
  EXPECT_EQ(ReadWide(node.get(), 8, &ok), text);
  // Three units of room: "a" and the pair fit, "b" does not, and the terminator takes the pair's place.
  EXPECT_EQ(ReadWide(node.get(), 6, &ok).substr(0, 2), std::u16string(u"a\0", 2));
  EXPECT_TRUE(ok);
}

TEST_F(TextForm, NarrowAndOtherValuesReadAsWideText) {
  Owned narrow = MakeText("h\xe9 \x80");
  bool ok;
  // Each byte becomes one unit through the code page, 0xE9 turning into U+00E9 and 0x80 into
  // U+20AC; with the terminator that fills the 5 units.
  EXPECT_EQ(ReadWide(narrow.get(), 10, &ok), std::u16string(u"h\u00e9 \u20ac\0", 5));
  Owned number = MakeReal(-2.5);
  EXPECT_EQ(ReadWide(number.get(), 10, &ok), std::u16string(u"-2.5\0", 5));
  // Windows-1252 has neither character, so a detour through narrow text would turn both into
  // question marks.
  Owned wide = MakeWide(u"\u4e2d\u6587");
  EXPECT_EQ(ReadWide(wide.get(), 4, &ok), u"\u4e2d\u6587");  // wide as itself, no code page
}

TEST_F(TextForm, ScalarsFitTheControlsThirtyTwoBytes) {
  // The control reads scalars as text into 32 bytes; every scalar form fits with its terminator.
  Owned nodes[] = {MakeInt(std::numeric_limits<std::int64_t>::min()), MakeUInt(~std::uint64_t{0}),
                   MakeReal(-2.2250738585072014e-308), MakeReal4(-1.17549435e-38f),
                   MakeTime(jk::MicrosecondsToPackedTime((734619 * 86400ll + 86399) * 1000000 + 999999))};
  // The longest form here is the time, one microsecond before midnight: 26 characters, against 24
  // for the smallest normal double and 20 for each integer.
  for (const Owned& n : nodes) {
    bool ok;
    const std::string got = ReadCut(n.get(), 32, &ok);
    EXPECT_TRUE(ok);
    // A form of exactly 32 bytes would arrive without a terminator and measure 32 here, so the
    // strict comparison catches it.
    EXPECT_LT(std::strlen(got.c_str()), 32u) << got;
  }
}

}  // namespace
}  // namespace jksd7test
