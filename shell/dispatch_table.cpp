#include "shell/dispatch_table.h"

#include "framework/dispatch_map.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

using C = CJkVariantCtrl;

// Position n is DISPID n.
constexpr DispatchEntry kEntries[] = {
    DispProperty<VT_I4, &C::GetJkvar, &C::SetJkvar>("jkvar"),                                       // 1
    DispProperty<VT_I4, &C::GetInt, &C::SetInt>("Int"),                                             // 2
    DispProperty<VT_R8, &C::GetDouble, &C::SetDouble>("Double"),                                    // 3
    DispProperty<VT_BSTR, &C::GetString, &C::SetString>("String"),                                  // 4
    DispProperty<VT_DATE, &C::GetDate, &C::SetDate>("Date"),                                        // 5
    DispProperty<VT_VARIANT, &C::GetVariant, &C::SetVariant>("Variant"),                            // 6
    DispProperty<VT_I4, &C::GetRefInt, &C::SetRefInt>("RefInt"),                                    // 7
    DispProperty<VT_R8, &C::GetRefDouble, &C::SetRefDouble>("RefDouble"),                           // 8
    DispProperty<VT_BSTR, &C::GetRefString, &C::SetRefString>("RefString"),                         // 9
    DispProperty<VT_DATE, &C::GetRefDate, &C::SetRefDate>("RefDate"),                               // 10
    DispProperty<VT_VARIANT, &C::GetRefVariant, &C::SetRefVariant>("RefVariant"),                   // 11
    DispProperty<VT_I4, &C::GetRefId, &C::SetRefId>("RefId"),                                       // 12
    DispReadOnlyProperty<VT_I4, &C::GetRefType>("RefType"),                                         // 13
    DispReadOnlyProperty<VT_I4, &C::GetRefSize>("RefSize"),                                         // 14
    DispReadOnlyProperty<VT_I4, &C::GetRefNItems>("RefNItems"),                                     // 15
    DispReadOnlyProperty<VT_I4, &C::GetRefNChildren>("RefNChildren"),                               // 16
    DispReadOnlyProperty<VT_I4, &C::GetRefJkvar>("RefJkvar"),                                       // 17
    DispProperty<VT_I4, &C::GetId, &C::SetId>("Id"),                                                // 18
    DispReadOnlyProperty<VT_I4, &C::GetType>("Type"),                                               // 19
    DispReadOnlyProperty<VT_I4, &C::GetSize>("Size"),                                               // 20
    DispReadOnlyProperty<VT_I4, &C::GetNItems>("NItems"),                                           // 21
    DispReadOnlyProperty<VT_I4, &C::GetNChildren>("NChildren"),                                     // 22
    DispMethod<VT_BOOL, &C::SetRefPath>("SetRefPath", Params<kParamAnsiText>, {"Path"}),            // 23
    DispMethod<VT_BOOL, &C::RefAddChild>("RefAddChild", Params<kParamI4>, {"ix"}),                  // 24
    DispMethod<VT_BOOL, &C::RefRemoveChild>("RefRemoveChild", Params<kParamI4>, {"ix"}),            // 25
    DispMethod<VT_BOOL, &C::RefMoveUp>("RefMoveUp", Params<>),                                      // 26
    DispMethod<VT_BOOL, &C::RefMoveDown>("RefMoveDown", Params<kParamAnsiText>, {"PathAddition"}),  // 27
    DispMethod<VT_BOOL, &C::RefMoveNext>("RefMoveNext", Params<>),                                  // 28
    DispMethod<VT_BOOL, &C::RefMovePrevious>("RefMovePrevious", Params<>),                          // 29
    DispMethod<VT_BOOL, &C::AddChild>("AddChild", Params<kParamI4>, {"ix"}),                        // 30
    DispMethod<VT_BOOL, &C::RemoveChild>("RemoveChild", Params<kParamI4>, {"ix"}),                  // 31
    DispMethod<VT_BOOL, &C::CreateList>("CreateList", Params<>),                                    // 32
    DispMethod<VT_BOOL, &C::AddListItem>("AddListItem", Params<kParamI4>, {"ix"}),                  // 33
    DispMethod<VT_BOOL, &C::RemoveListItem>("RemoveListItem", Params<kParamI4>, {"ix"}),            // 34
    DispMethod<VT_BOOL, &C::RefCreateList>("RefCreateList", Params<>),                              // 35
    DispMethod<VT_BOOL, &C::RefAddListItem>("RefAddListItem", Params<kParamI4>, {"ix"}),            // 36
    DispMethod<VT_BOOL, &C::RefRemoveListItem>("RefRemoveListItem", Params<kParamI4>, {"ix"}),      // 37
    DispMethod<VT_BOOL, &C::GetError>("GetError", Params<kParamI4Ref, kParamBstrRef>,
                                      {"errcode", "errmsg"}),             // 38
    DispMethod<VT_BSTR, &C::GetErrorString>("GetErrorString", Params<>),  // 39
    DispMethod<VT_I4, &C::GetErrorCode>("GetErrorCode", Params<>),        // 40
    DispMethod<VT_BOOL, &C::SetRefArray>("SetRefArray", Params<kParamAnsiText, kParamVariant>,
                                         {"Type", "newValue"}),  // 41
    DispMethod<VT_BOOL, &C::SetArray>("SetArray", Params<kParamAnsiText, kParamVariant>,
                                      {"Type", "newValue"}),                             // 42
    DispProperty<VT_I8, &C::GetInt64, &C::SetInt64>("Int64"),                            // 43
    DispPropertyDescribedReadOnly<VT_I8, &C::GetRefInt64, &C::SetRefInt64>("RefInt64"),  // 44
};

}  // namespace

DispatchTable JkVariantDispatchTable() {
  return kEntries;
}

DispatchTable CJkVariantCtrl::GetDispatchMap() const {
  return JkVariantDispatchTable();
}

}  // namespace jk
