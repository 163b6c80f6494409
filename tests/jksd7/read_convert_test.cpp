// Reads as numbers: every numeric type and width, rounding half to even, range refusals, text
// parsed as numbers and times, times as OLE dates, arrays element by element, and capacities.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

// Builds nodes of known type and bytes, asks the library to read them as some other type, and
// compares the raw bytes it delivers with expected ones. Two tables drive most of this: a row
// describes a source, the type and size asked for, and either the exact bytes or an error code,
// and a test loop turns it into a node and one OP_NODE_READ call. Output buffers are filled with a
// marker byte beforehand, so a write past the value, or a write by a refused read, shows up.
// Smaller tests cover what the tables leave out: the exact error texts, the order of the buffer
// checks and reads as raw bytes.
class ReadConvert : public LibraryTest {};

using Bytes = std::vector<std::uint8_t>;

// Takes the value's in-memory bytes in the machine's own order, so the width of T decides the
// length. Rows therefore name T where the literal's own type would be wrong:
// BytesOf<std::int16_t>(3) gives 2 bytes, plain BytesOf(3) would give those of an int.
template <typename T>
Bytes BytesOf(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// Packs the elements back to back with no padding: three std::int64_t values give 24 bytes, the
// layout an array read is expected to leave in the buffer.
template <typename T>
Bytes ArrayOf(std::initializer_list<T> values) {
  Bytes b;
  for (T v : values) {
    Bytes one = BytesOf(v);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

// The meaning of size depends on the type. For numbers and arrays it is the width of one element
// in bytes, for text the length with its terminator, and for wide text the number of 16-bit units.
struct Source {
  std::int32_t type, size, count;
  Bytes data;
};

// The size comes from T alone and nothing checks it against the type code, so a row must pick a T
// that suits the code: Scalar<std::int64_t>(jk::NT_INT, 7) is an 8-byte integer,
// Scalar(jk::NT_REAL, 2.5f) a 4-byte real.
template <typename T>
Source Scalar(std::int32_t type, T v) {
  return {type, static_cast<std::int32_t>(sizeof v), 1, BytesOf(v)};
}
// The terminating zero is counted, so "42" has size 3. Empty text still has one byte of data,
// which is why Make passes a real pointer for it and not null.
Source Text(const char* s) {
  Bytes b(s, s + std::strlen(s) + 1);
  return {jk::NT_STRING, static_cast<std::int32_t>(b.size()), 1, b};
}
// Unlike Text, no terminator is added and the size counts units, not bytes: u"12.75" has size 5
// with 10 bytes of data.
Source Wide(const std::u16string& s) {
  Bytes b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return {jk::NT_WSTRING, static_cast<std::int32_t>(s.size()), 1, b};
}
// The count of 0 matters in the array test, which asks for as many elements as the source has.
Source Empty() {
  return {jk::NT_EMPTY, 0, 0, {}};
}
template <typename T>
Source Array(std::int32_t type, std::initializer_list<T> values) {
  return {type, static_cast<std::int32_t>(sizeof(T)), static_cast<std::int32_t>(values.size()),
          ArrayOf(values)};
}

// An empty vector's data() may or may not be null, so the null is passed explicitly to make
// sources without data the same on every platform.
Owned Make(const Source& s) {
  return Create(s.type, s.size, s.count, s.data.empty() ? nullptr : s.data.data());
}

// For a refused read `expected` stays empty, and `code` must equal the last error exactly. For a
// good read the length of `expected`, not `size`, says how many bytes must have been written.
struct ReadCase {
  const char* name;
  Source source;
  std::int32_t type, size;
  std::int32_t code;  // 0: the read succeeds and delivers `expected`
  Bytes expected;
};

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kRange = jk::JK_ERANGE;
constexpr std::int32_t kInval = jk::JK_EINVAL;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2012-04-27 12:00 as OLE date and as packed word; 2000-01-01; 12:00 alone.
constexpr double kNoonDate = 41026.5;
// The low 27 bits hold the date and the bits above them the time of day in microseconds. Noon is
// 43200000000, which shifted left by 27 gives the leading 0x50775D80 here.
constexpr jk::PackedTime kNoonWord = 0x50775D8006D06014ull;
// All bits above the low 27 are set, which marks a word without a time of day. Its OLE date is the
// whole number 36526.
constexpr jk::PackedTime kY2kWord = 0xFFFFFFFFF8472013ull;
constexpr jk::PackedTime kEpochWord = 0xFFFFFFFFFFB31812ull;  // 1899-12-30, no time
// Keeps the low 27 bits of the unset value, so the date stays unset, and puts noon's microseconds
// above them. The number needs 36 bits, so the shift loses nothing in a 64-bit word.
constexpr jk::PackedTime kNoonAloneWord =
    (jk::PACKED_TIME_UNSET & ((1ull << 27) - 1)) | (43200000000ull << 27);

// Range is judged after rounding: 127.4 becomes 127 and fits int1, 127.5 becomes 128 and is
// refused, while -128.5 goes to the even -128 and fits. In the same way -0.4 is a valid uint1 and
// -0.6 is not. Noon on day 41026 is 41026.5 and so reads as 41026. The text 18446744073709551615
// must arrive exactly; going through a double would make it 2^64, which is out of range. A new row
// needs an expected value of at most 8 bytes, the capacity the loop gives.
const ReadCase kScalarCases[] = {
    // Integers to integers of every width.
    {"int8 7 as int4", Scalar<std::int64_t>(jk::NT_INT, 7), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(7)},
    {"int1 -1 as int8", Scalar<std::int8_t>(jk::NT_INT, -1), jk::NT_INT, 8, kOk, BytesOf<std::int64_t>(-1)},
    {"int2 300 as int1", Scalar<std::int16_t>(jk::NT_INT, 300), jk::NT_INT, 1, kRange, {}},
    {"int2 -128 as int1", Scalar<std::int16_t>(jk::NT_INT, -128), jk::NT_INT, 1, kOk,
     BytesOf<std::int8_t>(-128)},
    {"int2 -129 as int1", Scalar<std::int16_t>(jk::NT_INT, -129), jk::NT_INT, 1, kRange, {}},
    {"int4 127 as uint1", Scalar<std::int32_t>(jk::NT_INT, 127), jk::NT_UINT, 1, kOk,
     BytesOf<std::uint8_t>(127)},
    {"int4 -1 as uint4", Scalar<std::int32_t>(jk::NT_INT, -1), jk::NT_UINT, 4, kRange, {}},
    {"int8 min as int8", Scalar(jk::NT_INT, std::numeric_limits<std::int64_t>::min()), jk::NT_INT, 8, kOk,
     BytesOf(std::numeric_limits<std::int64_t>::min())},
    {"int8 min as int4",
     Scalar(jk::NT_INT, std::numeric_limits<std::int64_t>::min()),
     jk::NT_INT,
     4,
     kRange,
     {}},
    {"uint8 max as int8", Scalar(jk::NT_UINT, ~std::uint64_t{0}), jk::NT_INT, 8, kRange, {}},
    {"uint8 max as uint8", Scalar(jk::NT_UINT, ~std::uint64_t{0}), jk::NT_UINT, 8, kOk,
     BytesOf(~std::uint64_t{0})},
    {"uint8 max as real8", Scalar(jk::NT_UINT, ~std::uint64_t{0}), jk::NT_REAL, 8, kOk,
     BytesOf(18446744073709551616.0)},
    {"uint1 255 as int1", Scalar<std::uint8_t>(jk::NT_UINT, 255), jk::NT_INT, 1, kRange, {}},
    {"uint1 255 as int2", Scalar<std::uint8_t>(jk::NT_UINT, 255), jk::NT_INT, 2, kOk,
     BytesOf<std::int16_t>(255)},
    {"uint4 65536 as uint2", Scalar<std::uint32_t>(jk::NT_UINT, 65536), jk::NT_UINT, 2, kRange, {}},
    {"int4 7 as real8", Scalar<std::int32_t>(jk::NT_INT, 7), jk::NT_REAL, 8, kOk, BytesOf(7.0)},
    {"int4 7 as real4", Scalar<std::int32_t>(jk::NT_INT, 7), jk::NT_REAL, 4, kOk, BytesOf(7.0f)},
    // Reals to integers: half to even, never wrapped.
    {"0.5", Scalar(jk::NT_REAL, 0.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(0)},
    {"1.5", Scalar(jk::NT_REAL, 1.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(2)},
    {"2.5", Scalar(jk::NT_REAL, 2.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(2)},
    {"3.5", Scalar(jk::NT_REAL, 3.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(4)},
    {"-2.5", Scalar(jk::NT_REAL, -2.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(-2)},
    {"-3.5", Scalar(jk::NT_REAL, -3.5), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(-4)},
    {"2.4999", Scalar(jk::NT_REAL, 2.4999), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(2)},
    {"2.5000001", Scalar(jk::NT_REAL, 2.5000001), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(3)},
    {"-0.7", Scalar(jk::NT_REAL, -0.7), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(-1)},
    {"real4 2.5", Scalar(jk::NT_REAL, 2.5f), jk::NT_INT, 2, kOk, BytesOf<std::int16_t>(2)},
    {"127.4 as int1", Scalar(jk::NT_REAL, 127.4), jk::NT_INT, 1, kOk, BytesOf<std::int8_t>(127)},
    {"127.5 as int1", Scalar(jk::NT_REAL, 127.5), jk::NT_INT, 1, kRange, {}},
    {"-128.5 as int1", Scalar(jk::NT_REAL, -128.5), jk::NT_INT, 1, kOk, BytesOf<std::int8_t>(-128)},
    {"-128.6 as int1", Scalar(jk::NT_REAL, -128.6), jk::NT_INT, 1, kRange, {}},
    {"4294967295.4 as uint4", Scalar(jk::NT_REAL, 4294967295.4), jk::NT_UINT, 4, kOk,
     BytesOf<std::uint32_t>(4294967295u)},
    {"4294967295.5 as uint4", Scalar(jk::NT_REAL, 4294967295.5), jk::NT_UINT, 4, kRange, {}},
    {"-0.4 as uint1", Scalar(jk::NT_REAL, -0.4), jk::NT_UINT, 1, kOk, BytesOf<std::uint8_t>(0)},
    {"-0.6 as uint1", Scalar(jk::NT_REAL, -0.6), jk::NT_UINT, 1, kRange, {}},
    {"9.2e18 as int8", Scalar(jk::NT_REAL, 9.2e18), jk::NT_INT, 8, kOk,
     BytesOf<std::int64_t>(9200000000000000000ll)},
    {"2^63 as int8", Scalar(jk::NT_REAL, 9223372036854775808.0), jk::NT_INT, 8, kRange, {}},
    {"-2^63 as int8", Scalar(jk::NT_REAL, -9223372036854775808.0), jk::NT_INT, 8, kOk,
     BytesOf(std::numeric_limits<std::int64_t>::min())},
    {"2^64 as uint8", Scalar(jk::NT_REAL, 18446744073709551616.0), jk::NT_UINT, 8, kRange, {}},
    {"NaN as int", Scalar(jk::NT_REAL, kNaN), jk::NT_INT, 8, kRange, {}},
    {"inf as uint", Scalar(jk::NT_REAL, kInf), jk::NT_UINT, 8, kRange, {}},
    // Reals to reals.
    {"1e39 as real4", Scalar(jk::NT_REAL, 1e39), jk::NT_REAL, 4, kRange, {}},
    {"1.5 as real4", Scalar(jk::NT_REAL, 1.5), jk::NT_REAL, 4, kOk, BytesOf(1.5f)},
    {"inf as real4", Scalar(jk::NT_REAL, kInf), jk::NT_REAL, 4, kOk,
     BytesOf(std::numeric_limits<float>::infinity())},
    {"real4 0.1 as real8", Scalar(jk::NT_REAL, 0.1f), jk::NT_REAL, 8, kOk,
     BytesOf(static_cast<double>(0.1f))},
    // Times and OLE dates.
    {"time as real", Scalar(jk::NT_TIME, kNoonWord), jk::NT_REAL, 8, kOk, BytesOf(kNoonDate)},
    {"time as int4", Scalar(jk::NT_TIME, kNoonWord), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(41026)},
    {"time as time", Scalar(jk::NT_TIME, kNoonWord), jk::NT_TIME, 8, kOk, BytesOf(kNoonWord)},
    {"real as time", Scalar(jk::NT_REAL, kNoonDate), jk::NT_TIME, 8, kOk, BytesOf(kNoonWord)},
    {"int as time", Scalar<std::int32_t>(jk::NT_INT, 36526), jk::NT_TIME, 8, kOk, BytesOf(kY2kWord)},
    {"time with size 4 asked", Scalar(jk::NT_REAL, kNoonDate), jk::NT_TIME, 4, kOk, BytesOf(kNoonWord)},
    {"3e6 as time", Scalar(jk::NT_REAL, 3e6), jk::NT_TIME, 8, kRange, {}},
    {"NaN as time", Scalar(jk::NT_REAL, kNaN), jk::NT_TIME, 8, kRange, {}},
    // Text parsed as a number, then the numeric rules.
    {"'42'", Text("42"), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(42)},
    {"' -17 '", Text(" -17 "), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(-17)},
    {"'\\t+3\\n'", Text("\t+3\n"), jk::NT_INT, 2, kOk, BytesOf<std::int16_t>(3)},
    {"'1.25' as int", Text("1.25"), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(1)},
    {"'2.5' as int", Text("2.5"), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(2)},
    {"'1e3' as int", Text("1e3"), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(1000)},
    {"'.5' as real", Text(".5"), jk::NT_REAL, 8, kOk, BytesOf(0.5)},
    {"'5.' as real", Text("5."), jk::NT_REAL, 8, kOk, BytesOf(5.0)},
    {"'-1.5E-2' as real", Text("-1.5E-2"), jk::NT_REAL, 8, kOk, BytesOf(-0.015)},
    {"'300' as int1", Text("300"), jk::NT_INT, 1, kRange, {}},
    {"uint8 max text", Text("18446744073709551615"), jk::NT_UINT, 8, kOk, BytesOf(~std::uint64_t{0})},
    {"int8 min text", Text("-9223372036854775808"), jk::NT_INT, 8, kOk,
     BytesOf(std::numeric_limits<std::int64_t>::min())},
    {"1e20 digits as real", Text("100000000000000000000"), jk::NT_REAL, 8, kOk, BytesOf(1e20)},
    {"1e20 digits as int8", Text("100000000000000000000"), jk::NT_INT, 8, kRange, {}},
    {"'1e400'", Text("1e400"), jk::NT_REAL, 8, kRange, {}},
    {"'1e-400'", Text("1e-400"), jk::NT_REAL, 8, kOk, BytesOf(0.0)},
    {"'abc'", Text("abc"), jk::NT_INT, 4, kInval, {}},
    {"''", Text(""), jk::NT_INT, 4, kInval, {}},
    {"'   '", Text("   "), jk::NT_REAL, 8, kInval, {}},
    {"'0x10'", Text("0x10"), jk::NT_INT, 4, kInval, {}},
    {"'1 2'", Text("1 2"), jk::NT_INT, 4, kInval, {}},
    {"'1e'", Text("1e"), jk::NT_REAL, 8, kInval, {}},
    {"'.'", Text("."), jk::NT_REAL, 8, kInval, {}},
    {"'inf'", Text("inf"), jk::NT_REAL, 8, kInval, {}},
    {"'nan'", Text("nan"), jk::NT_REAL, 8, kInval, {}},
    {"'--1'", Text("--1"), jk::NT_INT, 4, kInval, {}},
    {"wide '12.75'", Wide(u"12.75"), jk::NT_REAL, 8, kOk, BytesOf(12.75)},
    {"wide ' 7 '", Wide(u" 7 "), jk::NT_UINT, 1, kOk, BytesOf<std::uint8_t>(7)},
    {"wide with non-ASCII", Wide(u"7\u00e9"), jk::NT_INT, 4, kInval, {}},
    // Text as times: the time text forms, or an OLE date.
    {"date and time text", Text("2012-04-27 12:00:00"), jk::NT_TIME, 8, kOk, BytesOf(kNoonWord)},
    {"date text", Text(" 2000-01-01 "), jk::NT_TIME, 8, kOk, BytesOf(kY2kWord)},
    {"time text", Text("12:00:00.000000"), jk::NT_TIME, 8, kOk, BytesOf(kNoonAloneWord)},
    {"OLE date text", Text("41026.5"), jk::NT_TIME, 8, kOk, BytesOf(kNoonWord)},
    {"February 30", Text("2012-02-30"), jk::NT_TIME, 8, kInval, {}},
    {"hour 24", Text("24:00:00"), jk::NT_TIME, 8, kInval, {}},
    {"seven digits", Text("12:00:00.1234567"), jk::NT_TIME, 8, kInval, {}},
    {"date text as real", Text("2012-04-27"), jk::NT_REAL, 8, kInval, {}},
    // Empty nodes read as 0.
    {"empty as int4", Empty(), jk::NT_INT, 4, kOk, BytesOf<std::int32_t>(0)},
    {"empty as real8", Empty(), jk::NT_REAL, 8, kOk, BytesOf(0.0)},
    {"empty as time", Empty(), jk::NT_TIME, 8, kOk, BytesOf(kEpochWord)},
    // Arrays as scalars: exactly one element.
    {"one-element array", Array<std::int16_t>(jk::NT_INT_ARRAY, {-9}), jk::NT_INT, 4, kOk,
     BytesOf<std::int32_t>(-9)},
    {"two-element array", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, 2}), jk::NT_INT, 4, kRange, {}},
    {"empty array", {jk::NT_REAL_ARRAY, 8, 0, {}}, jk::NT_REAL, 8, kRange, {}},
    // What cannot be read as a number, and what is no numeric read.
    {"list as int", {jk::NT_LIST, 0, 0, {}}, jk::NT_INT, 4, kInval, {}},
    {"bytes as int", {jk::NT_BYTES, 2, 1, {1, 2}}, jk::NT_INT, 4, kInval, {}},
    {"as empty", Scalar<std::int32_t>(jk::NT_INT, 1), jk::NT_EMPTY, 0, kInval, {}},
    {"as list", Scalar<std::int32_t>(jk::NT_INT, 1), jk::NT_LIST, 0, kInval, {}},
    {"as type 5", Scalar<std::int32_t>(jk::NT_INT, 1), 5, 8, kInval, {}},
    {"as int size 3", Scalar<std::int32_t>(jk::NT_INT, 1), jk::NT_INT, 3, kInval, {}},
    {"as real size 2", Scalar<std::int32_t>(jk::NT_INT, 1), jk::NT_REAL, 2, kInval, {}},
};

// A buffer byte that still has this value after the call counts as untouched. A stray write of the
// very same value would go unnoticed.
constexpr std::uint8_t kSentinel = 0xCD;

// Runs each row as a read of one element. The ASSERT lines end the whole test at the first failing
// row, so later rows are not tried then; the EXPECT lines let the loop go on.
TEST_F(ReadConvert, Scalars) {
  for (const ReadCase& c : kScalarCases) {
    SCOPED_TRACE(c.name);
    Owned node = Make(c.source);
    ASSERT_TRUE(node) << GetLastError().text;
    // Twice the capacity granted below, so a write that runs past 8 bytes lands in bytes that are
    // checked and not in other stack memory.
    std::uint8_t buf[16];
    std::memset(buf, kSentinel, sizeof buf);
    jk::NodeRecord r = Record(c.type, c.size, 1, buf);
    r.handle = node.get();
    // Enough for the widest value in the table. A JK_ERANGE in these rows thus comes from the
    // value or the element count, not from a short buffer, which would give the same code.
    r.capacity = 8;
    const std::int32_t result = Call(jk::OP_NODE_READ, &r);
    if (c.code == kOk) {
      ASSERT_EQ(result, 1) << GetLastError().text;
      // The row that asks for a time with size 4 expects all 8 bytes here, so the size asked for
      // has no effect on a time read.
      EXPECT_EQ(Bytes(buf, buf + c.expected.size()), c.expected);
      // Bytes after the value must keep the marker even inside the capacity: a one-byte result
      // leaves the other 15 untouched.
      for (std::size_t i = c.expected.size(); i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], kSentinel) << "byte " << i;
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(LastCode(), c.code);
      // A refused read must leave the buffer as it was, so a caller's old value survives the
      // failure.
      for (std::uint8_t b : buf) EXPECT_EQ(b, kSentinel);
    }
  }
}

// Pins the message of each refusal. The codes alone cannot tell these apart: a value out of range
// and an array of two elements both give JK_ERANGE, unreadable text and a list both give
// JK_EINVAL. The comparison is exact, so rewording a message in the library means changing it here
// too.
TEST_F(ReadConvert, RefusalTexts) {
  // 300 fits the node's two bytes but not the one-byte target, whose range is -128 to 127.
  Owned big = MakeInt(300, 2);
  std::int8_t small;
  EXPECT_FALSE(ReadAs(big.get(), jk::NT_INT, &small));
  EXPECT_EQ(GetLastError().text, "jksd7: value out of range for the type asked for");
  Owned text = MakeText("abc");
  std::int32_t i;
  EXPECT_FALSE(ReadAs(text.get(), jk::NT_INT, &i));
  EXPECT_EQ(GetLastError().text, "jksd7: the text is not a number");
  Owned list = MakeList();
  EXPECT_FALSE(ReadAs(list.get(), jk::NT_INT, &i));
  EXPECT_EQ(GetLastError().text, "jksd7: the node cannot be read as the type asked for");
  // Both elements would fit the target, so only their number can cause the refusal.
  const std::int32_t pair[2] = {1, 2};
  Owned array = Create(jk::NT_INT_ARRAY, 4, 2, pair);
  EXPECT_FALSE(ReadAs(array.get(), jk::NT_INT, &i));
  EXPECT_EQ(GetLastError().text, "jksd7: a scalar read needs exactly one element");
}

// The value needs 4 bytes, and the rows fix which complaint wins. A null buffer with capacity 0 is
// reported as too small, with JK_ERANGE; only when the capacity suffices, as with 4, does the null
// pointer itself give JK_EINVAL. A negative capacity has an error of its own.
TEST_F(ReadConvert, CapacityBoundsEveryWrite) {
  Owned node = MakeInt(0x11223344, 4);
  std::uint8_t buf[8];
  struct Case {
    std::int32_t capacity;
    bool nullData;
    std::int32_t code;
    const char* text;
  } cases[] = {
      {3, false, jk::JK_ERANGE, "jksd7: the value does not fit the buffer"},
      {0, false, jk::JK_ERANGE, "jksd7: the value does not fit the buffer"},
      {0, true, jk::JK_ERANGE, "jksd7: the value does not fit the buffer"},
      {-1, false, jk::JK_EINVAL, "jksd7: negative capacity"},
      {4, true, jk::JK_EINVAL, "jksd7: null buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::memset(buf, kSentinel, sizeof buf);
    jk::NodeRecord r = Record(jk::NT_INT, 4, 1, c.nullData ? nullptr : buf);
    r.handle = node.get();
    r.capacity = c.capacity;
    EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 0);
    // Fetched once, so the code and the text compared below belong to the same failed read.
    LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    for (std::uint8_t b : buf) EXPECT_EQ(b, kSentinel);
  }
}

// `capacity` is in bytes, not elements. There is no field for the count asked for, since the test
// takes it from the source.
struct ArrayCase {
  const char* name;
  Source source;
  std::int32_t type, size, capacity;
  std::int32_t code;
  Bytes expected;
};

// Three int2 values read as int8 need 3 * 8 = 24 bytes, so capacity 24 succeeds and 23 is refused.
// A single bad element, the 300 between 1 and 2, refuses the whole read. In a negative OLE date
// the fraction still counts forward from midnight: -1.25 is 06:00 on the day before the epoch day.
// A scalar or a text reads as an array of one element, an empty node as one of none, for which
// capacity 0 is enough.
const ArrayCase kArrayCases[] = {
    {"int2 as int8", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, -2, 3}), jk::NT_INT_ARRAY, 8, 24, kOk,
     ArrayOf<std::int64_t>({1, -2, 3})},
    {"int2 as uint1", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, -2, 3}), jk::NT_UINT_ARRAY, 1, 3, kRange, {}},
    {"one element out of range",
     Array<std::int16_t>(jk::NT_INT_ARRAY, {1, 300, 2}),
     jk::NT_INT_ARRAY,
     1,
     3,
     kRange,
     {}},
    {"int2 as real4", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, -2, 3}), jk::NT_REAL_ARRAY, 4, 12, kOk,
     ArrayOf<float>({1.0f, -2.0f, 3.0f})},
    {"real8 rounded", Array<double>(jk::NT_REAL_ARRAY, {0.5, 1.5, 2.5, -0.5}), jk::NT_INT_ARRAY, 2, 8, kOk,
     ArrayOf<std::int16_t>({0, 2, 2, 0})},
    {"uint1 as uint4", Array<std::uint8_t>(jk::NT_UINT_ARRAY, {0, 255}), jk::NT_UINT_ARRAY, 4, 8, kOk,
     ArrayOf<std::uint32_t>({0, 255})},
    {"too small", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, -2, 3}), jk::NT_INT_ARRAY, 8, 23, kRange, {}},
    {"roomy", Array<std::int16_t>(jk::NT_INT_ARRAY, {1, -2}), jk::NT_INT_ARRAY, 2, 16, kOk,
     ArrayOf<std::int16_t>({1, -2})},
    {"time array as real array: OLE dates",
     Array<jk::PackedTime>(jk::NT_TIME_ARRAY,
                           {kNoonWord, kEpochWord, 0x283BAEC007731812ull, kY2kWord, 0xFFFFFFFFFFF31863ull}),
     jk::NT_REAL_ARRAY, 8, 40, kOk, ArrayOf<double>({kNoonDate, 0.0, -1.25, 36526.0, 2958465.0})},
    {"real array as time array", Array<double>(jk::NT_REAL_ARRAY, {kNoonDate, 36526.0}), jk::NT_TIME_ARRAY, 8,
     16, kOk, ArrayOf<jk::PackedTime>({kNoonWord, kY2kWord})},
    {"scalar as array", Scalar<std::int32_t>(jk::NT_INT, -7), jk::NT_INT_ARRAY, 2, 2, kOk,
     ArrayOf<std::int16_t>({-7})},
    {"text as array", Text(" 12 "), jk::NT_UINT_ARRAY, 1, 1, kOk, ArrayOf<std::uint8_t>({12})},
    {"empty as array", Empty(), jk::NT_REAL_ARRAY, 8, 0, kOk, {}},
    {"empty array", {jk::NT_INT_ARRAY, 4, 0, {}}, jk::NT_INT_ARRAY, 4, 0, kOk, {}},
};

TEST_F(ReadConvert, ArraysElementByElement) {
  for (const ArrayCase& c : kArrayCases) {
    SCOPED_TRACE(c.name);
    Owned node = Make(c.source);
    ASSERT_TRUE(node) << GetLastError().text;
    // Larger than the biggest capacity in the table, the 40 bytes for five times, so there are
    // always marked bytes behind the permitted area. A row with more capacity than 64 needs a
    // larger buffer.
    std::uint8_t buf[64];
    std::memset(buf, kSentinel, sizeof buf);
    // The count asked for is the source's own: 1 for a scalar or text, 0 for an empty node.
    jk::NodeRecord r = Record(c.type, c.size, c.source.count, buf);
    r.handle = node.get();
    r.capacity = c.capacity;
    const std::int32_t result = Call(jk::OP_NODE_READ, &r);
    if (c.code == kOk) {
      ASSERT_EQ(result, 1) << GetLastError().text;
      EXPECT_EQ(Bytes(buf, buf + c.expected.size()), c.expected);
      // In the "roomy" row 4 of 16 permitted bytes are written, and the remaining 12 must stay
      // marked: spare capacity is not cleared.
      for (std::size_t i = c.expected.size(); i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], kSentinel) << "byte " << i;
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(LastCode(), c.code);
      for (std::uint8_t b : buf) EXPECT_EQ(b, kSentinel);  // nothing written, not even the good elements
    }
  }
}

// One record serves all four reads, so what an earlier step sets stays in force: the capacity of 4
// also holds for the last two reads.
TEST_F(ReadConvert, ByteBuffers) {
  // Includes a zero and bytes above 0x7F, so a copy that stopped at a zero or treated the data as
  // text would be caught.
  const std::uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF, 0x10};
  Owned node = Create(jk::NT_BYTES, 5, 1, bytes);
  std::uint8_t buf[8];
  std::memset(buf, kSentinel, sizeof buf);
  // A byte buffer is one value whose size is its length, hence size 5 and count 1, not five
  // elements of size 1.
  jk::NodeRecord r = Record(jk::NT_BYTES, 5, 1, buf);
  r.handle = node.get();
  r.capacity = 5;
  ASSERT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  EXPECT_EQ(Bytes(buf, buf + 5), Bytes(bytes, bytes + 5));
  EXPECT_EQ(buf[5], kSentinel);
  // One byte short: the read must fail as a whole and not deliver the first four bytes.
  r.capacity = 4;
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 0);
  EXPECT_EQ(LastCode(), jk::JK_ERANGE);
  // An empty node can be read as bytes and succeeds even with the smaller capacity. Only the
  // result is checked, as the buffer still holds the bytes of the first read.
  Owned empty = MakeEmpty();
  r.handle = empty.get();
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  // Numbers are not handed out as raw bytes. The code is JK_EINVAL, for a wrong type, and not the
  // JK_ERANGE that the short buffer gave above.
  Owned number = MakeInt(1);
  r.handle = number.get();
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

}  // namespace
}  // namespace jksd7test
