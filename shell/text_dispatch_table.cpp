#include "shell/text_dispatch_table.h"

#include "framework/dispatch_map.h"
#include "model/error_slot.h"
#include "model/text_exchange.h"
#include "shell/jkvariant_text.h"

namespace jk {
namespace {

using T = CJkVariantText;

// The parts of the object that serve the rows.
constexpr auto kExchange = &T::Exchange;
constexpr auto kErrors = &T::Errors;

// Position n is DISPID n.
constexpr DispatchEntry kEntries[] = {
    DispMethod<VT_BSTR, kExchange, &TextExchange::ToJson>("ToJson", Params<kParamI4, kParamOptI4>,
                                                          {"token", "indent"}),                       // 1
    DispMethod<VT_I4, kExchange, &TextExchange::FromJson>("FromJson", Params<kParamText>, {"text"}),  // 2
    DispMethod<VT_I4, kErrors, &ErrorSlot::GetErrorCode>("GetErrorCode", Params<>),                   // 3
    DispMethod<VT_BSTR, kErrors, &ErrorSlot::GetErrorString>("GetErrorString", Params<>),             // 4
};

}  // namespace

DispatchTable JkVariantTextDispatchTable() {
  return kEntries;
}

}  // namespace jk
