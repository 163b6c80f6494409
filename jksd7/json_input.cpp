#include "jksd7/json_input.h"

#include "jksd7/json_scan.h"

namespace jksd7 {
namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
// Units that may continue a number's text: one of them right after a number makes the text invalid.
bool IsNumberUnit(char16_t c) {
  return IsDigit(c) || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
}
// The units of the JSON number at p (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?); 0 when no valid
// number starts there.
std::size_t NumberLength(const char16_t* p, const char16_t* end) {
  const char16_t* q = p;
  auto digits = [&] {
    const char16_t* from = q;
    while (q != end && IsDigit(*q)) ++q;
    return q != from;
  };
  if (q != end && *q == u'-') ++q;
  if (q == end || !IsDigit(*q)) return 0;
  if (*q == u'0') {
    ++q;
  } else {
    digits();
  }
  if (q != end && *q == u'.') {
    ++q;
    if (!digits()) return 0;
  }
  if (q != end && (*q == u'e' || *q == u'E')) {
    ++q;
    if (q != end && (*q == u'+' || *q == u'-')) ++q;
    if (!digits()) return 0;
  }
  return static_cast<std::size_t>(q - p);
}

// The unit that a "\uXXXX" escape at p names; -1 when there is none.
long EscapedUnit(const char16_t* p, const char16_t* end) {
  if (end - p < 6 || p[0] != u'\\' || p[1] != u'u') return -1;
  long unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int d = JsonHexDigit(p[i]);
    if (d < 0) return -1;
    unit = unit << 4 | d;
  }
  return unit;
}

}  // namespace

JsonInput::Ch JsonInput::SlowPeek() {
  if (p_ == end_) return 0;
  if (!ready_) {
    const Ch c = *p_;
    if (!Special(c)) return c;
    Decode();
  }
  return unit_;
}
JsonInput::Ch JsonInput::SlowTake() {
  if (p_ == end_) return 0;
  if (!ready_) {
    const Ch c = *p_;
    if (!Special(c)) {
      const bool escapedUnit = p_ == escaped_;
      ++p_;
      if (c == u'"' && !escapedUnit) {
        if (inString_) {
          fast_ = p_;  // the string closed: StringEnded looks further
          return c;
        }
        inString_ = true;  // opens a string, which StringEnded closes
      }
      Rescan();
      return c;
    }
    Decode();
  }
  const Ch c = unit_;
  if (number_) {
    numberAt_ = static_cast<std::size_t>(p_ - begin_);
    numberLength_ = span_;
    numberTaken_ = true;
    number_ = false;
  }
  p_ += span_;
  ready_ = false;
  Rescan();
  return c;
}

void JsonInput::Rescan() {
  const char16_t* q = p_;
  if (inString_) {
    fast_ = StringStop(q, end_);
    return;
  }
  for (;;) {
    while (q != end_ && *q != u'"' && *q != u'-' && !IsDigit(*q)) ++q;
    if (q == end_ || *q != u'"') break;
    // A string without escapes holds nothing to look at: its units, quotes and all, are read as they
    // stand, and the input stays outside strings.
    const char16_t* close = StringStop(q + 1, end_);
    if (close == end_ || *close != u'"') break;
    q = close + 1;
  }
  fast_ = q;
}

void JsonInput::DecodeFurther() {
  if (inString_) {
    // Every backslash in a string comes here: one that an escape started just before is the
    // escaped character; any other starts an escape.
    if (p_ == escaped_) return;
    const long high = EscapedUnit(p_, end_);
    if (high < 0xD800 || high > 0xDBFF) {
      escaped_ = p_ + 1;
      return;
    }
    const long low = EscapedUnit(p_ + 6, end_);
    if (low >= 0xDC00 && low <= 0xDFFF) {  // a pair, which the parser joins itself
      escaped_ = p_ + 1;
      return;
    }
    unit_ = static_cast<Ch>(high);
    span_ = 6;
    return;
  }
  if (p_ < shownAsIs_) return;
  const std::size_t length = NumberLength(p_, end_);
  if (length && (p_ + length == end_ || !IsNumberUnit(p_[length]))) {
    unit_ = u'0';
    span_ = length;
    number_ = true;
    return;
  }
  const char16_t* q = p_;
  while (q != end_ && IsNumberUnit(*q)) ++q;
  shownAsIs_ = q;
}

}  // namespace jksd7
