// The node object's handlers (CJkVariantNode): one node, held by one reference, its members read and
// written by name or by position as scripts use a dictionary or a collection.
//
// The members of a node are its list items, then its children, as paths count them. A key that is
// a String names a member by name (the first of that name, through the library's index of names); a
// number names one by position from 0. A member that holds members (a list, an object, a node with
// children) is handed out as a new node object standing for it; any other member as its VARIANT, as
// the control's Variant reads it, a boolean-marked integer as VT_BOOL.
//
// The error slot is the control's kind and follows the control's rules: a failing member records
// why (a missing name reads Empty), a successful one leaves the slot alone, and no member raises an
// automation error of its own.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_client.h"
#include "core/node_ref.h"
#include "core/node_run.h"
#include "model/error_slot.h"
#include "model/token_issuer.h"

namespace jk {

// What the node object's handlers ask of the object that holds them.
class NodeObjectMaker {
 public:
  // A new node object standing for node (it takes the reference over), as VT_DISPATCH into *out
  // (empty); E_OUTOFMEMORY when no object can be had (node is then let go).
  virtual HRESULT MakeNodeObject(NodeRef node, VARIANT* out) = 0;
  // A new IEnumVARIANT over the members of node (it takes the reference over), as VT_UNKNOWN into
  // *out (empty): it yields the members' names when names is true, otherwise the members as Item
  // hands them out (EnumeratedMember). E_OUTOFMEMORY when none can be had.
  virtual HRESULT MakeEnumerator(NodeRef node, bool names, VARIANT* out) = 0;

 protected:
  ~NodeObjectMaker() = default;
};

class NodeMembers {
 public:
  // Calls nothing of the core library: the node (a new empty object) is made at its first use.
  explicit NodeMembers(NodeObjectMaker& maker) : maker_(maker) {}
  // Ends the unredeemed tokens of the node, then lets go of it.
  ~NodeMembers();
  NodeMembers(const NodeMembers&) = delete;
  NodeMembers& operator=(const NodeMembers&) = delete;

  // From now on the object stands for node (its unredeemed tokens of the old node end).
  void StandFor(NodeRef node);
  // The node the object stands for, made at first need; 0 when the library refuses (recorded).
  NodeHandle Node();
  // What the library tells of that node; none when it refuses (recorded).
  std::optional<core::NodeInfo> OwnInfo();
  // A reference of its own on that node (for an enumerator's clone); empty when refused (recorded).
  NodeRef SharedNode();

  // Item(key), the default member: get and put. A put writes the member in place (the control's
  // RefVariant mapping, but that integers narrower than 4 bytes, VBScript's Integer and Byte, are
  // written as 4-byte ones, at any depth of arrays, so that JSON writes them as plain numbers; the
  // member keeps its name, a Boolean makes a boolean-marked integer); a name that no member has is
  // added at the end. Add and the Value put write as this put does. An object that hands out
  // tokens as jkvar does (a node object, a control; put with or without Set) puts its node itself
  // there, shared, and a member found by name gives that node its name.
  HRESULT GetItem(const VARIANT& key, VARIANT* result);
  void SetItem(const VARIANT& key, const VARIANT& value);
  // The number of members.
  std::int32_t GetCount();
  // Whether a member has the name (a missing name records nothing).
  BOOL Exists(std::u16string_view name);
  // A new member with the name (empty: unnamed) and the value, after the last item; names may repeat.
  BOOL Add(std::u16string_view name, const VARIANT& value);
  // Removes the member that key names; RemoveAll every member, the node keeping its id and marks.
  BOOL Remove(const VARIANT& key);
  BOOL RemoveAll();

  // _NewEnum: an enumerator over an object's names, or over any other node's members as Item hands
  // them out. Keys: the members' names (an unnamed member's as Empty); Items: the members as Item
  // hands them out; both as arrays of VARIANTs.
  HRESULT NewEnum(VARIANT* result);
  HRESULT Keys(VARIANT* result);
  HRESULT Items(VARIANT* result);
  // What an enumeration has fetched: a run of the node's items (references on them) from first on.
  struct Run {
    core::NodeRun items;
    std::int32_t first = 0;
    bool Holds(std::int32_t position) const { return position >= first && position - first < items.size(); }
  };
  // For an enumerator: the member at position, its name or as Item hands it out, into *out; false
  // past the last member (*out stays Empty). With a run, list items are fetched a run at a time and
  // read from it while it holds them: a member changed in place shows at once, one put in or taken
  // out of the list from the next run on.
  bool EnumeratedMember(std::int32_t position, bool names, VARIANT* out, HRESULT* hr, Run* run = nullptr);

  // Value: the node's own value as a VARIANT (the control's Variant mapping, a boolean-marked
  // integer as VT_BOOL), and its put in place (as a member's put).
  HRESULT GetValue(VARIANT* result);
  void SetValue(const VARIANT& value);
  // Path(path): a node object for the node at the path from this node (names and ids as the
  // control's SetRefPath reads them); Nothing when there is none, the error slot saying why.
  HRESULT Path(const char* path, VARIANT* result);

  // The node's own facts: its name, id, type code (as the control's Type) and object mark.
  BSTR GetName();
  std::int32_t GetId();
  void SetId(std::int32_t id);
  std::int32_t GetType();
  BOOL GetIsObject();

  // A token for the node, redeemed as the control's jkvar redeems it; the put makes the object stand
  // for the node of a token (a control's jkvar or RefJkvar).
  std::int32_t GetJkvar();
  void SetJkvar(std::int32_t token);
  // The JSON text of the node (indent as the text object's ToJson), a named node's as its container
  // writes it under its name; FromJson makes the object stand for a new tree read from text.
  BSTR ToJson(std::int32_t indent);
  BOOL FromJson(std::u16string_view text);

  ErrorSlot& Errors() { return errors_; }

 private:
  // What a key names.
  struct Key {
    bool byName = false;
    std::u16string_view name;
    std::int32_t position = 0;
  };
  std::optional<Key> ReadKey(const VARIANT& key);
  // The member key names, with a reference; empty when there is none. A missing name is recorded
  // unless quietMissing, when *missing says so.
  NodeRef Member(NodeHandle node, const Key& key, bool quietMissing = false, bool* missing = nullptr);
  // The member's value as Item hands it out.
  HRESULT MemberValue(NodeRef member, VARIANT* out);
  // The same of a member borrowed from a run, whose facts (when told) say what it is.
  HRESULT MemberValue(NodeHandle member, const ItemFacts* facts, VARIANT* out);
  // The member's name into *out, or Empty for an unnamed one.
  HRESULT MemberName(NodeHandle member, VARIANT* out);
  // A node's own value as a VARIANT, a boolean-marked integer as VT_BOOL.
  HRESULT OwnValue(NodeHandle node, VARIANT* out);
  // A converted value (hr, *out) of the node: a boolean-marked integer becomes a VT_BOOL.
  HRESULT BooleanAsBool(NodeHandle node, HRESULT hr, VARIANT* out);
  // The members of the node as an array of VARIANTs, their names or as Item hands them out.
  HRESULT MemberArray(bool names, VARIANT* result);
  // Writes value into member in place.
  void AssignMember(NodeHandle member, const VARIANT& value);
  // The node of an object that hands out tokens as jkvar does (a node object, a control), with a
  // reference; empty when it is none (recorded).
  NodeRef NodeOfObject(IDispatch* object);
  // The node a token names, the token redeemed; empty when refused (recorded).
  NodeRef Redeem(std::int32_t token);
  // Puts node put at the member's place (member found by key), or after the last item for a missing
  // name; a member found by name gives put its name.
  void PlaceMember(NodeHandle node, const Key& key, NodeHandle member, NodeRef put);
  // Appends a new member with the name and the value.
  BOOL AppendMember(NodeHandle node, std::u16string_view name, const VARIANT& value);
  // The position of the first member that is member (after MemberByName found it); nullopt when
  // the library refuses (recorded).
  std::optional<std::int32_t> PositionOf(NodeHandle node, NodeHandle member);
  // A node's name as ReadName reads it: in `small` when it fits, else in `longer`.
  struct NameText {
    static constexpr std::int32_t kSmall = 64;
    char16_t small[kSmall];
    std::u16string longer;
    std::u16string_view view;
  };
  // The node's name into *text, and its marks; false when refused (recorded).
  bool ReadName(NodeHandle node, NameText* text, std::int32_t* marks);
  // The node's name and marks; nullopt when refused (recorded).
  std::optional<std::u16string> NameOf(NodeHandle node, std::int32_t* marks);
  // Sets the marks of node, keeping its name.
  bool Mark(NodeHandle node, std::int32_t marks);
  void RecordLastError() { errors_.RecordLastError(); }

  NodeObjectMaker& maker_;
  ErrorSlot errors_;
  NodeRef node_;
  // Declared after the node: its tokens end before the node goes.
  TokenIssuer tokens_;
};

}  // namespace jk
