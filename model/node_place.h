// The place a member acts on: the root, or the node at the reference. Every root member and its Ref
// twin have one handler here, which the dispatch table binds to the root or to the reference cursor;
// the two places differ in the node they name, the id a value stored there gets, and how the value
// is stored (ControlRoot and ReferenceCursor).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>

#include "base/packed_time.h"
#include "base/protocol.h"
#include "core/core_client.h"
#include "model/error_slot.h"
#include "model/model_host.h"
#include "model/token_issuer.h"

namespace jk {

class NodePlace {
 public:
  NodePlace(const NodePlace&) = delete;
  NodePlace& operator=(const NodePlace&) = delete;

  // The handlers of the members both places have. Getters answer 0 (or empty text) without a node
  // or when the library refuses (recorded); puts of one value do nothing in design mode.
  // Scalars (scalar_members.cpp). ------------------------------------------------------------------
  std::int32_t GetInt();
  void SetInt(std::int32_t value);
  std::int64_t GetInt64();
  void SetInt64(std::int64_t value);
  double GetDouble();
  void SetDouble(double value);
  BSTR GetString();
  void SetString(const char* text);
  // The node's id (its result not looked at), then IdSet; marks the control modified.
  void SetId(std::int32_t id);
  std::int32_t GetType();
  std::int32_t GetSize();
  std::int32_t GetNItems();
  std::int32_t GetNChildren();

  // Dates (date_members.cpp). ------------------------------------------------------------------------
  OleDate GetDate();
  void SetDate(OleDate value);

  // Children and list items (children_items.cpp): they work in design mode. ----------------------------
  // An empty list here; marks the control modified.
  BOOL CreateList();
  // A new empty node inserted as a child, or a list item, at ix (a negative ix appends).
  BOOL AddChild(std::int32_t ix);
  BOOL AddListItem(std::int32_t ix);
  // RemoveChild and RemoveListItem: the member at ix goes (a negative ix names the last).
  BOOL RemoveMember(std::int32_t ix);

  // Whole values (variant_members.cpp, and value_store.cpp for the arrays). ----------------------------
  // Fills result (emptied by the caller); fails only for lack of memory.
  HRESULT GetVariant(VARIANT* result);
  // SetArray and SetRefArray: an I4 or U1 array made of newValue, stored here.
  BOOL SetArray(const char* type, const VARIANT& newValue);

  // Token exchange (token_exchange.cpp). ----------------------------------------------------------------
  // A token for the node here, issued under the root's owner tag; 0 without a node, or when refused
  // (recorded).
  std::int32_t GetJkvar();

 protected:
  NodePlace(ModelHost& host, ErrorSlot& errors, TokenIssuer& tokens)
      : host_(host), errors_(errors), tokens_(tokens) {}
  ~NodePlace() = default;

  // The node of the place; 0 when there is none.
  virtual NodeHandle Node() const = 0;
  // The id a value stored here gets; nullopt when the library cannot describe the node (recorded).
  virtual std::optional<std::int32_t> IdAt() = 0;
  // Stores a value with id here; on refusal records the error and changes nothing.
  virtual BOOL Store(std::int32_t id, const core::ValueShape& shape, const void* data) = 0;
  // An Id put reached the place's node.
  virtual void IdSet(std::int32_t) {}

  // Queries (node_queries.cpp). ------------------------------------------------------------------
  // What the core library tells of node; nullopt (after recording the error) when it refuses, or
  // when node is null (without calling the core library).
  std::optional<core::NodeInfo> Describe(NodeHandle node);
  // One field of the description of the node; 0 without a node or when refused (recorded).
  std::int32_t Described(std::int32_t core::NodeInfo::*field);
  // The node read as a signed integer of sizeof(T) bytes; 0 for a null handle (no call) or when the
  // library refuses (recorded). T is std::int32_t or std::int64_t.
  template <typename T>
  T ReadInteger();

  // Puts (value_store.cpp). ------------------------------------------------------------------------
  // IdAt, then Store.
  BOOL Put(const core::ValueShape& shape, const void* data);
  // A property put of one scalar value: nothing in design mode, else Put.
  void PutScalar(std::int32_t type, std::int32_t size, const void* data);

  // Members (children_items.cpp). --------------------------------------------------------------------
  // Creates an empty node and inserts it into the node with insert at ix; gives up its own reference
  // after.
  BOOL AddMember(std::int32_t ix, bool (*insert)(NodeHandle, core::Position, NodeHandle));

  ModelHost& host_;
  ErrorSlot& errors_;
  TokenIssuer& tokens_;
};

}  // namespace jk
