#include "model/text_exchange.h"

#include <cstring>
#include <optional>
#include <utility>

#include "core/core_client.h"
#include "framework/bstr_text.h"
#include "model/error_texts.h"
#include "model/token_slot.h"

namespace jk {
namespace {

constexpr char kLibraryPrefix[] = "jksd7: ";
constexpr char kJsonPrefix[] = "JSON: ";

// The longest text a BSTR holds: its byte length is a 32-bit count.
constexpr std::size_t kMaxBstrChars = 0x7FFFFFFF / sizeof(OLECHAR);

BSTR EmptyText() {
  return SysAllocStringLen(nullptr, 0);
}

}  // namespace

TextExchange::TextExchange() : owner_(NextTokenOwner()) {}

TextExchange::~TextExchange() {
  EndTree();
}

void TextExchange::EndTree() {
  if (tokenIssued_) {
    core::EndSlotOwner(owner_);  // cannot fail for a nonzero tag
    tokenIssued_ = false;
  }
  tree_.Release();
}

void TextExchange::RecordLastError() {
  std::memset(errorText_, 0, sizeof errorText_);
  errorCode_ = core::LastError(errorText_, static_cast<std::int32_t>(sizeof errorText_));
  errorText_[sizeof errorText_ - 1] = 0;
  constexpr std::size_t prefix = sizeof kLibraryPrefix - 1;
  if (std::strncmp(errorText_, kLibraryPrefix, prefix) == 0 &&
      std::strncmp(errorText_ + prefix, kJsonPrefix, sizeof kJsonPrefix - 1) == 0) {
    std::memmove(errorText_, errorText_ + prefix, sizeof errorText_ - prefix);
    std::memset(errorText_ + sizeof errorText_ - prefix, 0, prefix);
  }
}

void TextExchange::SetLocalError(const char* text, std::int32_t code) {
  std::memset(errorText_, 0, sizeof errorText_);
  errorCode_ = code;
  std::strncpy(errorText_, text, sizeof errorText_ - 1);
}

BSTR TextExchange::ErrorString() const {
  return AnsiToNewBstr(errorText_);
}

BSTR TextExchange::ToJson(std::int32_t token, std::int32_t indent) {
  std::optional<core::Slot> slot = core::OpenSlot(token);
  if (!slot) {
    RecordLastError();
    return EmptyText();
  }
  const std::optional<NodeHandle> named = ReadToken(*slot);  // before closing frees the slot
  if (!named) {
    SetLocalError(kNotAVariantObject);
    core::CloseSlot(token);
    return EmptyText();
  }
  // The reference is taken at once: the token's issuer may let go of the node once it is redeemed.
  NodeRef held;
  if (core::CloseSlot(token)) held = core::AddRef(*named);
  std::u16string_view text;
  if (!held || !core::NodeToJson(held.Get(), indent, text)) {
    RecordLastError();
    return EmptyText();
  }
  BSTR out = text.size() <= kMaxBstrChars ? SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                                              static_cast<UINT>(text.size()))
                                          : nullptr;
  if (!out) {
    SetLocalError(kTextTooLong, JK_ENOMEM);
    return EmptyText();
  }
  return out;
}

std::int32_t TextExchange::FromJson(std::u16string_view text) {
  NodeRef tree = core::NodeFromJson(text);
  if (!tree) {
    RecordLastError();
    return 0;
  }
  // One tree at a time, as a control holds one root: the last one's unredeemed token ends with it.
  EndTree();
  const std::int32_t token = WriteToken(owner_, tree.Get());
  if (!token) {
    RecordLastError();
    return 0;
  }
  tree_ = std::move(tree);
  tokenIssued_ = true;
  return token;
}

}  // namespace jk
