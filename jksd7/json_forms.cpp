#include "jksd7/json_forms.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/protocol.h"
#include "jksd7/number_text.h"
#include "jksd7/text_form.h"

namespace jksd7 {
namespace {

constexpr JsonTypeName kTypeNames[] = {
    {u"EMPTY", jk::NT_EMPTY, 0},
    {u"I1", jk::NT_INT, 1},
    {u"I2", jk::NT_INT, 2},
    {u"I4", jk::NT_INT, 4},
    {u"I8", jk::NT_INT, 8},
    {u"U1", jk::NT_UINT, 1},
    {u"U2", jk::NT_UINT, 2},
    {u"U4", jk::NT_UINT, 4},
    {u"U8", jk::NT_UINT, 8},
    {u"R4", jk::NT_REAL, 4},
    {u"R8", jk::NT_REAL, 8},
    {u"DATE", jk::NT_TIME, 8},
    {u"I1[]", jk::NT_INT_ARRAY, 1},
    {u"I2[]", jk::NT_INT_ARRAY, 2},
    {u"I4[]", jk::NT_INT_ARRAY, 4},
    {u"I8[]", jk::NT_INT_ARRAY, 8},
    {u"U1[]", jk::NT_UINT_ARRAY, 1},
    {u"U2[]", jk::NT_UINT_ARRAY, 2},
    {u"U4[]", jk::NT_UINT_ARRAY, 4},
    {u"U8[]", jk::NT_UINT_ARRAY, 8},
    {u"R4[]", jk::NT_REAL_ARRAY, 4},
    {u"R8[]", jk::NT_REAL_ARRAY, 8},
    {u"DATE[]", jk::NT_TIME_ARRAY, 8},
    {u"BYTES", jk::NT_BYTES, 0},
    {u"STRING", jk::NT_STRING, 0},
    {u"WSTRING", jk::NT_WSTRING, 0},
    {u"LIST", jk::NT_LIST, 0},
};

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

const JsonTypeName* JsonTypeOf(std::int32_t type, std::int32_t width) {
  for (const JsonTypeName& t : kTypeNames) {
    if (t.type == type && (t.width == 0 || t.width == width)) return &t;
  }
  return nullptr;
}

const JsonTypeName* JsonTypeNamed(std::u16string_view name) {
  for (const JsonTypeName& t : kTypeNames) {
    if (t.name == name) return &t;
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
