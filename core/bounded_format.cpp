#include "core/bounded_format.h"

#include <string>

#include "base/ansi_text.h"

namespace jk {
namespace {

// Collects characters up to capacity - 1 and terminates; everything past that is dropped.
template <typename Char>
class BoundedWriter {
 public:
  BoundedWriter(Char* out, int capacity) : out_(out), capacity_(out ? capacity : 0) {}
  void Put(Char c) {
    if (length_ + 1 < capacity_) out_[length_++] = c;
  }
  int Finish() {
    if (capacity_ > 0) out_[length_] = 0;
    return length_;
  }

 private:
  Char* out_;
  int capacity_;
  int length_ = 0;
};

// Text the code page cannot convert prints as nothing.
std::u16string WidenAnsi(const char* text) {
  std::u16string wide;
  AnsiToUtf16(text, wide);
  return wide;
}

std::string DecimalText(int value) {
  char digits[16];
  int n = 0;
  long long v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::string text = negative ? "-" : "";
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

// Shared driver: `emitText` writes a narrow argument in the target's characters.
template <typename Char, typename EmitText>
int Format(Char* out, int capacity, const Char* format, std::va_list args, EmitText emitText) {
  BoundedWriter<Char> writer(out, capacity);
  for (const Char* p = format; *p; ++p) {
    if (*p != '%') {
      writer.Put(*p);
      continue;
    }
    const Char* conversion = p + 1;
    if (*conversion == 'h' && conversion[1] == 's') ++conversion;
    switch (*conversion) {
      case 's': {
        const char* text = va_arg(args, const char*);
        emitText(writer, text ? text : "(null)");
        p = conversion;
        break;
      }
      case 'd': {
        for (char c : DecimalText(va_arg(args, int))) writer.Put(static_cast<Char>(c));
        p = conversion;
        break;
      }
      case '%':
        writer.Put('%');
        p = conversion;
        break;
      default:  // not a conversion we know: print it as it stands
        writer.Put('%');
        break;
    }
  }
  return writer.Finish();
}

}  // namespace

int FormatNarrowV(char* out, int capacity, const char* format, std::va_list args) {
  return Format<char>(out, capacity, format, args, [](BoundedWriter<char>& w, const char* text) {
    for (; *text; ++text) w.Put(*text);
  });
}

int FormatNarrow(char* out, int capacity, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int n = FormatNarrowV(out, capacity, format, args);
  va_end(args);
  return n;
}

int FormatWide(char16_t* out, int capacity, const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  int n = Format<char16_t>(out, capacity, format, args, [](BoundedWriter<char16_t>& w, const char* text) {
    for (char16_t c : WidenAnsi(text)) w.Put(c);
  });
  va_end(args);
  return n;
}

}  // namespace jk
