// The value as JSON text: the handlers of CJkVariantText. ToJson writes the tree a token names as
// text; FromJson reads text into a new tree and answers a token for it, which a control redeems with
// its jkvar put. The text never crosses node by node: the library reads and writes it whole.
//
// Its error slot is the control's kind (model/error_slot.h) and follows the control's rules: a
// failing member records why, a successful one leaves the slot alone, and no member raises an
// automation error of its own. The library's texts about JSON text come without the library's name
// ("JSON: ..."); its other texts as the control shows them.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string_view>

#include "core/node_ref.h"
#include "model/error_slot.h"
#include "model/token_issuer.h"

namespace jk {

class TextExchange {
 public:
  // Calls nothing of the core library: an object that is never used never loads it.
  TextExchange() = default;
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

  // The error slot, whose handlers serve GetErrorCode and GetErrorString.
  ErrorSlot& Errors() { return errors_; }

 private:
  // Copies the library's last error into the error slot, its texts about JSON text without the
  // library's name.
  void RecordLastError();
  // Ends the unredeemed token of the last FromJson and lets go of its tree.
  void EndTree();

  ErrorSlot errors_;
  // The token of the last FromJson ends before its tree goes.
  TokenIssuer tokens_;
  NodeRef tree_;
};

}  // namespace jk
