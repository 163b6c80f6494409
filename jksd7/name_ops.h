// OP_NODE_SET_NAME, OP_NODE_GET_NAME, OP_MEMBER_BY_NAME and OP_MEMBER_FACTS_BY_NAME (protocol.h): a
// node's name and marks, and a container's members found by name.
#pragma once

#include <cstdint>

namespace jksd7 {

std::int32_t NodeSetName(void* record);
std::int32_t NodeGetName(void* record);
std::int32_t MemberByName(void* record);
std::int32_t MemberFactsByName(void* record);

}  // namespace jksd7
