// The caller's JSON text as RapidJSON's input stream, with two things of the text kept from the
// parser's own handling:
//
// - Numbers. RapidJSON's number scan refuses some valid numbers by their text alone ("0e400", a
//   mantissa of 400 digits) and its full-precision conversion fails on long ones. So each number
//   token of valid JSON syntax is shown to the parser as the one unit '0', and its real text is handed
//   to the reader (TakeNumber), which converts it with the standard library's correctly rounded
//   conversion. A number whose text is not valid JSON, or that runs on into more number characters
//   ("1.5.3", "01", "1e5e5"), is shown as it stands: the parser refuses the text as it would have.
//   Since the text is valid JSON wherever the substitute is shown, no other value can start there:
//   outside strings, '-' and digits begin numbers only.
//
// - Lone high surrogates given as escapes ("\uD800" not followed by a "\uDC00"-"\uDFFF" escape). The
//   parser refuses them, while it keeps lone low ones and every raw lone surrogate as their units; a
//   string is a sequence of 16-bit units, so the escape is shown as the raw unit it names and both
//   halves are kept alike.
//
// Tell() counts units of the caller's text, so every error names its place in that text.
#pragma once

#include <cstddef>
#include <string_view>

namespace jksd7 {

class JsonInput {
 public:
  using Ch = char16_t;

  JsonInput(const char16_t* text, std::size_t length)
      : p_(text), begin_(text), end_(text + length), fast_(text) {}

  // Units before fast_ stand for themselves and change nothing: each is read with one comparison.
  Ch Peek() { return p_ < fast_ ? *p_ : SlowPeek(); }
  Ch Take() { return p_ < fast_ ? *p_++ : SlowTake(); }
  std::size_t Tell() const { return static_cast<std::size_t>(p_ - begin_); }
  // The parser has read a string to its closing quote (its handler has it): what follows is outside
  // strings. The input needs telling, since it does not follow a string's escapes unit by unit.
  void StringEnded() {
    if (!inString_) return;  // a string read as it stands (Rescan)
    inString_ = false;
    Rescan();
  }

  // The text of the number the parser took last, when it was shown as its substitute, and where it
  // starts. False when the parser took it as it stands.
  bool TakeNumber(std::u16string_view* text, std::size_t* at) {
    if (!numberTaken_) return false;
    numberTaken_ = false;
    *text = std::u16string_view(begin_ + numberAt_, numberLength_);
    *at = numberAt_;
    return true;
  }

  // Writing is for in-place parsing only, which is not used.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  Ch SlowPeek();
  Ch SlowTake();
  // fast_ up to the next unit that may need looking at: in a string a quote, a backslash or a unit
  // below U+0020 (StringStop), outside one a quote or a number's first unit.
  void Rescan();

  // Most units stand for themselves; a backslash in a string and a number's first unit outside one
  // are looked at further.
  bool Special(Ch c) const { return inString_ ? c == u'\\' : c == u'-' || (c >= u'0' && c <= u'9'); }
  // What the parser sees at p_, a special unit: unit_, standing for span_ units of the text.
  void Decode() {
    unit_ = *p_;
    span_ = 1;
    ready_ = true;
    DecodeFurther();
  }
  void DecodeFurther();
  const char16_t* p_;
  const char16_t* begin_;
  const char16_t* end_;
  const char16_t* fast_;                 // see Peek
  const char16_t* shownAsIs_ = nullptr;  // number characters up to here are shown as they stand
  const char16_t* escaped_ = nullptr;    // the unit an escape's backslash, just taken, escapes
  Ch unit_ = 0;
  std::size_t span_ = 1;
  bool ready_ = false;
  bool number_ = false;    // unit_ stands for a number
  bool inString_ = false;  // from a string's opening quote to StringEnded
  bool numberTaken_ = false;
  std::size_t numberAt_ = 0, numberLength_ = 0;
};

}  // namespace jksd7
