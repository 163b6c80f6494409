// The value as JSON text: the handlers of CJkVariantText. ToJson writes the tree a token names as
// text; FromJson reads text into a new tree and answers a token for it, which a control redeems with
// its jkvar put. The text never crosses node by node: the library reads and writes it whole.
//
// Its error slot follows the control's rules: a failing member records why, a successful one leaves
// the slot alone, and no member raises an automation error of its own.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/protocol.h"
#include "core/node_ref.h"

namespace jk {

class TextExchange {
 public:
  static constexpr std::size_t kErrorTextSize = 512;

  // Calls nothing of the core library: an object that is never used never loads it.
  TextExchange();
  // Ends the unredeemed token of the last FromJson and lets go of its tree.
  ~TextExchange();
  TextExchange(const TextExchange&) = delete;
  TextExchange& operator=(const TextExchange&) = delete;

  // The JSON text of the node that token names, the token redeemed as a jkvar put redeems it;
  // indent 0 writes one line without white space, n > 0 a member a line, n spaces a level. Empty
  // text when refused (the error slot says why); null only when no memory is left.
  BSTR ToJson(std::int32_t token, std::int32_t indent);
  // A new tree read from text and a token for it, good until it is redeemed, the next FromJson of
  // this object, or the object's end; 0 when refused (malformed text records code 22 and a text
  // that begins "JSON: " and names the place).
  std::int32_t FromJson(std::u16string_view text);

  std::int32_t ErrorCode() const { return errorCode_; }
  // The error slot's text as a new BSTR (empty when there is none).
  BSTR ErrorString() const;

 private:
  // Copies the library's last error into the error slot. The library's own prefix goes from the
  // texts of malformed JSON, which then begin "JSON: ".
  void RecordLastError();
  void SetLocalError(const char* text, std::int32_t code = JK_EINVAL);
  // Ends the unredeemed token of the last FromJson and lets go of its tree.
  void EndTree();

  const std::int32_t owner_;
  NodeRef tree_;
  bool tokenIssued_ = false;
  std::int32_t errorCode_ = 0;
  char errorText_[kErrorTextSize] = {};
};

}  // namespace jk
