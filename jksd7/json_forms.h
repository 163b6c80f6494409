// The pieces of the JSON text form that the writer and the reader share: the type names, the text of
// times, and the checks that decide when a text value must be spelled as its code units.
//
// A typed object names its node's type, and numeric types their width: "I1" "I2" "I4" "I8", "U1" ...
// "U8", "R4" "R8", "DATE", the arrays "I1[]" ... "DATE[]", "BYTES", "STRING" (narrow), "WSTRING",
// "LIST", "EMPTY"; "BOOL" is a 2-byte integer marked boolean, "OBJECT" a list marked object.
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
#include "jksd7/node_value.h"

namespace jksd7 {

struct JsonTypeName {
  std::u16string_view name;
  std::int32_t type;
  std::int32_t width;  // numeric types: the element size; 0 for the others
  std::uint8_t marks;  // kBooleanMark, kObjectMark (node_name.h)
};

// The name of a node's type, width and marks; null for none (no node has such a type).
const JsonTypeName* JsonTypeOf(std::int32_t type, std::int32_t width, std::uint8_t marks);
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
  bool flag = false;         // kBool
  bool integerText = false;  // kReal: read from an integer's text ("-0", or past 64 bits)
  std::int64_t i = 0;        // kInt
  std::uint64_t u = 0;       // kUint
  double d = 0.0;            // kReal
};

// The typed form's values are read only in the one form the writer gives them, so that a typed
// object reads back to the node that writes it as that very text; any other form makes the object
// holding it a plain one. Each answers false for another form.
//
// One element of a numeric type (a scalar or an array's element), decoded into `type.width` bytes
// at `out`: integers of the type's kind and range, a boolean's -1 and 0 as true and false (any other
// value as an integer), reals as numbers with a fraction or an exponent (a 4-byte real as the shortest
// text of its value) or "NaN", "Infinity", "-Infinity", times as their ISO text or, for a word that
// has none, its integer.
bool ReadExactElement(const JsonTypeName& type, const JsonScalar& s, std::u16string_view text,
                      std::uint8_t* out);
// A code unit of narrow text given as an array of them (0 to 255).
bool ReadExactUnit(const JsonScalar& s, std::uint8_t* out);
// The bytes of a BYTES, STRING or WSTRING value given as a string (or null, for narrow text of no
// bytes): lower-case hex digits, text that the ANSI code page gives back unit for unit (with its
// terminator), the units themselves.
bool ReadExactText(std::int32_t type, const JsonScalar& s, std::u16string_view text,
                   std::vector<std::uint8_t>* bytes);
// Narrow text (without its terminator) as wide text, when the ANSI code page gives its bytes back as
// they are: then it is written as a string, else as an array of its units.
bool NarrowAsWide(const char* text, std::size_t length, std::u16string* wide);

// Whether a numeric scalar of this type, width, marks and stored word reads back from plain JSON as
// itself: a 4-byte signed integer, an 8-byte one beyond 32 bits, an 8-byte unsigned one beyond 63, a
// finite 8-byte real, a boolean that is -1 or 0.
bool IsPlainScalar(std::int32_t type, std::int32_t width, std::uint8_t marks, std::uint64_t word);

// Room for the longest text RealText or Real4Text writes.
inline constexpr std::size_t kRealTextSize = 32;
// The text of a finite 8-byte real as JSON numbers are written: the fewest significant digits that
// read back to the same bits, always with a fraction or an exponent, so that it reads as a real.
// Fixed notation when the leading digit's exponent is -6 to 20 ("1.0", "0.001", "1e21" is the first
// beyond), else "d.ddde-7"; zero is "0.0" or "-0.0". Answers the length, at most kRealTextSize.
std::size_t RealText(double d, char* out);
// The same for a finite 4-byte real: the shortest text that reads back, as a 4-byte real, to the same
// bits, with a fraction or an exponent ("1e20", no plus sign).
std::size_t Real4Text(float f, char* out);

// Whether 16-bit text is well-formed UTF-16: every surrogate in a pair. Text that is not is written
// with its lone surrogates as \uXXXX escapes, which read back as those units.
bool IsWellFormedUtf16(const char16_t* text, std::size_t length);

}  // namespace jksd7
