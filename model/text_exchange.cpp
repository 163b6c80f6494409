#include "model/text_exchange.h"

#include <optional>
#include <utility>

#include "core/core_client.h"
#include "core/token_slot.h"
#include "model/error_texts.h"

namespace jk {
namespace {

// The longest text a BSTR holds: its byte length is a 32-bit count.
constexpr std::size_t kMaxBstrChars = 0x7FFFFFFF / sizeof(OLECHAR);

BSTR EmptyText() {
  return SysAllocStringLen(nullptr, 0);
}

}  // namespace

TextExchange::~TextExchange() {
  EndTree();
}

void TextExchange::EndTree() {
  tokens_.EndIssued();
  tree_.Release();
}

void TextExchange::RecordLastError() {
  errors_.RecordLastError(JK_ERROR_UNPREFIXED_SUBJECT);
}

BSTR TextExchange::ToJson(std::int32_t token, std::int32_t indent) {
  std::optional<core::Slot> slot = core::OpenSlot(token);
  if (!slot) {
    RecordLastError();
    return EmptyText();
  }
  const std::optional<NodeHandle> named = core::ReadToken(*slot);  // before closing frees the slot
  if (!named) {
    errors_.SetLocalError(kNotAVariantObject);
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
    errors_.SetLocalError(kTextTooLong, JK_ENOMEM);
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
  const std::int32_t token = tokens_.Issue(tree.Get());
  if (!token) {
    RecordLastError();
    return 0;
  }
  tree_ = std::move(tree);
  return token;
}

}  // namespace jk
