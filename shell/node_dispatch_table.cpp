#include "shell/node_dispatch_table.h"

#include "framework/dispatch_map.h"
#include "model/error_slot.h"
#include "model/node_members.h"
#include "shell/jkvariant_node.h"

namespace jk {
namespace {

using T = CJkVariantNode;
using N = NodeMembers;

// The parts of the object that serve the rows.
constexpr auto kMembers = &T::Members;
constexpr auto kErrors = &T::Errors;

// Position n is DISPID n, but for the default member and the enumerator.
constexpr DispatchEntry kEntries[] = {
    DispIndexedProperty<kMembers, &N::GetItem, &N::SetItem>("Item", Params<kParamVariant>, {"key"},
                                                            DISPID_VALUE),              // 1 (0)
    DispObjectReadOnlyProperty<VT_I4, kMembers, &N::GetCount>("Count"),                 // 2
    DispMethod<VT_BOOL, kMembers, &N::Exists>("Exists", Params<kParamText>, {"name"}),  // 3
    DispMethod<VT_BOOL, kMembers, &N::Add>("Add", Params<kParamText, kParamVariant>, {"name", "value"}),  // 4
    DispMethod<VT_BOOL, kMembers, &N::Remove>("Remove", Params<kParamVariant>, {"key"}),                  // 5
    DispMethod<VT_BOOL, kMembers, &N::RemoveAll>("RemoveAll", Params<>),                                  // 6
    DispObjectReadOnlyProperty<VT_BSTR, kMembers, &N::GetName>("Name"),                                   // 7
    DispProperty<VT_I4, kMembers, &N::GetId, &N::SetId>("Id"),                                            // 8
    DispObjectReadOnlyProperty<VT_I4, kMembers, &N::GetType>("Type"),                                     // 9
    DispObjectReadOnlyProperty<VT_BOOL, kMembers, &N::GetIsObject>("IsObject"),                     // 10
    DispProperty<VT_I4, kMembers, &N::GetJkvar, &N::SetJkvar>("jkvar"),                             // 11
    DispMethod<VT_BSTR, kMembers, &N::ToJson>("ToJson", Params<kParamOptI4>, {"indent"}),           // 12
    DispMethod<VT_BOOL, kMembers, &N::FromJson>("FromJson", Params<kParamText>, {"text"}),          // 13
    DispMethod<VT_I4, kErrors, &ErrorSlot::GetErrorCode>("GetErrorCode", Params<>),                 // 14
    DispMethod<VT_BSTR, kErrors, &ErrorSlot::GetErrorString>("GetErrorString", Params<>),           // 15
    DispMethod<VT_VARIANT, kMembers, &N::NewEnum>("_NewEnum", Params<>, {}, DISPID_NEWENUM, true),  // 16 (-4)
    DispMethod<VT_VARIANT, kMembers, &N::Keys>("Keys", Params<>),                                   // 17
    DispMethod<VT_VARIANT, kMembers, &N::Items>("Items", Params<>),                                 // 18
    DispProperty<VT_VARIANT, kMembers, &N::GetValue, &N::SetValue>("Value"),                        // 19
    DispMethod<VT_VARIANT, kMembers, &N::Path>("Path", Params<kParamAnsiText>, {"path"}),           // 20
};

}  // namespace

DispatchTable JkVariantNodeDispatchTable() {
  return kEntries;
}

}  // namespace jk
