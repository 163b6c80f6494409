#include "jksd7/json_forms.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ansi_text.h"
#include "base/protocol.h"
#include "jksd7/node_name.h"
#include "jksd7/number_text.h"
#include "jksd7/text_form.h"

namespace jksd7 {
namespace {

constexpr JsonTypeName kTypeNames[] = {
    {u"EMPTY", jk::NT_EMPTY, 0, 0},
    {u"I1", jk::NT_INT, 1, 0},
    {u"I2", jk::NT_INT, 2, 0},
    {u"I4", jk::NT_INT, 4, 0},
    {u"I8", jk::NT_INT, 8, 0},
    {u"U1", jk::NT_UINT, 1, 0},
    {u"U2", jk::NT_UINT, 2, 0},
    {u"U4", jk::NT_UINT, 4, 0},
    {u"U8", jk::NT_UINT, 8, 0},
    {u"R4", jk::NT_REAL, 4, 0},
    {u"R8", jk::NT_REAL, 8, 0},
    {u"DATE", jk::NT_TIME, 8, 0},
    {u"I1[]", jk::NT_INT_ARRAY, 1, 0},
    {u"I2[]", jk::NT_INT_ARRAY, 2, 0},
    {u"I4[]", jk::NT_INT_ARRAY, 4, 0},
    {u"I8[]", jk::NT_INT_ARRAY, 8, 0},
    {u"U1[]", jk::NT_UINT_ARRAY, 1, 0},
    {u"U2[]", jk::NT_UINT_ARRAY, 2, 0},
    {u"U4[]", jk::NT_UINT_ARRAY, 4, 0},
    {u"U8[]", jk::NT_UINT_ARRAY, 8, 0},
    {u"R4[]", jk::NT_REAL_ARRAY, 4, 0},
    {u"R8[]", jk::NT_REAL_ARRAY, 8, 0},
    {u"DATE[]", jk::NT_TIME_ARRAY, 8, 0},
    {u"BYTES", jk::NT_BYTES, 0, 0},
    {u"STRING", jk::NT_STRING, 0, 0},
    {u"WSTRING", jk::NT_WSTRING, 0, 0},
    {u"LIST", jk::NT_LIST, 0, 0},
    {u"BOOL", jk::NT_INT, 2, kBooleanMark},
    {u"OBJECT", jk::NT_LIST, 0, kObjectMark},
};

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c < 0xE000;
}

// Bytes are written in lower-case hex, and read only so.
int LowerHexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

bool ReadExactElement(const JsonTypeName& type, const JsonScalar& t, std::u16string_view text,
                      std::uint8_t* out) {
  const std::int32_t width = type.width;
  switch (BaseOf(type.type)) {
    case Base::kInt:
    case Base::kUInt: {
      std::uint64_t word;
      if (type.marks & kBooleanMark) {
        if (t.kind == JsonScalar::kBool) {
          word = t.flag ? 0xFFFF : 0;
        } else if (t.kind == JsonScalar::kInt && t.i >= -32768 && t.i <= 32767 && t.i != 0 && t.i != -1) {
          word = static_cast<std::uint64_t>(t.i);
        } else {
          return false;
        }
        std::memcpy(out, &word, 2);
        return true;
      }
      if (t.kind != JsonScalar::kInt && t.kind != JsonScalar::kUint) return false;
      const unsigned bits = 8 * static_cast<unsigned>(width);
      if (BaseOf(type.type) == Base::kInt) {
        const std::int64_t limit =
            bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
        if (t.kind == JsonScalar::kUint || t.i > limit || t.i < -limit - 1) return false;
      } else {
        const std::uint64_t limit =
            bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
        if (t.kind == JsonScalar::kInt ? t.i < 0 || static_cast<std::uint64_t>(t.i) > limit : t.u > limit)
          return false;
      }
      word = t.kind == JsonScalar::kUint ? t.u : static_cast<std::uint64_t>(t.i);
      std::memcpy(out, &word, static_cast<std::size_t>(width));  // little-endian, as nodes keep it
      return true;
    }
    case Base::kReal: {
      double d;
      if (t.kind == JsonScalar::kReal && !t.integerText) {
        d = t.d;
      } else if (t.kind != JsonScalar::kString) {
        return false;
      } else if (text == u"NaN") {
        d = std::numeric_limits<double>::quiet_NaN();
      } else if (text == u"Infinity") {
        d = std::numeric_limits<double>::infinity();
      } else if (text == u"-Infinity") {
        d = -std::numeric_limits<double>::infinity();
      } else {
        return false;
      }
      if (width == 8) {
        std::memcpy(out, &d, 8);
        return true;
      }
      const bool finite = std::isfinite(d);
      if (finite && std::fabs(d) >= 0x1.ffffffp127) return false;  // beyond the largest 4-byte real
      const float f = static_cast<float>(d);
      if (finite) {
        // Only the text the writer gives this 4-byte real: the same number, not merely the same real.
        char digits[kRealTextSize];
        Number back;
        if (ParseNumber(std::string_view(digits, Real4Text(f, digits)), &back) || back.kind != Base::kReal ||
            std::memcmp(&back.d, &d, sizeof d) != 0)
          return false;
      }
      std::memcpy(out, &f, 4);
      return true;
    }
    case Base::kTime: {
      jk::PackedTime word;
      char iso[32];
      std::size_t length;
      if (t.kind == JsonScalar::kString) {
        if (!ParseIsoTime(text, &word) || !IsoTimeText(word, iso, &length) ||
            text != std::u16string(iso, iso + length))
          return false;
      } else if (t.kind == JsonScalar::kUint || (t.kind == JsonScalar::kInt && t.i >= 0)) {
        word = t.kind == JsonScalar::kUint ? t.u : static_cast<std::uint64_t>(t.i);
        if (IsoTimeText(word, iso, &length)) return false;  // written as its text
      } else {
        return false;
      }
      std::memcpy(out, &word, 8);
      return true;
    }
  }
  return false;
}

bool ReadExactUnit(const JsonScalar& t, std::uint8_t* out) {
  if (t.kind != JsonScalar::kInt || t.i < 0 || t.i > 0xFF) return false;
  *out = static_cast<std::uint8_t>(t.i);
  return true;
}

bool ReadExactText(std::int32_t type, const JsonScalar& t, std::u16string_view s,
                   std::vector<std::uint8_t>* bytes) {
  if (type == jk::NT_STRING && t.kind == JsonScalar::kNull) {
    bytes->clear();  // no text at all, not even its terminator
    return true;
  }
  if (t.kind != JsonScalar::kString) return false;
  if (type == jk::NT_BYTES) {
    if (s.size() % 2) return false;
    bytes->resize(s.size() / 2);
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      const int hi = LowerHexDigit(s[2 * i]), lo = LowerHexDigit(s[2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      (*bytes)[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
  } else if (type == jk::NT_STRING) {
    std::string narrow;
    std::u16string back;
    if (!jk::Utf16ToAnsi(s.data(), s.size(), narrow) || !NarrowAsWide(narrow.data(), narrow.size(), &back) ||
        back != s)
      return false;
    bytes->assign(narrow.begin(), narrow.end());
    bytes->push_back(0);  // narrow text keeps its terminator
  } else {
    bytes->resize(2 * s.size());
    if (!s.empty()) std::memcpy(bytes->data(), s.data(), bytes->size());
  }
  return true;
}

bool NarrowAsWide(const char* text, std::size_t length, std::u16string* wide) {
  std::string back;
  return jk::AnsiToUtf16(text, length, *wide) && jk::Utf16ToAnsi(wide->data(), wide->size(), back) &&
         back.size() == length && (length == 0 || std::memcmp(back.data(), text, length) == 0);
}

bool IsPlainScalar(std::int32_t type, std::int32_t width, std::uint8_t marks, std::uint64_t word) {
  if (type == jk::NT_INT && width == 2 && (marks & kBooleanMark)) {
    const auto v = static_cast<std::int16_t>(word);
    return v == -1 || v == 0;
  }
  if (marks) return false;
  if (type == jk::NT_INT && width == 4) return true;
  if (type == jk::NT_INT && width == 8) {
    const auto v = static_cast<std::int64_t>(word);
    return v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max();
  }
  if (type == jk::NT_UINT && width == 8)
    return word > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (type == jk::NT_REAL && width == 8) {
    double d;
    std::memcpy(&d, &word, sizeof d);
    return std::isfinite(d);
  }
  return false;
}

const JsonTypeName* JsonTypeOf(std::int32_t type, std::int32_t width, std::uint8_t marks) {
  for (const JsonTypeName& t : kTypeNames) {
    if (t.type == type && (t.width == 0 || t.width == width) && t.marks == marks) return &t;
  }
  return nullptr;
}

const JsonTypeName* JsonTypeNamed(std::u16string_view name) {
  if (name.size() < 2) return nullptr;
  for (const JsonTypeName& t : kTypeNames) {
    // Names of a size differ in their first two units but for a few: those are compared whole.
    if (t.name.size() == name.size() && t.name[0] == name[0] && t.name[1] == name[1] && t.name == name)
      return &t;
  }
  return nullptr;
}

bool IsoTimeText(jk::PackedTime t, char* out, std::size_t* length) {
  std::string text = TimeText(t);
  const std::size_t space = text.find(' ');
  if (space != std::string::npos) text[space] = 'T';
  // Only a word that its text reads back to is written as text: the day count behind the text
  // folds other spellings of a day into one.
  std::u16string wide(text.begin(), text.end());
  jk::PackedTime back;
  if (text.size() > 26 || !ParseIsoTime(wide, &back) || back != t) return false;
  std::memcpy(out, text.data(), text.size());
  *length = text.size();
  return true;
}

bool ParseIsoTime(std::u16string_view text, jk::PackedTime* out) {
  if (text.empty()) {
    *out = jk::PACKED_TIME_UNSET;
    return true;
  }
  // The longest form is "YYYY-MM-DDThh:mm:ss.ffffff"; it starts and ends with a digit and has no
  // white space, which the library's time parser would pass over.
  if (text.size() > 26) return false;
  char narrow[26];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'.' || c == u'T')) return false;
    narrow[i] = c == u'T' ? ' ' : static_cast<char>(c);
  }
  if (narrow[0] == ' ' || narrow[text.size() - 1] == ' ') return false;
  return ParseTimeText(std::string_view(narrow, text.size()), out);
}

std::size_t RealText(double d, char* out) {
  char* o = out;
  if (std::signbit(d)) *o++ = '-';
  if (d == 0) {
    std::memcpy(o, "0.0", 3);
    return static_cast<std::size_t>(o - out) + 3;
  }
  // The shortest digits that read back, from the standard library: "d.ddde+XX".
  char sci[kRealTextSize];
  const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
  char digits[20];
  int length = 0;
  for (const char* p = sci; p != e; ++p) {
    if (*p != '.') digits[length++] = *p;
  }
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
  const int point = exponent + 1;  // digits before the decimal point
  auto put = [&](const char* from, int count) {
    std::memcpy(o, from, static_cast<std::size_t>(count));
    o += count;
  };
  if (point >= length && point <= 21) {  // 1234e7: 12340000000.0
    put(digits, length);
    for (int i = length; i < point; ++i) *o++ = '0';
    put(".0", 2);
  } else if (point > 0 && point <= 21) {  // 1234e-2: 12.34
    put(digits, point);
    *o++ = '.';
    put(digits + point, length - point);
  } else if (point > -6 && point <= 0) {  // 1234e-7: 0.0001234
    put("0.", 2);
    for (int i = point; i < 0; ++i) *o++ = '0';
    put(digits, length);
  } else {  // 1e30, 1.234e-30
    *o++ = digits[0];
    if (length > 1) {
      *o++ = '.';
      put(digits + 1, length - 1);
    }
    *o++ = 'e';
    o = std::to_chars(o, out + kRealTextSize, exponent).ptr;
  }
  return static_cast<std::size_t>(o - out);
}

bool IsWellFormedUtf16(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c < 0xD800 || c >= 0xE000) continue;
    if (!IsHighSurrogate(c) || i + 1 == length || !IsLowSurrogate(text[i + 1])) return false;
    ++i;
  }
  return true;
}

}  // namespace jksd7

namespace jksd7 {

std::size_t Real4Text(float f, char* out) {
  // The standard library's shortest text of a 4-byte real is a valid JSON number; like an 8-byte
  // one's it gets a fraction when it has neither one nor an exponent, so that it reads as a real.
  const auto r = std::to_chars(out, out + kRealTextSize - 2, f);
  std::size_t length = static_cast<std::size_t>(r.ptr - out);
  // The exponent as the 8-byte reals' ("1e21", "1e-7"): no plus sign, no leading zeros.
  if (char* e = static_cast<char*>(std::memchr(out, 'e', length))) {
    char* digits = e + 1 + (e[1] == '-' || e[1] == '+');
    char* first = digits;
    while (first + 1 < out + length && *first == '0') ++first;
    char* to = e[1] == '-' ? e + 2 : e + 1;
    std::memmove(to, first, static_cast<std::size_t>(out + length - first));
    length -= static_cast<std::size_t>(first - to);
  }
  if (std::string_view(out, length).find_first_of(".e") == std::string_view::npos) {
    out[length++] = '.';
    out[length++] = '0';
  }
  return length;
}

}  // namespace jksd7
