// The pieces of the JSON text form that the writer and the reader share: the type names, the text of
// times, and the checks that decide when a text value must be spelled as its code units.
//
// A node object names its type, and numeric types their width: "I1" "I2" "I4" "I8", "U1" ... "U8",
// "R4" "R8", "DATE", the arrays "I1[]" ... "DATE[]", "BYTES", "STRING" (narrow), "WSTRING", "LIST",
// "EMPTY".
//
// Times. A packed word that is a date and time of the calendar is written as ISO 8601 text:
// "2012-04-27T01:02:03.000045" (the fraction only when the microseconds are not zero), the date alone
// ("2000-01-01") when it has no time, the time alone ("12:00:00") when it has no date, "" for the
// unset word. Every other word (a create may store any 64 bits in a time) is written as its unsigned
// 64-bit integer, so that every word reads back as itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "base/packed_time.h"
#include "jksd7/error_texts.h"
#include "jksd7/node_value.h"

namespace jksd7 {

struct JsonTypeName {
  std::u16string_view name;
  std::int32_t type;
  std::int32_t width;  // numeric types: the element size; 0 for the others
};

// The name of a node's type and width; null for none (no node has such a type).
const JsonTypeName* JsonTypeOf(std::int32_t type, std::int32_t width);
// The type a name names; null for none.
const JsonTypeName* JsonTypeNamed(std::u16string_view name);

// The ISO 8601 text of a time into `out` (ASCII, at most 26 characters); false when the word is not a
// time of the calendar that its text reads back to, and is to be written as its integer.
bool IsoTimeText(jk::PackedTime t, char* out, std::size_t* length);
// A time from its ISO 8601 text as IsoTimeText writes it ("" is the unset word); false for any other
// text.
bool ParseIsoTime(std::u16string_view text, jk::PackedTime* out);

// One scalar of a node object's "value" as the reader met it; a string's text is given beside it.
struct JsonScalar {
  enum Kind : std::uint8_t { kNull, kBool, kInt, kUint, kReal, kString } kind = kNull;
  bool flag = false;               // kBool
  bool wholeBeyond64Bits = false;  // kReal: read from an integer's text too large for 64 bits
  std::int64_t i = 0;              // kInt
  std::uint64_t u = 0;             // kUint
  double d = 0.0;                  // kReal
};

// Whether the scalar was an integer's text: where an integer of some range is asked for, such a
// scalar is out of range, not mismatched.
inline bool IsWhole(const JsonScalar& s) {
  return s.kind == JsonScalar::kInt || s.kind == JsonScalar::kUint || s.wholeBeyond64Bits;
}

// Decoding a node object's value by its type. Each answers null, or the error that refuses it:
// kJsonMismatch for a scalar of the wrong kind, kJsonValueRange for one out of the type's range.
//
// One element of a numeric type (a scalar or an array's element) into `width` bytes at `out`,
// little-endian as nodes keep them: integers of their kind and range, reals from numbers or "NaN",
// "Infinity", "-Infinity" (`text`), times from their ISO text or their word as an integer.
const ErrorKind* DecodeElement(const JsonScalar& s, std::u16string_view text, Base base, std::int32_t width,
                               std::uint8_t* out);
// One code unit of text given as an array of them: a byte (`unitSize` 1) or a 16-bit unit (2).
const ErrorKind* DecodeUnit(const JsonScalar& s, std::size_t unitSize, std::uint8_t* out);
// The bytes of a BYTES, STRING or WSTRING value given as a string: hex digits, text through the ANSI
// code page (with its terminator), or the units themselves.
const ErrorKind* DecodeText(std::int32_t type, std::u16string_view text, std::vector<std::uint8_t>* bytes);

// Room for the longest text RealText writes.
inline constexpr std::size_t kRealTextSize = 32;
// The text of a finite 8-byte real as JSON numbers are written: the fewest significant digits that
// read back to the same bits, always with a fraction or an exponent, so that it reads as a real.
// Fixed notation when the leading digit's exponent is -6 to 20 ("1.0", "0.001", "1e21" is the first
// beyond), else "d.ddde-7"; zero is "0.0" or "-0.0". Answers the length, at most kRealTextSize.
std::size_t RealText(double d, char* out);

// Whether 16-bit text is well-formed UTF-16: every surrogate in a pair. Text that is not is written
// as an array of its code units, since JSON text cannot carry a lone surrogate.
bool IsWellFormedUtf16(const char16_t* text, std::size_t length);

}  // namespace jksd7
