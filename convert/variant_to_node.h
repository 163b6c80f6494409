// Automation values as node values: a VARIANT becomes a new node (VariantToNode) or is written into
// an existing node in place (AssignVariant). Scalars, strings and dates become scalar nodes,
// one-dimensional typed SAFEARRAYs array nodes read straight from their locked storage, and arrays
// of VARIANTs lists, recursively.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "convert/convert_fault.h"
#include "core/node_ref.h"
#include "base/protocol.h"

namespace jk {

// Values passed by reference stand for the values they refer to (Dereferenced), at the top and as
// list items; a null reference is refused as an unsupported type.
//
// Lists are put whole or not at all: an element of an unsupported type is left out, but when the
// library refuses a call made for the items (a create, a run appended, the replace in place: out of
// memory, past a limit), the put ends there, the library's error is reported (kLibrary), every node
// made for it goes, and the target keeps what it had.

// A new node made from value, with one reference for the caller; empty when no node was made.
// Empty, date and string nodes get id 0, every other node id. An unsupported VARTYPE is reported
// (kUnsupportedVariantType); a refused create is not.
NodeRef VariantToNode(std::int32_t id, const VARIANT* value, const FaultSink& faults);

// Writes value into node in place with OP_NODE_ASSIGN, keeping the node's id (Empty assigns id 0),
// as the RefVariant property does. Null is refused as unsupported. A refused assignment is not
// reported, but for a date, whose refusal is a library fault.
void AssignVariant(NodeHandle node, std::int32_t nodeId, const VARIANT* value, const FaultSink& faults);

// The element kind that SetArray and SetRefArray name by text: "I4" (any case of the letter,
// further characters ignored) or "U1". False for any other text.
struct ArrayKind {
  VARTYPE wanted;
  std::int32_t nodeType;
  std::int32_t size;
};
bool ArrayKindFromText(const char* text, ArrayKind* kind);

}  // namespace jk
