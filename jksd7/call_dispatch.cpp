// jk_call: the table of opcodes and their handlers, and the boundary that no exception crosses.
#include <cstdint>
#include <exception>
#include <new>

#include "base/protocol.h"
#include "jksd7/json_text.h"
#include "jksd7/last_error.h"
#include "jksd7/library.h"
#include "jksd7/members.h"
#include "jksd7/name_ops.h"
#include "jksd7/node_ops.h"
#include "jksd7/node_table.h"
#include "jksd7/path_resolve.h"
#include "jksd7/slots.h"

namespace jksd7 {
namespace {

std::int32_t ClientVersion(void* record) {
  // Any version is welcome; the announcement changes nothing.
  return record ? 1 : Fail(err::kNullRecord);
}

std::int32_t LastErrorNarrow(void* record) {
  return QueryLastError(record, false);
}
std::int32_t LastErrorWide(void* record) {
  return QueryLastError(record, true);
}

struct Operation {
  std::uint32_t opcode;
  std::int32_t (*handler)(void* record);
};

// Looked through in order: the operations a conversion makes for every item of a list come first.
constexpr Operation kOperations[] = {
    {jk::OP_NODE_INFO, NodeInfo},          {jk::OP_ITEMS_GET, ItemsGet},
    {jk::OP_NODES_RELEASE, NodesRelease},  {jk::OP_ITEMS_APPEND, ItemsAppend},
    {jk::OP_NODE_READ, NodeRead},          {jk::OP_ITEM_GET, ItemGet},
    {jk::OP_NODE_RELEASE, NodeRelease},    {jk::OP_NODE_CREATE, NodeCreate},
    {jk::OP_ITEM_INSERT, ItemInsert},      {jk::OP_PATH_RESOLVE, PathResolve},
    {jk::OP_PATH_EPOCH, PathEpoch},        {jk::OP_NODE_ASSIGN, NodeAssign},
    {jk::OP_NODE_ADDREF, NodeAddRef},      {jk::OP_CHILD_INSERT, ChildInsert},
    {jk::OP_ITEM_REMOVE, ItemRemove},      {jk::OP_NODE_SET_ID, NodeSetId},
    {jk::OP_LAST_ERROR, LastErrorNarrow},  {jk::OP_LAST_ERROR_W, LastErrorWide},
    {jk::OP_SLOT_ALLOC, SlotAlloc},        {jk::OP_SLOT_OPEN, SlotOpen},
    {jk::OP_SLOT_CLOSE, SlotClose},        {jk::OP_CLIENT_VERSION, ClientVersion},
    {jk::OP_SLOT_END_OWNER, SlotEndOwner}, {jk::OP_ITEMS_REPLACE, ItemsReplace},
    {jk::OP_NODE_TO_JSON, NodeToJson},     {jk::OP_NODE_FROM_JSON, NodeFromJson},
    {jk::OP_NODE_SET_NAME, NodeSetName},   {jk::OP_NODE_GET_NAME, NodeGetName},
    {jk::OP_MEMBER_BY_NAME, MemberByName},
    {jk::OP_MEMBER_FACTS_BY_NAME, MemberFactsByName},
};

}  // namespace

std::int32_t Call(std::uint32_t /*flags*/, std::uint32_t opcode, void* record) {
  try {
    for (const Operation& op : kOperations) {
      if (op.opcode == opcode) return op.handler(record);
    }
    return Fail(err::kUnknownOperation);
  } catch (const std::bad_alloc&) {
    return Fail(err::kOutOfMemory);
  } catch (...) {
    // Containers report sizes past their limits with length_error: memory the library cannot have.
    return Fail(err::kOutOfMemory);
  }
}

std::int32_t LiveCount(std::int32_t what) {
  try {
    switch (what) {
      case 0:
        return NodeTable::Instance().LiveNodes();
      case 1:
        return LiveSlots();
      default:
        return -1;
    }
  } catch (...) {
    return -1;  // a lock the system could not give: no answer
  }
}

}  // namespace jksd7
