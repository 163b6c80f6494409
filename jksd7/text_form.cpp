#include "jksd7/text_form.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "jksd7/node_value.h"
#include "jksd7/number.h"

namespace jksd7 {
namespace {

void AppendDigits(std::string& out, std::int64_t value, int width) {
  char buf[24];
  const bool negative = value < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
  if (negative) out.push_back('-');
  for (int pad = width - static_cast<int>(r.ptr - buf); pad > 0; --pad) out.push_back('0');
  out.append(buf, r.ptr);
}

std::string NumberText(const Number& n, std::int32_t width) {
  char buf[32];
  switch (n.kind) {
    case Base::kInt:
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, n.i).ptr);
    case Base::kUInt:
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, n.u).ptr);
    case Base::kReal:
      return RealText(n.d, width == 4);
    case Base::kTime:
      return TimeText(n.t);
  }
  return std::string();
}

// The value of a node that is not a list.
void AppendLeaf(const Node& n, TextSink& sink) {
  if (IsNumeric(n.type)) {
    const Base base = BaseOf(n.type);
    const bool array = IsNumericArray(n.type);
    const std::size_t count = static_cast<std::size_t>(ValueCount(n));
    std::uint64_t scalar;
    const std::uint8_t* elements = NumericBytes(n, &scalar);
    if (array) sink.AppendAscii("[");
    for (std::size_t i = 0; i < count && !sink.Full(); ++i) {
      if (i) sink.AppendAscii(", ");
      const Number v = LoadElement(base, n.width, elements + i * n.width);
      sink.AppendAscii(NumberText(v, n.width));
    }
    if (array) sink.AppendAscii("]");
    return;
  }
  const std::uint8_t* bytes = ValueBytes(n);
  const std::size_t size = ValueByteCount(n);
  switch (n.type) {
    case jk::NT_BYTES: {
      static constexpr char kHex[] = "0123456789abcdef";
      for (std::size_t i = 0; i < size && !sink.Full(); ++i) {
        const char pair[2] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
        sink.AppendAscii(std::string_view(pair, 2));
      }
      return;
    }
    case jk::NT_STRING: {
      // The text ends at its first zero byte (the creator's terminator, or an earlier one).
      const char* text = reinterpret_cast<const char*>(bytes);
      std::size_t length = 0;
      while (length < size && text[length] != 0) ++length;
      sink.AppendNarrow(text, length);
      return;
    }
    case jk::NT_WSTRING: {
      // In pieces through a small buffer: no copy of the whole text.
      char16_t piece[64];
      for (std::size_t done = 0; done < size / 2 && !sink.Full();) {
        std::size_t n = std::min(size / 2 - done, sizeof piece / sizeof piece[0]);
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t at = 2 * (done + i);
          piece[i] = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
        }
        // A surrogate pair is never split between two pieces.
        if (n > 1 && done + n < size / 2 && piece[n - 1] >= 0xD800 && piece[n - 1] < 0xDC00) --n;
        sink.AppendWide(piece, n);
        done += n;
      }
      return;
    }
    default:
      return;  // NT_EMPTY: empty text
  }
}

}  // namespace

std::string RealText(double value, bool fourBytes) {
  char buf[64];
  const auto r = fourBytes ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                           : std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string TimeText(jk::PackedTime t) {
  std::string out;
  const bool hasDate = jk::PackedTimeHasDate(t);
  const bool hasTime = jk::PackedTimeHasTime(t);
  if (hasDate) {
    // Through the day count, so that every spelling of a day (2000-01-01 has two) reads the same.
    jk::PackedFields f = jk::SplitPackedTime(t);
    f.timeOfDay = jk::kTimeOfDayUnset;
    const std::int64_t us = jk::PackedTimeToMicroseconds(jk::JoinPackedTime(f));
    const jk::PackedFields day = jk::SplitPackedTime(jk::MicrosecondsToPackedTime(us));
    AppendDigits(out, 100 * std::int64_t{day.century} + day.yearInCentury, 4);
    out.push_back('-');
    AppendDigits(out, day.month, 2);
    out.push_back('-');
    AppendDigits(out, day.day, 2);
  }
  if (hasTime) {
    const std::uint64_t tod = jk::SplitPackedTime(t).timeOfDay;
    const std::uint64_t seconds = tod / 1000000;
    if (hasDate) out.push_back(' ');
    AppendDigits(out, static_cast<std::int64_t>(seconds / 3600), 2);
    out.push_back(':');
    AppendDigits(out, static_cast<std::int64_t>(seconds / 60 % 60), 2);
    out.push_back(':');
    AppendDigits(out, static_cast<std::int64_t>(seconds % 60), 2);
    if (tod % 1000000 != 0) {
      out.push_back('.');
      AppendDigits(out, static_cast<std::int64_t>(tod % 1000000), 6);
    }
  }
  return out;
}

bool AppendTextForm(const NodeTable& table, ShardLocks& locks, NodeIndex node, TextSink& sink) {
  const Node& top = table.At(node);
  if (top.type != jk::NT_LIST) {
    AppendLeaf(top, sink);
    return true;
  }
  struct Frame {
    NodeIndex list;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({node, 0});
  sink.AppendAscii("[");
  while (!stack.empty() && !sink.Full()) {
    Frame& frame = stack.back();
    const Node& list = table.At(frame.list);
    const MemberSeq& items = Items(list);
    if (frame.next == items.size()) {
      sink.AppendAscii("]");
      stack.pop_back();
      continue;
    }
    if (frame.next) sink.AppendAscii(", ");
    const NodeIndex item = items[frame.next++];
    if (!locks.TakeSharedOf(item)) return false;
    const Node& n = table.At(item);
    if (n.type == jk::NT_LIST) {
      sink.AppendAscii("[");
      stack.push_back({item, 0});  // `frame` is not used past this point
    } else {
      AppendLeaf(n, sink);
    }
  }
  return true;
}

}  // namespace jksd7
