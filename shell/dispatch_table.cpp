#include "shell/dispatch_table.h"

#include "framework/dispatch_map.h"
#include "model/control_root.h"
#include "model/error_slot.h"
#include "model/node_place.h"
#include "model/reference_cursor.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

using C = CJkVariantCtrl;
using Place = NodePlace;  // the handlers the root and the reference share
using Root = ControlRoot;
using Ref = ReferenceCursor;

// The parts of the control that serve the rows.
constexpr auto kRoot = &C::Root;
constexpr auto kRef = &C::Cursor;
constexpr auto kErrors = &C::Errors;

// Position n is DISPID n.
constexpr DispatchEntry kEntries[] = {
    DispProperty<VT_I4, kRoot, &Place::GetJkvar, &Root::SetJkvar>("jkvar"),                       // 1
    DispProperty<VT_I4, kRoot, &Place::GetInt, &Place::SetInt>("Int"),                            // 2
    DispProperty<VT_R8, kRoot, &Place::GetDouble, &Place::SetDouble>("Double"),                   // 3
    DispProperty<VT_BSTR, kRoot, &Place::GetString, &Place::SetString>("String"),                 // 4
    DispProperty<VT_DATE, kRoot, &Place::GetDate, &Place::SetDate>("Date"),                       // 5
    DispProperty<VT_VARIANT, kRoot, &Place::GetVariant, &Root::SetVariant>("Variant"),            // 6
    DispProperty<VT_I4, kRef, &Place::GetInt, &Place::SetInt>("RefInt"),                          // 7
    DispProperty<VT_R8, kRef, &Place::GetDouble, &Place::SetDouble>("RefDouble"),                 // 8
    DispProperty<VT_BSTR, kRef, &Place::GetString, &Place::SetString>("RefString"),               // 9
    DispProperty<VT_DATE, kRef, &Place::GetDate, &Place::SetDate>("RefDate"),                     // 10
    DispProperty<VT_VARIANT, kRef, &Place::GetVariant, &Ref::SetVariant>("RefVariant"),           // 11
    DispProperty<VT_I4, kRef, &Ref::GetId, &Place::SetId>("RefId"),                               // 12
    DispReadOnlyProperty<VT_I4, kRef, &Place::GetType>("RefType"),                                // 13
    DispReadOnlyProperty<VT_I4, kRef, &Place::GetSize>("RefSize"),                                // 14
    DispReadOnlyProperty<VT_I4, kRef, &Place::GetNItems>("RefNItems"),                            // 15
    DispReadOnlyProperty<VT_I4, kRef, &Place::GetNChildren>("RefNChildren"),                      // 16
    DispReadOnlyProperty<VT_I4, kRef, &Place::GetJkvar>("RefJkvar"),                              // 17
    DispProperty<VT_I4, kRoot, &Root::GetId, &Place::SetId>("Id"),                                // 18
    DispReadOnlyProperty<VT_I4, kRoot, &Place::GetType>("Type"),                                  // 19
    DispReadOnlyProperty<VT_I4, kRoot, &Place::GetSize>("Size"),                                  // 20
    DispReadOnlyProperty<VT_I4, kRoot, &Place::GetNItems>("NItems"),                              // 21
    DispReadOnlyProperty<VT_I4, kRoot, &Place::GetNChildren>("NChildren"),                        // 22
    DispMethod<VT_BOOL, kRef, &Ref::SetRefPath>("SetRefPath", Params<kParamAnsiText>, {"Path"}),  // 23
    DispMethod<VT_BOOL, kRef, &Place::AddChild>("RefAddChild", Params<kParamI4>, {"ix"}),         // 24
    DispMethod<VT_BOOL, kRef, &Place::RemoveMember>("RefRemoveChild", Params<kParamI4>, {"ix"}),  // 25
    DispMethod<VT_BOOL, kRef, &Ref::RefMoveUp>("RefMoveUp", Params<>),                            // 26
    DispMethod<VT_BOOL, kRef, &Ref::RefMoveDown>("RefMoveDown", Params<kParamAnsiText>,
                                                 {"PathAddition"}),                                  // 27
    DispMethod<VT_BOOL, kRef, &Ref::RefMoveNext>("RefMoveNext", Params<>),                           // 28
    DispMethod<VT_BOOL, kRef, &Ref::RefMovePrevious>("RefMovePrevious", Params<>),                   // 29
    DispMethod<VT_BOOL, kRoot, &Place::AddChild>("AddChild", Params<kParamI4>, {"ix"}),              // 30
    DispMethod<VT_BOOL, kRoot, &Place::RemoveMember>("RemoveChild", Params<kParamI4>, {"ix"}),       // 31
    DispMethod<VT_BOOL, kRoot, &Place::CreateList>("CreateList", Params<>),                          // 32
    DispMethod<VT_BOOL, kRoot, &Place::AddListItem>("AddListItem", Params<kParamI4>, {"ix"}),        // 33
    DispMethod<VT_BOOL, kRoot, &Place::RemoveMember>("RemoveListItem", Params<kParamI4>, {"ix"}),    // 34
    DispMethod<VT_BOOL, kRef, &Place::CreateList>("RefCreateList", Params<>),                        // 35
    DispMethod<VT_BOOL, kRef, &Place::AddListItem>("RefAddListItem", Params<kParamI4>, {"ix"}),      // 36
    DispMethod<VT_BOOL, kRef, &Place::RemoveMember>("RefRemoveListItem", Params<kParamI4>, {"ix"}),  // 37
    DispMethod<VT_BOOL, kErrors, &ErrorSlot::GetError>("GetError", Params<kParamI4Ref, kParamBstrRef>,
                                                       {"errcode", "errmsg"}),             // 38
    DispMethod<VT_BSTR, kErrors, &ErrorSlot::GetErrorString>("GetErrorString", Params<>),  // 39
    DispMethod<VT_I4, kErrors, &ErrorSlot::GetErrorCode>("GetErrorCode", Params<>),        // 40
    DispMethod<VT_BOOL, kRef, &Place::SetArray>("SetRefArray", Params<kParamAnsiText, kParamVariant>,
                                                {"Type", "newValue"}),  // 41
    DispMethod<VT_BOOL, kRoot, &Place::SetArray>("SetArray", Params<kParamAnsiText, kParamVariant>,
                                                 {"Type", "newValue"}),                          // 42
    DispProperty<VT_I8, kRoot, &Place::GetInt64, &Place::SetInt64>("Int64"),                     // 43
    DispPropertyDescribedReadOnly<VT_I8, kRef, &Place::GetInt64, &Place::SetInt64>("RefInt64"),  // 44
};

}  // namespace

DispatchTable JkVariantDispatchTable() {
  return kEntries;
}

DispatchTable CJkVariantCtrl::GetDispatchMap() const {
  return JkVariantDispatchTable();
}

}  // namespace jk
