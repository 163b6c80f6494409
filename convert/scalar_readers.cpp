#include "convert/scalar_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "convert/whole_text.h"
#include "core/core_client.h"
#include "base/ansi_text.h"
#include "framework/bstr_text.h"

namespace jk {
namespace {

constexpr std::int32_t kNumberTextBytes = 32;  // text of one number or time
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max();

constexpr std::size_t kShortText = 128;  // characters read into a buffer on the stack

// The text of a text node, read into a buffer of the node's own length plus one character of our
// own, which is set to zero so the text ends inside the buffer whatever the library writes. Short
// texts need no heap. Empty when the node cannot be read.
template <typename Char>
class TextBuffer {
 public:
  // chars: the characters the node holds; capacity: the bytes asked of the library for them.
  TextBuffer(NodeHandle node, const core::ValueShape& shape, std::size_t chars, std::int32_t capacity) {
    Char* buffer = local_;
    if (chars + 1 > kShortText + 1) {
      heap_.reset(new (std::nothrow) Char[chars + 1]);
      buffer = heap_.get();
      if (!buffer) return;
    }
    std::fill_n(buffer, chars + 1, Char{0});
    if (!core::Read(node, shape, buffer, capacity)) return;
    buffer[chars] = 0;
    text_ = buffer;
    length_ = std::char_traits<Char>::length(buffer);
  }

  TextBuffer(const TextBuffer&) = delete;  // text_ may point into the object itself
  TextBuffer& operator=(const TextBuffer&) = delete;

  const Char* text() const { return text_; }
  std::size_t length() const { return length_; }

 private:
  Char local_[kShortText + 1];
  std::unique_ptr<Char[]> heap_;
  const Char* text_ = local_;
  std::size_t length_ = 0;
};

// A wide string node: size counts 16-bit characters without a terminator.
std::optional<TextBuffer<char16_t>> WideText(NodeHandle node, const core::NodeInfo& info) {
  if (info.size < 0 || 2 * static_cast<std::int64_t>(info.size) > kMaxCapacity) return std::nullopt;
  return std::optional<TextBuffer<char16_t>>(std::in_place, node,
                                             core::ValueShape{NT_WSTRING, info.size, info.count},
                                             static_cast<std::size_t>(info.size), 2 * info.size);
}

// The text of a wide string node as it comes back through the code page: ASCII comes back as it
// went in, so it goes into the BSTR with no narrow copy in between.
BSTR WideToBstr(const char16_t* text, std::size_t length) {
  if (IsAscii(text, length))
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), static_cast<UINT>(length));
  std::string narrow;
  if (!Utf16ToAnsi(text, length, narrow)) narrow.clear();
  return AnsiToNewBstr(narrow.c_str());
}

// Narrow text of a node whose INFO answered info, other than a wide string; empty when it cannot be
// read.
std::string ReadText(NodeHandle node, const core::NodeInfo& info, const FaultSink& faults) {
  switch (info.type) {
    case NT_INT:
    case NT_UINT:
    case NT_REAL:
    case NT_TIME: {
      char buffer[kNumberTextBytes] = {};
      if (!core::Read(node, {NT_STRING, kNumberTextBytes, info.count}, buffer, kNumberTextBytes)) return {};
      return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    case NT_STRING: {
      // size counts the terminating zero.
      if (info.size < 0) return {};
      const TextBuffer<char> text(node, {NT_STRING, info.size, info.count},
                                  static_cast<std::size_t>(info.size), info.size);
      return std::string(text.text(), text.length());
    }
    default: {
      // Empty nodes, arrays, lists, byte buffers and unknown types: a text form of any length. The
      // buffer starts at 32 bytes an element and grows until the whole text fits.
      const std::int64_t first = static_cast<std::int64_t>(kNumberTextBytes) * std::max(info.count, 1);
      std::string text;
      const WholeText read = ReadWholeText(
          [&](char* buffer, std::int32_t capacity) {
            return core::Read(node, {NT_STRING, info.size, info.count}, buffer, capacity);
          },
          first, kMaxCapacity, text);
      if (read == WholeText::kRefusedGrowing) faults.Report(ConvertFault::kLibrary);
      if (read == WholeText::kCannotHold) faults.Report(ConvertFault::kTextTooLong);
      return text;
    }
  }
}

}  // namespace

double ReadNodeDouble(NodeHandle node, const FaultSink& faults) {
  if (!node) return 0.0;
  double value = 0.0;
  if (core::Read(node, {NT_REAL, sizeof value, 1}, &value, sizeof value)) return value;
  faults.Report(ConvertFault::kLibrary);
  return 0.0;
}

BSTR ReadNodeString(NodeHandle node, const FaultSink& faults) {
  if (node) {
    if (const std::optional<core::NodeInfo> info = core::Info(node))
      return ReadNodeString(node, *info, faults);
  }
  return ReadNodeString(0, core::NodeInfo{}, faults);
}

BSTR ReadNodeString(NodeHandle node, const core::NodeInfo& info, const FaultSink& faults) {
  BSTR result = nullptr;
  if (node && info.type == NT_WSTRING) {
    const std::optional<TextBuffer<char16_t>> wide = WideText(node, info);
    result = wide ? WideToBstr(wide->text(), wide->length()) : AnsiToNewBstr("");
  } else {
    result = AnsiToNewBstr(node ? ReadText(node, info, faults).c_str() : "");
  }
  if (!result) faults.Report(ConvertFault::kTextTooLong);
  return result;
}

BSTR WideCharactersToBstr(const char16_t* characters, std::int32_t length, const FaultSink& faults) {
  std::size_t n = 0;  // the text ends at its first zero
  while (n < static_cast<std::size_t>(length > 0 ? length : 0) && characters[n] != 0) ++n;
  BSTR result = WideToBstr(characters, n);
  if (!result) faults.Report(ConvertFault::kTextTooLong);
  return result;
}

}  // namespace jk
