#include "convert/scalar_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "convert/whole_text.h"
#include "core/call_core.h"
#include "framework/ansi_text.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

constexpr std::int32_t kNumberTextBytes = 32;  // text of one number or time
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

// Text of a node whose INFO answered info; empty when it cannot be read.
std::string ReadText(CJkVariantCtrl& control, NodeHandle node, const NodeRecord& info) {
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
    case NT_WSTRING: {
      // size counts 16-bit characters without a terminator.
      if (info.size < 0 || 2 * static_cast<std::int64_t>(info.size) > kMaxCapacity) return {};
      const std::size_t chars = static_cast<std::size_t>(info.size) + 1;
      auto buffer = ZeroedBuffer<wchar_t>(chars);
      if (!buffer || !Read(node, NT_WSTRING, info.size, info.count, buffer.get(), 2 * info.size)) return {};
      buffer[chars - 1] = 0;
      std::string text;
      if (!WideToAnsi(buffer.get(), static_cast<int>(wcsnlen(buffer.get(), chars)), text)) return {};
      return text;
    }
    default: {
      // Empty nodes, arrays, lists, byte buffers and unknown types: a text form of any length. The
      // buffer starts at 32 bytes an element and grows until the whole text fits.
      const std::int64_t first = static_cast<std::int64_t>(kNumberTextBytes) * std::max(info.count, 1);
      std::string text;
      const WholeText read = ReadWholeText(
          [&](char* buffer, std::int32_t capacity) {
            return Read(node, NT_STRING, info.size, info.count, buffer, capacity);
          },
          first, kMaxCapacity, text);
      if (read == WholeText::kRefusedGrowing) control.RecordLastError();
      if (read == WholeText::kCannotHold) control.SetLocalError(kTextTooLong, JK_ENOMEM);
      return text;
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

BSTR ReadNodeString(CJkVariantCtrl& control, NodeHandle node) {
  std::string text;
  if (node) {
    NodeRecord info{};
    info.handle = node;
    if (CallCore(0, OP_NODE_INFO, &info)) text = ReadText(control, node, info);
  }
  BSTR result = AnsiToNewBstr(text.c_str());
  if (!result) control.SetLocalError(kTextTooLong, JK_ENOMEM);
  return result;
}

}  // namespace jk
