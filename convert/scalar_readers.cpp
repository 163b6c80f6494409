#include "convert/scalar_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "convert/whole_text.h"
#include "core/core_client.h"
#include "core/ansi_text.h"
#include "framework/bstr_text.h"

namespace jk {
namespace {

constexpr std::int32_t kNumberTextBytes = 32;  // text of one number or time
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max();

template <typename T>
std::unique_ptr<T[]> ZeroedBuffer(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// Text of a node whose INFO answered info; empty when it cannot be read.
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
      // size counts the terminating zero; one byte more holds a zero of our own.
      if (info.size < 0) return {};
      const std::size_t bytes = static_cast<std::size_t>(info.size) + 1;
      auto buffer = ZeroedBuffer<char>(bytes);
      if (!buffer || !core::Read(node, {NT_STRING, info.size, info.count}, buffer.get(), info.size))
        return {};
      buffer[bytes - 1] = 0;
      return std::string(buffer.get(), strnlen(buffer.get(), bytes));
    }
    case NT_WSTRING: {
      // size counts 16-bit characters without a terminator.
      if (info.size < 0 || 2 * static_cast<std::int64_t>(info.size) > kMaxCapacity) return {};
      const std::size_t chars = static_cast<std::size_t>(info.size) + 1;
      auto buffer = ZeroedBuffer<char16_t>(chars);
      if (!buffer || !core::Read(node, {NT_WSTRING, info.size, info.count}, buffer.get(), 2 * info.size))
        return {};
      buffer[chars - 1] = 0;
      std::string text;
      if (!Utf16ToAnsi(buffer.get(), std::char_traits<char16_t>::length(buffer.get()), text)) return {};
      return text;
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
  std::string text;
  if (node) {
    if (const std::optional<core::NodeInfo> info = core::Info(node)) text = ReadText(node, *info, faults);
  }
  BSTR result = AnsiToNewBstr(text.c_str());
  if (!result) faults.Report(ConvertFault::kTextTooLong);
  return result;
}

}  // namespace jk
