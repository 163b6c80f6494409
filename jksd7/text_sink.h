// A bounded text buffer of a read: narrow (ANSI code page) or 16-bit text, written straight into the
// caller's buffer, never beyond its capacity, never splitting a character.
//
// The delivered text: when the whole text fits, it is written whole, with a terminating zero only
// when there is room for one (a text exactly as long as the capacity comes without terminator). When
// it does not fit, it is cut at a character boundary so that a terminating zero fits after it. With
// a capacity of 0, only empty text can be delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jksd7 {

class TextSink {
 public:
  // `capacity` in characters of the sink's width (bytes for narrow text, 16-bit units for wide).
  TextSink(bool wide, void* out, std::size_t capacity) : wide_(wide), out_(out), capacity_(capacity) {}

  // Text that is the same in every code page: digits, signs, separators, hex digits.
  void AppendAscii(std::string_view text);
  // Text of the ANSI code page.
  void AppendNarrow(const char* text, std::size_t length);
  // 16-bit text.
  void AppendWide(const char16_t* text, std::size_t length);

  // True once some text did not fit: nothing appended afterwards can show.
  bool Full() const { return overflow_; }

  // Cuts and terminates as described above. False when nothing could be delivered: capacity 0 and
  // a text that is not empty.
  bool Finish();

 private:
  void Put(const void* unit, std::size_t units);

  bool wide_;
  void* out_;
  std::size_t capacity_;
  std::size_t written_ = 0;    // units written, all of whole characters
  std::size_t lastUnits_ = 0;  // units of the last character written
  bool overflow_ = false;
};

}  // namespace jksd7
