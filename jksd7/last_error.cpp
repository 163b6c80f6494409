#include "jksd7/last_error.h"

#include <cstring>
#include <string_view>

#include "base/protocol.h"
#include "jksd7/library.h"

namespace jksd7 {
namespace {

// Trivially destructible on purpose: no thread-exit work in the module.
struct LastError {
  std::int32_t code;
  char text[kLastErrorCapacity];
};

thread_local LastError tLastError{0, {0}};

// Where the text begins that a query with flags asks for: after the library's name when it is
// asked to go, and the text has it (a text set through SetLastError may not).
std::size_t TextStart(const char* text, std::int32_t flags) {
  const std::string_view recorded(text);
  if (!recorded.starts_with(kLibraryName)) return 0;
  if (flags & jk::JK_ERROR_UNPREFIXED) return kLibraryName.size();
  if ((flags & jk::JK_ERROR_UNPREFIXED_SUBJECT) &&
      recorded.substr(kLibraryName.size()).starts_with(kJsonSubject))
    return kLibraryName.size();
  return 0;
}

}  // namespace

void SetLastError(std::int32_t code, const char* text) {
  tLastError.code = code;
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > kLastErrorCapacity - 1) n = kLastErrorCapacity - 1;
  if (n) std::memcpy(tLastError.text, text, n);
  tLastError.text[n] = 0;
}

std::int32_t Fail(const ErrorKind& kind) {
  SetLastError(kind.code, kind.text);
  return 0;
}

SavedLastError::SavedLastError() : code_(tLastError.code) {
  std::memcpy(text_, tLastError.text, sizeof text_);
}

void SavedLastError::Restore() const {
  tLastError.code = code_;
  std::memcpy(tLastError.text, text_, sizeof text_);
}

std::int32_t QueryLastError(void* record, bool wide) {
  if (!record) return Fail(err::kNullRecord);
  // Copy first: the record may be reused, and the query itself must not change what it reports.
  const LastError current = tLastError;
  auto* r = static_cast<jk::ErrorRecord*>(record);
  r->code = current.code;
  if (!r->text || r->textCapacity <= 0) return 1;
  const char* text = current.text + TextStart(current.text, r->flags);
  std::size_t n = std::strlen(text);
  const std::size_t room = static_cast<std::size_t>(r->textCapacity) - 1;
  if (n > room) n = room;
  if (wide) {
    // The texts are ASCII, so each byte is one 16-bit character.
    auto* out = static_cast<char16_t*>(r->text);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[n] = 0;
  } else {
    auto* out = static_cast<char*>(r->text);
    std::memcpy(out, text, n);
    out[n] = 0;
  }
  return 1;
}

}  // namespace jksd7
