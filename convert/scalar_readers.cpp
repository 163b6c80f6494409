#include "convert/scalar_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "core/call_core.h"
#include "framework/ansi_text.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

constexpr std::int32_t kNumberTextBytes = 32;  // text of one number or time
constexpr std::size_t kSmallText = 64;         // characters of text read without a heap buffer
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max();

template <typename T>
std::unique_ptr<T[]> ZeroedBuffer(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

bool Read(NodeHandle node, std::int32_t type, std::int32_t size, std::int32_t count, void* data,
          std::int32_t capacity) {
  NodeRecord r{};
  r.handle = node;
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = data;
  r.capacity = capacity;
  return CallCore(0, OP_NODE_READ, &r) != 0;
}

// Reads a wide text node whose INFO answered info and calls use(text, length) with its characters up
// to the first zero; does not call it when the node cannot be read. Short texts, the usual list
// items, are read on the stack.
template <typename Use>
void ReadWideText(NodeHandle node, const NodeRecord& info, Use use) {
  // size counts 16-bit characters without a terminator.
  if (info.size < 0 || 2 * static_cast<std::int64_t>(info.size) > kMaxCapacity) return;
  const std::size_t chars = static_cast<std::size_t>(info.size) + 1;
  wchar_t small[kSmallText] = {};
  std::unique_ptr<wchar_t[]> large;
  if (chars > kSmallText) large = ZeroedBuffer<wchar_t>(chars);
  wchar_t* buffer = chars > kSmallText ? large.get() : small;
  if (!buffer || !Read(node, NT_WSTRING, info.size, info.count, buffer, 2 * info.size)) return;
  buffer[chars - 1] = 0;
  use(buffer, wcsnlen(buffer, chars));
}

// Text of a node whose INFO answered info, other than wide text; empty when it cannot be read.
std::string ReadText(NodeHandle node, const NodeRecord& info) {
  switch (info.type) {
    case NT_INT:
    case NT_UINT:
    case NT_REAL:
    case NT_TIME: {
      char buffer[kNumberTextBytes] = {};
      if (!Read(node, NT_STRING, kNumberTextBytes, info.count, buffer, kNumberTextBytes)) return {};
      return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    case NT_STRING: {
      // size counts the terminating zero; one byte more holds a zero of our own.
      if (info.size < 0) return {};
      const std::size_t bytes = static_cast<std::size_t>(info.size) + 1;
      auto buffer = ZeroedBuffer<char>(bytes);
      if (!buffer || !Read(node, NT_STRING, info.size, info.count, buffer.get(), info.size)) return {};
      buffer[bytes - 1] = 0;
      return std::string(buffer.get(), strnlen(buffer.get(), bytes));
    }
    default: {
      // Empty nodes, arrays, lists, byte buffers and unknown types: room for 32 bytes an element.
      const std::int64_t bytes = static_cast<std::int64_t>(kNumberTextBytes) * info.count;
      if (info.count < 0 || bytes > kMaxCapacity) return {};
      std::unique_ptr<char[]> buffer;
      if (bytes > 0) {
        buffer = ZeroedBuffer<char>(static_cast<std::size_t>(bytes));
        if (!buffer) return {};
      }
      if (!Read(node, NT_STRING, info.size, info.count, buffer.get(), static_cast<std::int32_t>(bytes)))
        return {};
      return bytes > 0 ? std::string(buffer.get(), strnlen(buffer.get(), static_cast<std::size_t>(bytes)))
                       : std::string();
    }
  }
}

}  // namespace

double ReadNodeDouble(CJkVariantCtrl& control, NodeHandle node) {
  if (!node) return 0.0;
  double value = 0.0;
  if (Read(node, NT_REAL, sizeof value, 1, &value, sizeof value)) return value;
  control.RecordLastError();
  return 0.0;
}

BSTR ReadNodeString(NodeHandle node) {
  std::string text;
  if (node) {
    NodeRecord info{};
    info.handle = node;
    if (CallCore(0, OP_NODE_INFO, &info)) {
      if (info.type != NT_WSTRING) {
        text = ReadText(node, info);
      } else {
        // Wide text of ASCII characters alone comes back from every ANSI code page as it was: it
        // goes into the BSTR as it is. Other text goes through the code page.
        BSTR direct = nullptr;
        ReadWideText(node, info, [&](const wchar_t* wide, std::size_t length) {
          if (std::all_of(wide, wide + length, [](wchar_t c) { return c < 0x80; })) {
            direct = SysAllocStringLen(wide, static_cast<UINT>(length));
          } else if (!WideToAnsi(wide, static_cast<int>(length), text)) {
            text.clear();
          }
        });
        if (direct) return direct;
      }
    }
  }
  return AnsiToNewBstr(text.c_str());
}

}  // namespace jk
