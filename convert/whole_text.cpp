#include "convert/whole_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace jk {
namespace {

// A cut text ends at most this many bytes short of the capacity: the terminating zero and the rest
// of a character that did not fit (the longest characters of an ANSI code page, UTF-8's, have 4).
constexpr std::int64_t kCutSlack = 4;

}  // namespace

WholeText ReadWholeText(const TextRead& read, std::int64_t firstCapacity, std::int64_t maxCapacity,
                        std::string& text) {
  text.clear();
  maxCapacity = std::clamp<std::int64_t>(maxCapacity, 1, std::numeric_limits<std::int32_t>::max());
  std::int64_t capacity = std::clamp<std::int64_t>(firstCapacity, 1, maxCapacity);
  for (bool first = true;; first = false) {
    try {
      text.assign(static_cast<std::size_t>(capacity), '\0');
    } catch (const std::bad_alloc&) {
      text.clear();
      return WholeText::kCannotHold;
    }
    if (!read(text.data(), static_cast<std::int32_t>(capacity))) {
      text.clear();
      return first ? WholeText::kRefused : WholeText::kRefusedGrowing;
    }
    const auto length = static_cast<std::int64_t>(strnlen(text.data(), static_cast<std::size_t>(capacity)));
    // Exactly as long as the buffer (no room for a terminator) is whole too: a cut text keeps its zero.
    if (length == capacity || length + kCutSlack < capacity) {
      text.resize(static_cast<std::size_t>(length));
      return WholeText::kWhole;
    }
    if (capacity >= maxCapacity) {
      text.clear();
      return WholeText::kCannotHold;
    }
    capacity = std::min(capacity * 2, maxCapacity);
  }
}

}  // namespace jk
