#include "jksd7/text_sink.h"

#include <cstring>
#include <string>

#include "base/ansi_text.h"

namespace jksd7 {

void TextSink::Put(const void* unit, std::size_t units) {
  if (overflow_) return;
  if (units > capacity_ - written_) {
    overflow_ = true;
    return;
  }
  const std::size_t width = wide_ ? 2 : 1;
  std::memcpy(static_cast<std::uint8_t*>(out_) + written_ * width, unit, units * width);
  written_ += units;
  lastUnits_ = units;
}

void TextSink::AppendAscii(std::string_view text) {
  for (char c : text) {
    if (overflow_) return;
    if (wide_) {
      const char16_t w = static_cast<unsigned char>(c);
      Put(&w, 1);
    } else {
      Put(&c, 1);
    }
  }
}

void TextSink::AppendNarrow(const char* text, std::size_t length) {
  if (overflow_ || length == 0) return;
  if (wide_) {
    // Text the code page cannot convert is appended as nothing.
    std::u16string w;
    jk::AnsiToUtf16(text, length, w);
    AppendWide(w.data(), w.size());
    return;
  }
  for (std::size_t i = 0; i < length && !overflow_;) {
    const std::size_t n = jk::IsAnsiLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
    Put(text + i, n);
    i += n;
  }
}

void TextSink::AppendWide(const char16_t* text, std::size_t length) {
  if (overflow_ || length == 0) return;
  if (!wide_) {
    std::string n;
    jk::Utf16ToAnsi(text, length, n);
    AppendNarrow(n.data(), n.size());
    return;
  }
  for (std::size_t i = 0; i < length && !overflow_;) {
    const char16_t c = text[i];
    const bool pair =
        c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    const std::size_t n = pair ? 2 : 1;
    Put(text + i, n);
    i += n;
  }
}

bool TextSink::Finish() {
  if (overflow_) {
    if (capacity_ == 0) return false;
    if (written_ == capacity_) written_ -= lastUnits_;  // make room for the terminator
  } else if (written_ == capacity_) {
    return true;  // fits exactly: delivered whole, without terminator
  }
  const std::size_t width = wide_ ? 2 : 1;
  std::memset(static_cast<std::uint8_t*>(out_) + written_ * width, 0, width);
  return true;
}

}  // namespace jksd7
