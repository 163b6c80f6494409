// The quick way through a JSON text: a strict RFC 8259 reader of UTF-16 that hands its values to a
// handler as it meets them, without copying a string that has no escapes, and with no number
// converted (the handler gets each number's text). It only tells whether the text is one valid
// value that the handler took whole: where, or why, a text is refused is for the careful reader
// (RapidJSON's, json_read.cpp), which reads every refused text again and names its error. So this
// one may refuse more than the careful reader does, never less, and whatever it accepts it must
// hand over exactly as the careful reader would:
//
// - numbers: the text of each, of JSON's grammar, which the handler converts;
// - strings: each escape as the unit it names ("\uD800" alone too: a string is 16-bit units), every
//   other unit as it stands, lone surrogates included; no unit below U+0020 unescaped;
// - white space: space, tab, line feed and carriage return only; nothing after the value, not even
//   a zero unit.
//
// The handler:
//   bool Null(); bool Bool(bool); bool Number(std::u16string_view text, std::size_t at);
//   bool String(std::u16string_view); bool Key(std::u16string_view, bool lasting);
//   bool StartObject(); bool EndObject(); bool StartArray(); bool EndArray();
// each answering false to stop the reading. A view is good only until the handler returns, but for
// a key's that is `lasting`: a view of the caller's text, good until the reading ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace jksd7 {

// The first unit at or after q that a string cannot hold as it stands: a quote, a backslash or a
// unit below U+0020; `end` when there is none.
const char16_t* StringStop(const char16_t* q, const char16_t* end);

// The value of a hex digit (either case), or -1 for another unit.
inline int JsonHexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class JsonScanner {
 public:
  JsonScanner(const char16_t* text, std::size_t length) : begin_(text), end_(text + length) {}
  JsonScanner(const JsonScanner&) = delete;
  JsonScanner& operator=(const JsonScanner&) = delete;

  // Whether the text is one valid JSON value, every unit of it read, that the handler took whole.
  template <typename Handler>
  bool Read(Handler& h);

 private:
  enum Kind : std::uint8_t { kArray, kObject };

  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }
  static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  const char16_t* SkipSpace(const char16_t* p) const {
    while (p != end_ && IsSpace(*p)) ++p;
    return p;
  }
  // After the number at p: null when none of JSON's grammar starts there.
  const char16_t* NumberEnd(const char16_t* p) const;
  // The string whose units start at p, after its opening quote, into *out; what follows its closing
  // quote, or null for a string that is not valid.
  const char16_t* ReadString(const char16_t* p, std::u16string_view* out);
  // The unit the escape at q (a backslash) names, into *unit; what follows the escape, or null.
  const char16_t* Unescape(const char16_t* q, char16_t* unit) const;
  static char16_t Closing(Kind kind) { return kind == kObject ? u'}' : u']'; }
  template <typename Handler>
  static bool End(Handler& h, Kind kind) {
    return kind == kObject ? h.EndObject() : h.EndArray();
  }
  // The units of the word at p, which is `word`; what follows it, or null.
  const char16_t* Word(const char16_t* p, std::u16string_view word) const {
    if (static_cast<std::size_t>(end_ - p) < word.size()) return nullptr;
    for (char16_t c : word) {
      if (*p++ != c) return nullptr;
    }
    return p;
  }

  const char16_t* const begin_;
  const char16_t* const end_;
  std::vector<Kind> open_;    // the containers around the value being read, innermost last
  std::u16string unescaped_;  // a string with escapes, as its units
};

inline const char16_t* JsonScanner::NumberEnd(const char16_t* p) const {
  if (*p == u'-') ++p;
  if (p == end_) return nullptr;
  if (*p == u'0') {
    ++p;
  } else if (*p >= u'1' && *p <= u'9') {
    while (++p != end_ && IsDigit(*p)) {
    }
  } else {
    return nullptr;
  }
  if (p != end_ && *p == u'.') {
    if (++p == end_ || !IsDigit(*p)) return nullptr;
    while (++p != end_ && IsDigit(*p)) {
    }
  }
  if (p != end_ && (*p == u'e' || *p == u'E')) {
    if (++p != end_ && (*p == u'+' || *p == u'-')) ++p;
    if (p == end_ || !IsDigit(*p)) return nullptr;
    while (++p != end_ && IsDigit(*p)) {
    }
  }
  return p;
}

inline const char16_t* JsonScanner::Unescape(const char16_t* q, char16_t* unit) const {
  // The one-letter escapes, and the unit each names.
  static constexpr std::u16string_view kLetters = u"\"\\/bfnrt";
  static constexpr char16_t kUnits[] = {u'"', u'\\', u'/', u'\b', u'\f', u'\n', u'\r', u'\t'};
  static_assert(std::size(kUnits) == kLetters.size());
  if (end_ - q < 2) return nullptr;
  if (q[1] != u'u') {
    const std::size_t at = kLetters.find(q[1]);
    if (at == std::u16string_view::npos) return nullptr;
    *unit = kUnits[at];
    return q + 2;
  }
  if (end_ - q < 6) return nullptr;
  unsigned v = 0;
  for (int i = 2; i < 6; ++i) {
    const int d = JsonHexDigit(q[i]);
    if (d < 0) return nullptr;
    v = v << 4 | static_cast<unsigned>(d);
  }
  *unit = static_cast<char16_t>(v);
  return q + 6;
}

inline const char16_t* JsonScanner::ReadString(const char16_t* p, std::u16string_view* out) {
  const char16_t* q = StringStop(p, end_);
  if (q == end_ || *q < u' ') return nullptr;
  if (*q == u'"') {
    *out = std::u16string_view(p, static_cast<std::size_t>(q - p));
    return q + 1;
  }
  unescaped_.assign(p, q);
  for (;;) {  // q at a backslash
    char16_t unit;
    if (!(p = Unescape(q, &unit))) return nullptr;
    unescaped_.push_back(unit);
    q = StringStop(p, end_);
    if (q == end_ || *q < u' ') return nullptr;
    unescaped_.append(p, q);
    if (*q == u'"') {
      *out = unescaped_;
      return q + 1;
    }
  }
}

template <typename Handler>
bool JsonScanner::Read(Handler& h) {
  open_.clear();
  const char16_t* p = begin_;
  std::u16string_view text;
value:  // a value starts at p, or white space before it
  p = SkipSpace(p);
  if (p == end_) return false;
  switch (*p) {
    case u'{':
    case u'[': {
      const Kind kind = *p == u'{' ? kObject : kArray;
      if (!(kind == kObject ? h.StartObject() : h.StartArray())) return false;
      p = SkipSpace(p + 1);
      if (p != end_ && *p == Closing(kind)) {
        ++p;
        if (!End(h, kind)) return false;
        goto after;
      }
      open_.push_back(kind);
      if (kind == kObject) goto key;
      goto value;
    }
    case u'"':
      if (!(p = ReadString(p + 1, &text)) || !h.String(text)) return false;
      goto after;
    case u't':
      if (!(p = Word(p, u"true")) || !h.Bool(true)) return false;
      goto after;
    case u'f':
      if (!(p = Word(p, u"false")) || !h.Bool(false)) return false;
      goto after;
    case u'n':
      if (!(p = Word(p, u"null")) || !h.Null()) return false;
      goto after;
    default: {
      const char16_t* q = NumberEnd(p);
      if (!q || !h.Number(std::u16string_view(p, static_cast<std::size_t>(q - p)),
                          static_cast<std::size_t>(p - begin_)))
        return false;
      p = q;
      goto after;
    }
  }
key:  // a member's key starts at p
  // A key with no escapes is a view of the text itself, which lasts the whole reading.
  if (p == end_ || *p != u'"' || !(p = ReadString(p + 1, &text)) ||
      !h.Key(text, text.data() != unescaped_.data()))
    return false;
  p = SkipSpace(p);
  if (p == end_ || *p != u':') return false;
  ++p;
  goto value;
after:  // a value ended before p
  p = SkipSpace(p);
  if (open_.empty()) return p == end_;
  if (p == end_) return false;
  if (*p == u',') {
    p = SkipSpace(p + 1);
    if (open_.back() == kObject) goto key;
    goto value;
  }
  if (*p != Closing(open_.back()) || !End(h, open_.back())) return false;
  ++p;
  open_.pop_back();
  goto after;
}

}  // namespace jksd7
