#include "shell/dispatch_table.h"

#include "framework/dispatch_map.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

using C = CJkVariantCtrl;

// Position n is DISPID n. Reserved entries hold the DISPIDs of members still to come.
constexpr DispatchEntry kEntries[] = {
    DispReserved(),                                                 // 1 jkvar
    DispProperty<VT_I4, &C::GetInt, &C::SetInt>("Int"),             // 2
    DispProperty<VT_R8, &C::GetDouble, &C::SetDouble>("Double"),    // 3
    DispProperty<VT_BSTR, &C::GetString, &C::SetString>("String"),  // 4
    DispReserved(),                                                 // 5 Date
    DispReserved(),                                                 // 6 Variant
    DispReserved(),                                                 // 7 RefInt
    DispReserved(),                                                 // 8 RefDouble
    DispReserved(),                                                 // 9 RefString
    DispReserved(),                                                 // 10 RefDate
    DispReserved(),                                                 // 11 RefVariant
    DispReserved(),                                                 // 12 RefId
    DispReserved(),                                                 // 13 RefType
    DispReserved(),                                                 // 14 RefSize
    DispReserved(),                                                 // 15 RefNItems
    DispReserved(),                                                 // 16 RefNChildren
    DispReserved(),                                                 // 17 RefJkvar
    DispProperty<VT_I4, &C::GetId, &C::SetId>("Id"),                // 18
    DispReadOnlyProperty<VT_I4, &C::GetType>("Type"),               // 19
    DispReadOnlyProperty<VT_I4, &C::GetSize>("Size"),               // 20
    DispReadOnlyProperty<VT_I4, &C::GetNItems>("NItems"),           // 21
    DispReadOnlyProperty<VT_I4, &C::GetNChildren>("NChildren"),     // 22
    DispReserved(),                                                 // 23 SetRefPath
    DispReserved(),                                                 // 24 RefAddChild
    DispReserved(),                                                 // 25 RefRemoveChild
    DispReserved(),                                                 // 26 RefMoveUp
    DispReserved(),                                                 // 27 RefMoveDown
    DispReserved(),                                                 // 28 RefMoveNext
    DispReserved(),                                                 // 29 RefMovePrevious
    DispReserved(),                                                 // 30 AddChild
    DispReserved(),                                                 // 31 RemoveChild
    DispReserved(),                                                 // 32 CreateList
    DispReserved(),                                                 // 33 AddListItem
    DispReserved(),                                                 // 34 RemoveListItem
    DispReserved(),                                                 // 35 RefCreateList
    DispReserved(),                                                 // 36 RefAddListItem
    DispReserved(),                                                 // 37 RefRemoveListItem
    DispMethod<VT_BOOL, &C::GetError>("GetError", "\x43\x48"),      // 38
    DispMethod<VT_BSTR, &C::GetErrorString>("GetErrorString", ""),  // 39
    DispMethod<VT_I4, &C::GetErrorCode>("GetErrorCode", ""),        // 40
    DispReserved(),                                                 // 41 SetRefArray
    DispReserved(),                                                 // 42 SetArray
    DispProperty<VT_I8, &C::GetInt64, &C::SetInt64>("Int64"),       // 43
};

}  // namespace

DispatchTable JkVariantDispatchTable() {
  return kEntries;
}

DispatchTable CJkVariantCtrl::GetDispatchMap() const {
  return JkVariantDispatchTable();
}

}  // namespace jk
