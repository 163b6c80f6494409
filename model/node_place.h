// The place a member acts on: the root, or the node at the reference. Every root member and its Ref
// twin share one implementation here; the two places differ in the node they name, the id a value
// stored there gets, and how the value is stored (ControlRoot and ReferenceCursor).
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

namespace jk {

class NodePlace {
 public:
  NodePlace(const NodePlace&) = delete;
  NodePlace& operator=(const NodePlace&) = delete;

 protected:
  NodePlace(ModelHost& host, ErrorSlot& errors) : host_(host), errors_(errors) {}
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
  double ReadReal();
  BSTR ReadText();
  OleDate ReadDate();
  // Fills result (emptied by the caller); fails only for lack of memory.
  HRESULT ReadVariant(VARIANT* result);

  // Puts (value_store.cpp). ------------------------------------------------------------------------
  // IdAt, then Store.
  BOOL Put(const core::ValueShape& shape, const void* data);
  // A property put of one scalar value: nothing in design mode, else Put.
  void PutScalar(std::int32_t type, std::int32_t size, const void* data);
  void PutText(const char* text);
  void PutDate(OleDate value);
  // The Id put: the node's id (its result not looked at), then IdSet; marks the control modified.
  void PutId(std::int32_t id);
  // SetArray and SetRefArray: an I4 or U1 array made of newValue, stored here.
  BOOL PutArray(const char* type, const VARIANT& newValue);

  // Members (children_items.cpp). --------------------------------------------------------------------
  // Creates an empty node and inserts it into the node with insert at ix; gives up its own reference
  // after.
  BOOL AddMember(std::int32_t ix, bool (*insert)(NodeHandle, core::Position, NodeHandle));
  // OP_ITEM_REMOVE at ix of the node.
  BOOL RemoveMember(std::int32_t ix);

  ModelHost& host_;
  ErrorSlot& errors_;
};

}  // namespace jk
