/*
 * Gives scripts the members of one core library node, reading them into VARIANTs and writing
 * VARIANTs back into nodes. A handler first gets the node from Node(), then turns a VARIANT key
 * into a name or position with ReadKey and finds the member with Member; GetItem takes a shorter
 * way for names, fetching the member and its facts in one call. Puts run through AssignMember,
 * AppendMember or PlaceMember, depending on whether the member exists and whether the value is an
 * object that hands out a node. Refusals by the library land in the error slot while the HRESULT
 * stays S_OK, so failing HRESULTs are left to conversions, allocations and the object maker. The
 * held node, its issued tokens and the error slot are the shared state, and tokens must end before
 * the node they were issued for is let go.
 */
#include "model/node_members.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "convert/nesting_limit.h"
#include "convert/node_to_variant.h"
#include "convert/variant_to_node.h"
#include "core/core_client.h"
#include "core/node_run.h"
#include "core/token_slot.h"
#include "framework/safe_array_owner.h"
#include "framework/variant_owner.h"
#include "model/error_texts.h"

namespace jk {
namespace {

// A 2-byte integer converted from a boolean-marked node, as JSON's true or false: a VT_BOOL.
void MakeBoolean(VARIANT* out) {
  // Read before anything is written: V_I2 and V_BOOL share the same storage in the union. A 1
  // becomes VARIANT_TRUE, which is -1.
  const bool value = V_I2(out) != 0;
  V_VT(out) = VT_BOOL;
  V_BOOL(out) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The longest text a BSTR holds: its byte length is a 32-bit count.
constexpr std::size_t kMaxBstrChars = 0x7FFFFFFF / sizeof(OLECHAR);

// A zero-length BSTR rather than a null one, for the getters that have nothing to tell.
BSTR EmptyText() {
  return SysAllocStringLen(nullptr, 0);
}

// Null means either too long or out of memory, and callers treat both alike. The size check also
// keeps the cast to UINT from cutting the length. The explicit length keeps embedded nulls.
BSTR NewText(std::u16string_view text) {
  if (text.size() > kMaxBstrChars) return nullptr;
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// The value a VARIANT passed by reference stands for.
const VARIANT* Dereferenced(const VARIANT* v) {
  while (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
  // A null inner reference stops the walk, so the result can still be VT_BYREF | VT_VARIANT. Other
  // by-reference types, such as VT_BYREF | VT_I2, are returned as they are and callers must handle
  // the flag.
  return v;
}

// Looks at the type alone, so False counts as well as True; an array of Booleans does not.
bool IsBoolean(const VARIANT& value) {
  const VARIANT* v = Dereferenced(&value);
  return V_VT(v) == VT_BOOL || V_VT(v) == (VT_BYREF | VT_BOOL);
}

// Script integers narrower than four bytes (VBScript's Integer and Byte: every small literal is
// one) as 4-byte integers, so that JSON writes them as plain numbers. In place, at any depth of
// arrays of VARIANTs (deeper than the conversions go, nothing is changed); false when no memory is
// left.
bool IsNarrowInteger(VARTYPE vt) {
  // VT_BOOL is two bytes wide as well but stays out: widened to VT_I4, a Boolean could no longer
  // become the 2-byte integer that AssignMember marks.
  return vt == VT_I1 || vt == VT_UI1 || vt == VT_I2 || vt == VT_UI2;
}

// A read-only search run before any copy is made, so that a large array without narrow integers is
// never duplicated. It stops at the first hit: for Array(100000, Array(5)) the 5, a VT_I2 at depth
// 2, answers true. Arrays typed as something other than VARIANT are not searched.
bool NeedsWidening(const VARIANT* v, int depth) {
  v = Dereferenced(v);
  const VARTYPE vt = V_VT(v) & ~VT_BYREF;
  if (IsNarrowInteger(vt)) return true;
  // The depth limit also ends the recursion for an array that reaches itself through a
  // by-reference element.
  if (vt != (VT_ARRAY | VT_VARIANT) || depth >= kMaxNesting) return false;
  SAFEARRAY* array = (V_VT(v) & VT_BYREF) ? (V_ARRAYREF(v) ? *V_ARRAYREF(v) : nullptr) : V_ARRAY(v);
  if (!array) return false;
  void* data = nullptr;
  const SafeArrayAccess access = AccessData(array, &data);
  if (!data) return false;
  ULONG count = 1;
  // The elements lie in one block whatever the number of dimensions, so a 2 by 3 array is walked
  // as 6 elements. A dimension of zero elements makes the count 0 and the loop is skipped.
  for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  const VARIANT* elements = static_cast<const VARIANT*>(data);
  for (ULONG i = 0; i < count; ++i) {
    if (NeedsWidening(&elements[i], depth + 1)) return true;
  }
  return false;
}

// Widens v, a value of its own (no references but to values of its own).
bool Widen(VARIANT* v, int depth) {
  // Copying an array of VARIANTs keeps its by-reference elements pointing at the caller's storage.
  // Such an element is first replaced by a copy of what it refers to, so that widening never
  // changes the script's own variable.
  if (IsNarrowInteger(V_VT(v) & ~VT_BYREF) || (V_VT(v) & VT_BYREF)) {
    if (V_VT(v) & VT_BYREF) {
      VARIANT copy;
      VariantInit(&copy);
      if (FAILED(VariantCopyInd(&copy, v))) return false;
      // Clearing a by-reference VARIANT frees nothing it points to. The plain assignment after it
      // moves the contents of copy into v; copy must not be cleared too, or both would free the
      // same data.
      VariantClear(v);
      *v = copy;
    }
    if (IsNarrowInteger(V_VT(v))) return SUCCEEDED(VariantChangeType(v, v, 0, VT_I4));
  }
  // True here means there is nothing to widen, not that something was: other types, null arrays
  // and arrays at the depth limit pass unchanged.
  if (V_VT(v) != (VT_ARRAY | VT_VARIANT) || depth >= kMaxNesting || !V_ARRAY(v)) return true;
  SAFEARRAY* array = V_ARRAY(v);
  void* data = nullptr;
  const SafeArrayAccess access = AccessData(array, &data);
  if (!data) return true;
  ULONG count = 1;
  for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  VARIANT* elements = static_cast<VARIANT*>(data);
  for (ULONG i = 0; i < count; ++i) {
    if (!Widen(&elements[i], depth + 1)) return false;
  }
  return true;
}

// The value a put of the node object writes: value itself, or its widened copy in copy.
const VARIANT* PutValue(const VARIANT& value, VariantOwner& copy) {
  // The result points into value or into copy, so both must outlive its use. A VT_I2 of 5 comes
  // back as a VT_I4 of 5 in copy; a String comes back as value itself.
  if (!NeedsWidening(&value, 0)) return &value;
  // When memory runs out the put goes on with the unwidened value instead of failing.
  if (FAILED(VariantCopyInd(copy.Get(), const_cast<VARIANT*>(Dereferenced(&value)))) || !Widen(copy.Get(), 0))
    return &value;
  return copy.Get();
}

// The members of a node described by info: its list items, then its children.
std::int32_t MemberCount(const core::NodeInfo& info) {
  // The count field is added only for a list. A list of 3 items with 2 children has 5 members, the
  // children at positions 3 and 4.
  return (info.type == NT_LIST ? info.count : 0) + info.children;
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

// The value of the one member of an object's JSON text, {"key": value}, as it would be written on
// its own: at indent n > 0 each of its lines after the first loses the n spaces of the object's
// level. Line breaks occur only between tokens (a string writes them escaped), so only indentation
// is removed.
std::u16string MemberText(std::u16string_view object, std::int32_t indent) {
  // Starts behind the opening brace, then steps over the key, the colon and the white space to the
  // first character of the value.
  std::size_t at = 1;
  while (at < object.size() && IsSpace(object[at])) ++at;
  if (at < object.size() && object[at] == u'"') {
    for (++at; at < object.size() && object[at] != u'"'; ++at) {
      // An escaped character is jumped over, so the \" in {"a\"b": 1} does not end the key.
      if (object[at] == u'\\') ++at;
    }
    ++at;
  }
  while (at < object.size() && (IsSpace(object[at]) || object[at] == u':')) ++at;
  // The last brace is the object's own, even when the value is an object too: in {"k": {"a": 1}}
  // the inner brace stays with the value.
  std::size_t end = object.rfind(u'}');
  // Keeps the range valid, giving an empty value, when no closing brace follows the key.
  if (end == std::u16string_view::npos || end < at) end = at;
  while (end > at && IsSpace(object[end - 1])) --end;
  const std::u16string_view value = object.substr(at, end - at);
  if (indent <= 0) return std::u16string(value);
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    out.push_back(value[i]);
    if (value[i] != u'\n') continue;
    // Takes off at most indent spaces, so deeper levels keep the rest. With indent 2, a line "
    // 1" inside a list becomes "  1", and the closing "  ]" becomes "]".
    for (std::int32_t k = 0; k < indent && i + 1 < value.size() && value[i + 1] == u' '; ++k) ++i;
  }
  return out;
}

}  // namespace

NodeMembers::~NodeMembers() {
  tokens_.EndIssued();
}

// The old node's tokens end while node_ still holds it; only then does the move replace the
// reference.
void NodeMembers::StandFor(NodeRef node) {
  tokens_.EndIssued();
  node_ = std::move(node);
}

// The handle is borrowed and is good only until StandFor puts another node in place; use
// SharedNode for one that must last longer.
NodeHandle NodeMembers::Node() {
  if (node_) return node_.Get();
  NodeRef list = core::Create(0, {NT_LIST, 0, 0}, nullptr);
  // Without the object mark the new node would be a plain list: GetIsObject would say FALSE and
  // NewEnum would yield members instead of names. node_ is set only after both calls succeed, so a
  // refused attempt is simply made again at the next use.
  if (!list || !core::SetName(list.Get(), u"", JK_MARK_OBJECT)) {
    RecordLastError();
    return 0;
  }
  node_ = std::move(list);
  return node_.Get();
}

NodeRef NodeMembers::SharedNode() {
  const NodeHandle node = Node();
  if (!node) return {};
  NodeRef held = core::AddRef(node);
  if (!held) RecordLastError();
  return held;
}

// For a String the returned name is a view into the caller's BSTR, so the Key must not outlive the
// VARIANT it was read from.
std::optional<NodeMembers::Key> NodeMembers::ReadKey(const VARIANT& key) {
  const VARIANT* v = Dereferenced(&key);
  Key out;
  if (V_VT(v) == VT_BSTR || V_VT(v) == (VT_BYREF | VT_BSTR)) {
    const BSTR s = V_VT(v) == VT_BSTR ? V_BSTR(v) : *V_BSTRREF(v);
    out.byName = true;
    // A null BSTR counts as the empty name. The length comes from the BSTR itself, so a name with
    // an embedded null is read whole.
    if (s) out.name = {reinterpret_cast<const char16_t*>(s), SysStringLen(s)};
    return out;
  }
  const VARTYPE base = V_VT(v) & VT_TYPEMASK;
  VariantOwner position;
  // These types are refused before the conversion, which would turn VT_EMPTY into 0, the first
  // member, and ask an object for its default property. What passes is converted as usual: 1.6
  // rounds to position 2, and True becomes -1, which later fails the range check.
  if (base == VT_EMPTY || base == VT_NULL || base == VT_ERROR || base == VT_DISPATCH || base == VT_UNKNOWN ||
      (V_VT(v) & VT_ARRAY) || FAILED(VariantChangeType(position.Get(), const_cast<VARIANT*>(v), 0, VT_I4))) {
    errors_.SetLocalError(kNotAMemberKey);
    return std::nullopt;
  }
  out.position = V_I4(position.Get());
  return out;
}

// An empty result means the reason is already recorded, unless *missing is true. With
// quietMissing, missing must not be null, since it is written without a check.
NodeRef NodeMembers::Member(NodeHandle node, const Key& key, bool quietMissing, bool* missing) {
  if (missing) *missing = false;
  if (key.byName) {
    NodeRef member = core::MemberByName(node, key.name, 0);
    if (!member) {
      // Only JK_ESRCH counts as missing; other refusals are recorded, so SetItem does not append a
      // member merely because the lookup failed.
      if (quietMissing && core::LastError(nullptr, 0) == JK_ESRCH) {
        *missing = true;
      } else {
        RecordLastError();
      }
    }
    return member;
  }
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    RecordLastError();
    return {};
  }
  if (key.position < 0 || key.position >= MemberCount(*info)) {
    errors_.SetLocalError(kPositionOutOfRange, JK_ERANGE);
    return {};
  }
  NodeRef member;
  // Items are fetched by index. Children go through the path form "X=n", which counts the items
  // first: in a list with 3 items, position 4 is asked for as "X=4" and gives the second child.
  if (info->type == NT_LIST && key.position < info->count) {
    member = core::GetItem(node, key.position);
  } else {
    char path[24];
    std::snprintf(path, sizeof path, "X=%d", static_cast<int>(key.position));
    member = core::ResolvePath(node, path);
  }
  if (!member) RecordLastError();
  return member;
}

// When the facts are refused, *out is left as it came, so the caller must pass an Empty VARIANT
// for the member to read Empty.
HRESULT NodeMembers::MemberValue(NodeRef member, VARIANT* out) {
  const std::optional<core::NodeInfo> info = core::Info(member.Get());
  if (!info) {
    RecordLastError();
    return S_OK;
  }
  // A scalar with children counts as a container here; its own value is then reached through
  // GetValue on the node object.
  if (info->type == NT_LIST || info->children > 0) return maker_.MakeNodeObject(std::move(member), out);
  return BooleanAsBool(member.Get(), NodeToVariant(member.Get(), *info, out, errors_.Faults()), out);
}

// Converts even a node that has members, where MemberValue would hand out a node object.
HRESULT NodeMembers::OwnValue(NodeHandle node, VARIANT* out) {
  return BooleanAsBool(node, NodeToVariant(node, out, errors_.Faults()), out);
}

HRESULT NodeMembers::BooleanAsBool(NodeHandle node, HRESULT hr, VARIANT* out) {
  // Only a VT_I2 can be a marked boolean, so the extra read of name and marks is spared for other
  // results.
  if (FAILED(hr) || V_VT(out) != VT_I2) return hr;
  std::int32_t marks = 0;
  // If the marks cannot be read the value stays an integer, with the refusal recorded.
  if (NameOf(node, &marks) && (marks & JK_MARK_BOOLEAN)) MakeBoolean(out);
  return S_OK;
}

HRESULT NodeMembers::MemberValue(NodeHandle member, const ItemFacts* facts, VARIANT* out) {
  // The borrowed handle is enough for a scalar, because the value is converted before the run lets
  // go of it.
  if (facts && facts->type != NT_LIST && facts->children == 0) return OwnValue(member, out);
  // A node object may outlive the run, so the member needs a reference of its own. Members without
  // facts take this way too and have them read afterwards.
  NodeRef held = core::AddRef(member);
  if (!held) {
    RecordLastError();
    return S_OK;
  }
  return MemberValue(std::move(held), out);
}

HRESULT NodeMembers::MemberName(NodeHandle member, VARIANT* out) {
  NameText text;  // most names go from its buffer into the BSTR, with no copy between
  if (!ReadName(member, &text, nullptr) || text.view.empty()) return S_OK;
  V_BSTR(out) = NewText(text.view);
  if (!V_BSTR(out)) return E_OUTOFMEMORY;
  // The type is set only after the allocation succeeded, so on E_OUTOFMEMORY *out is not a
  // VT_BSTR.
  V_VT(out) = VT_BSTR;
  return S_OK;
}

bool NodeMembers::EnumeratedMember(std::int32_t position, bool names, VARIANT* out, HRESULT* hr, Run* run) {
  *hr = S_OK;
  const NodeHandle node = Node();
  if (!node) return false;
  // A position inside the run is answered without asking for the node's facts again.
  if (!run || !run->Holds(position)) {
    const std::optional<core::NodeInfo> info = core::Info(node);
    if (!info) {
      RecordLastError();
      return false;
    }
    if (position < 0 || position >= MemberCount(*info)) return false;
    const bool isItem = info->type == NT_LIST && position < info->count;
    if (run && isItem) {
      // first is set before the fetch because Holds checks the position against both first and the
      // number of items fetched.
      run->first = position;
      if (!run->items.FetchItems(node, position)) RecordLastError();
    }
    // Asked a second time to see whether the fetch brought the item.
    if (!run || !run->Holds(position)) {
      // A child, or an item the run could not fetch: by itself.
      NodeRef member = Member(node, Key{false, u"", position});
      // True although nothing was read: false would end the enumeration at this member and hide
      // those after it.
      if (!member) return true;  // recorded; the member reads Empty
      *hr = names ? MemberName(member.Get(), out) : MemberValue(std::move(member), out);
      return true;
    }
  }
  // Positions count from the start of the node, the run's indexes from first: with first at 64,
  // position 70 is index 6.
  const std::int32_t i = position - run->first;
  *hr = names ? MemberName(run->items[i], out) : MemberValue(run->items[i], run->items.facts(i), out);
  return true;
}

HRESULT NodeMembers::NewEnum(VARIANT* result) {
  const NodeHandle node = Node();
  if (!node) return S_OK;
  std::int32_t marks = 0;
  // Called for the marks alone, which come with the name.
  if (!NameOf(node, &marks)) return S_OK;
  // The enumerator gets its own reference, so it keeps walking this node even if the object comes
  // to stand for another one.
  NodeRef held = SharedNode();
  if (!held) return S_OK;
  return maker_.MakeEnumerator(std::move(held), (marks & JK_MARK_OBJECT) != 0, result);
}

HRESULT NodeMembers::MemberArray(bool names, VARIANT* result) {
  const NodeHandle node = Node();
  if (!node) return S_OK;
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    RecordLastError();
    return S_OK;
  }
  // The count is fixed here. Members added during the loop are left out, and if the node shrinks
  // the elements left over stay Empty.
  const std::int32_t count = MemberCount(*info);
  SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
  // SafeArrayCreate zeroes the elements, which makes each one Empty; EnumeratedMember relies on
  // that when it leaves an element unwritten.
  SafeArrayOwner array(SafeArrayCreate(VT_VARIANT, 1, &bound));
  if (!array.Get()) return E_OUTOFMEMORY;
  {
    void* data = nullptr;
    // The inner block ends the life of access before the array is detached into the result.
    const SafeArrayAccess access = AccessData(array.Get(), &data);
    if (count > 0 && !data) return E_OUTOFMEMORY;
    VARIANT* elements = static_cast<VARIANT*>(data);
    // One run serves the whole loop, so list items come in batches instead of one library call
    // each.
    Run run;
    for (std::int32_t i = 0; i < count; ++i) {
      HRESULT hr = S_OK;
      if (!EnumeratedMember(i, names, &elements[i], &hr, &run)) break;  // the node changed meanwhile
      if (FAILED(hr)) return hr;
    }
  }
  V_VT(result) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(result) = array.Detach();
  return S_OK;
}

HRESULT NodeMembers::Keys(VARIANT* result) {
  return MemberArray(true, result);
}

HRESULT NodeMembers::Items(VARIANT* result) {
  return MemberArray(false, result);
}

HRESULT NodeMembers::GetValue(VARIANT* result) {
  const NodeHandle node = Node();
  if (!node) return S_OK;
  return OwnValue(node, result);
}

void NodeMembers::SetValue(const VARIANT& value) {
  const NodeHandle node = Node();
  if (node) AssignMember(node, value);
}

HRESULT NodeMembers::Path(const char* path, VARIANT* result) {
  // Set first, so that each early return below reads as Nothing rather than Empty.
  V_VT(result) = VT_DISPATCH;  // Nothing unless a node is found
  V_DISPATCH(result) = nullptr;
  const NodeHandle node = Node();
  if (!node) return S_OK;
  NodeRef found = core::ResolvePath(node, path ? path : "");
  if (!found) {
    RecordLastError();
    return S_OK;
  }
  // Back to Empty, as MakeNodeObject requires. Nothing is leaked, the pointer being null.
  VariantInit(result);
  return maker_.MakeNodeObject(std::move(found), result);
}

HRESULT NodeMembers::GetItem(const VARIANT& key, VARIANT* result) {
  const NodeHandle node = Node();
  if (!node) return S_OK;
  const std::optional<Key> k = ReadKey(key);
  if (!k) return S_OK;
  if (k->byName) {
    // One call: a scalar member comes with its value, and unheld.
    std::optional<core::MemberFacts> found = core::MemberFactsByName(node, k->name, 0);
    if (!found) {
      RecordLastError();
      return S_OK;
    }
    const ItemFacts& f = found->facts;
    if (f.type == NT_LIST || f.children > 0) return maker_.MakeNodeObject(std::move(found->member), result);
    const HRESULT hr = NodeToVariant(found->member.Get(), f, result, errors_.Faults());
    // The marks came with the lookup, so BooleanAsBool and its extra name read are not needed. The
    // rule is the same as there, and the two must stay in step.
    if (SUCCEEDED(hr) && V_VT(result) == VT_I2 && (found->marks & JK_MARK_BOOLEAN)) MakeBoolean(result);
    return hr;
  }
  NodeRef member = Member(node, *k);
  if (!member) return S_OK;
  return MemberValue(std::move(member), result);
}

void NodeMembers::AssignMember(NodeHandle member, const VARIANT& value) {
  const std::optional<core::NodeInfo> info = core::Info(member);
  if (!info) {
    RecordLastError();
    return;
  }
  // Must live until AssignVariant returns, since PutValue may return a pointer into it.
  VariantOwner widened;
  AssignVariant(member, info->id, PutValue(value, widened), errors_.Faults());
  if (!IsBoolean(value)) return;
  // The assignment cleared the marks: a Boolean is a boolean-marked integer, as JSON reads true.
  const std::optional<core::NodeInfo> now = core::Info(member);
  // The facts are read again because the assignment may have changed the type. Only a 2-byte
  // integer is marked, the one kind that BooleanAsBool turns back into a VT_BOOL.
  if (now && now->type == NT_INT && now->size == 2) Mark(member, JK_MARK_BOOLEAN);
}

// The item is converted, named and marked before it is inserted, so a failure at an earlier step
// leaves the node unchanged.
BOOL NodeMembers::AppendMember(NodeHandle node, std::u16string_view name, const VARIANT& value) {
  VariantOwner widened;
  NodeRef item = VariantToNode(0, PutValue(value, widened), errors_.Faults());
  if (!item) return FALSE;
  const std::int32_t marks = IsBoolean(value) ? JK_MARK_BOOLEAN : 0;
  // An unnamed value that is no Boolean needs neither name nor mark, and the call is spared.
  if ((!name.empty() || marks) && !core::SetName(item.Get(), name, marks)) {
    RecordLastError();
    return FALSE;
  }
  if (!core::InsertItem(node, {POS_APPEND, 0}, item.Get())) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

void NodeMembers::SetItem(const VARIANT& key, const VARIANT& value) {
  const NodeHandle node = Node();
  if (!node) return;
  const std::optional<Key> k = ReadKey(key);
  if (!k) return;
  const VARIANT* v = Dereferenced(&value);
  // A null object pointer, VBScript's Nothing, is not treated as an object and goes on as an
  // ordinary value.
  IDispatch* object = V_VT(v) == VT_DISPATCH                ? V_DISPATCH(v)
                      : V_VT(v) == (VT_BYREF | VT_DISPATCH) ? (V_DISPATCHREF(v) ? *V_DISPATCHREF(v) : nullptr)
                                                            : nullptr;
  NodeRef put;
  // The object's node is taken before the member is looked up, so an unsuitable object changes
  // nothing.
  if (object && !(put = NodeOfObject(object))) return;
  bool missing = false;
  NodeRef member = Member(node, *k, true, &missing);
  if (put) {
    // When there is neither a member nor a missing name, the lookup has recorded why and nothing
    // is put. missing is set for names only, so a position out of range never appends.
    if (member || missing) PlaceMember(node, *k, member.Get(), std::move(put));
  } else if (member) {
    AssignMember(member.Get(), value);
  } else if (missing) {
    AppendMember(node, k->name, value);
  }
}

NodeRef NodeMembers::NodeOfObject(IDispatch* object) {
  // Any object that hands out tokens of its node as jkvar does: a node object, a control.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"jkvar")};
  DISPID id = DISPID_UNKNOWN;
  VariantOwner token;
  DISPPARAMS none{};
  // The property is looked up by name at run time, so no particular interface is needed. Reading
  // it issues a token, which Redeem uses up below; a result of 0 is how jkvar reports that it had
  // none to give.
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) ||
      FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, token.Get(),
                            nullptr, nullptr)) ||
      FAILED(VariantChangeType(token.Get(), token.Get(), 0, VT_I4)) || V_I4(token.Get()) == 0) {
    errors_.SetLocalError(kNotAVariantObject);
    return {};
  }
  return Redeem(V_I4(token.Get()));
}

NodeRef NodeMembers::Redeem(std::int32_t token) {
  std::optional<core::Slot> slot = core::OpenSlot(token);
  if (!slot) {
    RecordLastError();
    return {};
  }
  const std::optional<NodeHandle> named = core::ReadToken(*slot);  // before closing frees the slot
  if (!named) {
    errors_.SetLocalError(kNotAVariantObject);
    // The slot is closed on this path too, so that it is not left open after a token could not be
    // read from it.
    core::CloseSlot(token);
    return {};
  }
  // The reference is taken at once: the token's issuer may let go of the node once it is redeemed.
  NodeRef held;
  if (core::CloseSlot(token)) held = core::AddRef(*named);
  if (!held) RecordLastError();
  return held;
}

void NodeMembers::PlaceMember(NodeHandle node, const Key& key, NodeHandle member, NodeRef put) {
  std::int32_t marks = 0;
  // The old name is kept to undo the renaming, and the marks to write them back unchanged, since
  // SetName sets both.
  const std::optional<std::u16string> oldName = NameOf(put.Get(), &marks);
  if (!oldName) return;
  // A member found by its name is that name's: the node put there takes it.
  const bool rename = key.byName && *oldName != key.name;
  if (rename && !core::SetName(put.Get(), key.name, marks)) {
    RecordLastError();
    return;
  }
  bool placed = false;
  if (!member) {
    placed = core::InsertItem(node, {POS_APPEND, 0}, put.Get());
    // The position is needed because insertion and removal work by index. If PositionOf finds
    // none, placed stays false and the renaming is undone below.
    if (!placed) RecordLastError();
  } else if (const std::optional<std::int32_t> at = key.byName ? PositionOf(node, member) : key.position) {
    // In at the member's place, then the member out: a refused insert (a node put into itself)
    // leaves the node as it was.
    const std::optional<core::NodeInfo> info = core::Info(node);
    if (!info) {
      RecordLastError();
    } else {
      const bool isItem = info->type == NT_LIST && *at < info->count;
      // InsertChild counts among the children alone, so the items are taken off: with 3 items,
      // position 4 is child index 1.
      placed = isItem ? core::InsertItem(node, core::AtIndex(*at), put.Get())
                      : core::InsertChild(
                            node, core::AtIndex(*at - (info->type == NT_LIST ? info->count : 0)), put.Get());
      // The insert pushed the old member one place on. Replacing position 1 puts the new node at
      // 1, and the old one is removed at 2. If only the removal is refused, both stay and the new
      // node keeps its new name.
      if (!placed || !core::RemoveMember(node, core::AtIndex(*at + 1))) {
        RecordLastError();
      }
    }
  }
  // The node is shared with the object it came from, so a refused put must not leave it renamed
  // there.
  if (!placed && rename) core::SetName(put.Get(), *oldName, marks);
}

std::int32_t NodeMembers::GetCount() {
  const NodeHandle node = Node();
  if (!node) return 0;
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    RecordLastError();
    return 0;
  }
  return MemberCount(*info);
}

BOOL NodeMembers::Exists(std::u16string_view name) {
  const NodeHandle node = Node();
  if (!node) return FALSE;
  bool missing = false;
  // Only a missing name is quiet; a lookup refused for another reason also gives FALSE but is
  // recorded.
  return Member(node, Key{true, name, 0}, true, &missing) ? TRUE : FALSE;
}

BOOL NodeMembers::Add(std::u16string_view name, const VARIANT& value) {
  const NodeHandle node = Node();
  if (!node) return FALSE;
  return AppendMember(node, name, value);
}

std::optional<std::int32_t> NodeMembers::PositionOf(NodeHandle node, NodeHandle member) {
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    RecordLastError();
    return std::nullopt;
  }
  std::int32_t at = 0;
  if (info->type == NT_LIST) {
    core::NodeRun run;
    while (at < info->count) {
      if (!run.FetchItems(node, at)) {
        RecordLastError();
        return std::nullopt;
      }
      // An empty run would leave at where it is and the loop would never end.
      if (run.size() == 0) break;
      for (std::int32_t i = 0; i < run.size(); ++i, ++at) {
        // Handles are compared, not names, because several members may have the same name.
        if (run[i] == member) return at;
      }
    }
  }
  for (std::int32_t c = 0; c < info->children; ++c) {
    const std::int32_t position = (info->type == NT_LIST ? info->count : 0) + c;
    char path[24];
    // Children are looked up one at a time, at positions that continue after the list items.
    std::snprintf(path, sizeof path, "X=%d", static_cast<int>(position));
    NodeRef child = core::ResolvePath(node, path);
    if (!child) {
      RecordLastError();
      return std::nullopt;
    }
    if (child.Get() == member) return position;
  }
  // Reached when the member is no longer among the node's members.
  errors_.SetLocalError(kPositionOutOfRange, JK_ERANGE);
  return std::nullopt;
}

BOOL NodeMembers::Remove(const VARIANT& key) {
  const NodeHandle node = Node();
  if (!node) return FALSE;
  const std::optional<Key> k = ReadKey(key);
  if (!k) return FALSE;
  std::optional<std::int32_t> position;
  if (k->byName) {
    // Not a quiet lookup: removing a name that no member has is recorded as an error.
    NodeRef member = Member(node, *k);
    if (!member) return FALSE;
    // RemoveMember is given a position, so a member found by name is first located among its
    // siblings.
    position = PositionOf(node, member.Get());
  } else {
    const std::optional<core::NodeInfo> info = core::Info(node);
    if (!info) {
      RecordLastError();
      return FALSE;
    }
    if (k->position < 0 || k->position >= MemberCount(*info)) {
      errors_.SetLocalError(kPositionOutOfRange, JK_ERANGE);
      return FALSE;
    }
    position = k->position;
  }
  if (!position) return FALSE;
  if (!core::RemoveMember(node, core::AtIndex(*position))) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL NodeMembers::RemoveAll() {
  const NodeHandle node = Node();
  if (!node) return FALSE;
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    RecordLastError();
    return FALSE;
  }
  if (info->type == NT_LIST && info->count > 0) {
    std::int32_t marks = 0;
    if (!NameOf(node, &marks)) return FALSE;
    // Replacing the items clears the marks; the object stays an object.
    if (!core::ReplaceItems(node, info->id, nullptr, 0)) {
      RecordLastError();
      return FALSE;
    }
    if (marks && !Mark(node, marks)) return FALSE;
  }
  // Taken from the end, one call each, as many as were counted at the start. The items are gone by
  // now, so the last member is a child. A refusal midway leaves the earlier removals done.
  for (std::int32_t c = 0; c < info->children; ++c) {
    if (!core::RemoveMember(node, {POS_LAST, 0})) {
      RecordLastError();
      return FALSE;
    }
  }
  return TRUE;
}

bool NodeMembers::ReadName(NodeHandle node, NameText* text, std::int32_t* marks) {
  // view will point into *text, at small or longer, so the NameText must stay in place for as long
  // as the view is used.
  char16_t* units = text->small;
  std::int32_t room = NameText::kSmall;
  std::optional<core::NameFacts> facts = core::GetName(node, units, room);
  // One unit of the room is kept for the terminator: 63 characters fit in small, while a name of
  // 64 is read again into room for 65.
  if (facts && facts->length >= room) {  // read again, into room of its own
    room = facts->length + 1;
    text->longer.assign(static_cast<std::size_t>(room), u'\0');
    units = text->longer.data();
    facts = core::GetName(node, units, room);
  }
  if (!facts) {
    RecordLastError();
    return false;
  }
  // A name that grew between the two reads is cut to the room it was read into.
  text->view = std::u16string_view(units, static_cast<std::size_t>(std::min(facts->length, room - 1)));
  if (marks) *marks = facts->marks;
  return true;
}

std::optional<std::u16string> NodeMembers::NameOf(NodeHandle node, std::int32_t* marks) {
  NameText text;
  if (!ReadName(node, &text, marks)) return std::nullopt;
  return std::u16string(text.view);
}

bool NodeMembers::Mark(NodeHandle node, std::int32_t marks) {
  // SetName writes name and marks together, so the name is read first and handed back. The marks
  // given replace the old ones; they are not added to them.
  const std::optional<std::u16string> name = NameOf(node, nullptr);
  if (!name) return false;
  if (!core::SetName(node, *name, marks)) {
    RecordLastError();
    return false;
  }
  return true;
}

BSTR NodeMembers::GetName() {
  const NodeHandle node = Node();
  if (!node) return EmptyText();
  const std::optional<std::u16string> name = NameOf(node, nullptr);
  if (!name) return EmptyText();
  BSTR out = NewText(*name);
  if (!out) {
    errors_.SetLocalError(kTextTooLong, JK_ENOMEM);
    return EmptyText();
  }
  return out;
}

std::optional<core::NodeInfo> NodeMembers::OwnInfo() {
  const NodeHandle node = Node();
  if (!node) return std::nullopt;
  std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) RecordLastError();
  return info;
}

std::int32_t NodeMembers::GetId() {
  // 0 also stands for a refusal; the error slot tells the two apart.
  const std::optional<core::NodeInfo> info = OwnInfo();
  return info ? info->id : 0;
}

void NodeMembers::SetId(std::int32_t id) {
  const NodeHandle node = Node();
  if (node && !core::SetId(node, id)) RecordLastError();
}

std::int32_t NodeMembers::GetType() {
  const std::optional<core::NodeInfo> info = OwnInfo();
  return info ? info->type : 0;
}

BOOL NodeMembers::GetIsObject() {
  const NodeHandle node = Node();
  if (!node) return FALSE;
  std::int32_t marks = 0;
  if (!NameOf(node, &marks)) return FALSE;
  return (marks & JK_MARK_OBJECT) ? TRUE : FALSE;
}

std::int32_t NodeMembers::GetJkvar() {
  const NodeHandle node = Node();
  if (!node) return 0;
  // tokens_ remembers what it issued, which lets StandFor and the destructor end tokens nobody
  // redeemed.
  const std::int32_t token = tokens_.Issue(node);
  if (!token) RecordLastError();
  return token;
}

void NodeMembers::SetJkvar(std::int32_t token) {
  // 0 is what GetJkvar returns on failure; it is passed over without an error and the object keeps
  // its node.
  if (token == 0) return;
  // The reference is taken before the old node goes: a token of this object's own node, or of a
  // node inside it, never frees the node being taken. A node that is gone is not taken.
  if (NodeRef held = Redeem(token)) StandFor(std::move(held));
}

BSTR NodeMembers::ToJson(std::int32_t indent) {
  const NodeHandle node = Node();
  if (!node) return EmptyText();
  const std::optional<std::u16string> name = NameOf(node, nullptr);
  if (!name) return EmptyText();
  // A named node is written as its container writes it under its name: the text of a one-member
  // object holding it, less the object. (Its name as the key "#jk" would make that object read as
  // a typed one; such a node is written whole, its name with it.)
  NodeRef holder;
  if (!name->empty() && *name != u"#jk") {
    holder = core::Create(0, {NT_LIST, 0, 0}, nullptr);
    // The mark makes the holder an object, written as {"name": value}, the form MemberText takes
    // apart. The node itself is put in, not a copy.
    if (!holder || !core::SetName(holder.Get(), u"", JK_MARK_OBJECT) ||
        !core::InsertItem(holder.Get(), {POS_APPEND, 0}, node)) {
      RecordLastError();
      return EmptyText();
    }
  }
  std::u16string_view text;
  if (!core::NodeToJson(holder ? holder.Get() : node, indent, text)) {
    errors_.RecordLastError(JK_ERROR_UNPREFIXED_SUBJECT);
    return EmptyText();
  }
  // Declared outside the block because text views it until NewText has copied the characters.
  std::u16string member;
  if (holder) {
    member = MemberText(text, indent);
    text = member;
  }
  BSTR out = NewText(text);
  if (!out) {
    errors_.SetLocalError(kTextTooLong, JK_ENOMEM);
    return EmptyText();
  }
  return out;
}

BOOL NodeMembers::FromJson(std::u16string_view text) {
  // Parsed before anything is replaced, so text that cannot be read leaves the current node and
  // its tokens alone.
  NodeRef tree = core::NodeFromJson(text);
  if (!tree) {
    errors_.RecordLastError(JK_ERROR_UNPREFIXED_SUBJECT);
    return FALSE;
  }
  StandFor(std::move(tree));
  return TRUE;
}

}  // namespace jk
