// OP_PATH_RESOLVE: the node a path names, starting from the record's node.
//
// A path is a sequence of segments separated by "/"; empty segments are skipped, so "", "/" and
// "a//b" are paths, and a path of no segments names the starting node itself. A segment is a
// comma-separated list of terms, each of which may appear at most once:
//   - a bare integer, decimal (optionally negative, within the signed 32-bit range) or hex with
//     "0x"/"0X" (1 to 8 digits, the 32 bits of the id): selects the members with that id;
//   - a name in single quotes, 'name': selects the members with that name (exactly: unit by unit).
//     The name's UTF-8 bytes are percent-encoded (%2F, %20, %C3%A9, either case of hex digit),
//     but ASCII letters, digits and -._~, which stand for themselves; any other character inside
//     the quotes, or bytes that are not well-formed UTF-8, are a syntax error. '' selects the
//     unnamed members. A segment has an id or a name, not both;
//   - "X=n", n a decimal integer of 0 to 2147483647: picks the n-th (0-based) of the
//     selected members; without it the first is picked. Alone, it picks among all members.
// Members are the node's list items, then its children. Anything else (spaces, empty terms, a term
// given twice, other letters) is a syntax error (EINVAL); the whole path is checked before it is
// followed. A path that leads to no node is refused with ESRCH. The node found is returned with a
// reference for the caller, the starting node's own handle when the path names it.
#pragma once

#include <cstdint>

namespace jksd7 {

std::int32_t PathResolve(void* record);

// OP_PATH_EPOCH: writes the node table's reshape epoch (NodeTable::PathEpoch) to the uint64 the
// record points at.
std::int32_t PathEpoch(void* record);

}  // namespace jksd7
