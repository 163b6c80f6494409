#include "shell/text_dispatch_table.h"

#include "framework/dispatch_map.h"
#include "shell/jkvariant_text.h"

namespace jk {
namespace {

using T = CJkVariantText;

// Position n is DISPID n.
constexpr DispatchEntry kEntries[] = {
    DispMethod<VT_BSTR, nullptr, &T::ToJson>("ToJson", Params<kParamI4, kParamOptI4>,
                                             {"token", "indent"}),                       // 1
    DispMethod<VT_I4, nullptr, &T::FromJson>("FromJson", Params<kParamText>, {"text"}),  // 2
    DispMethod<VT_I4, nullptr, &T::GetErrorCode>("GetErrorCode", Params<>),              // 3
    DispMethod<VT_BSTR, nullptr, &T::GetErrorString>("GetErrorString", Params<>),        // 4
};

}  // namespace

DispatchTable JkVariantTextDispatchTable() {
  return kEntries;
}

}  // namespace jk
