// Reading one node as a single automation value. Both readers ask the core library to convert
// (OP_NODE_READ with the type wanted); neither converts by itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "convert/convert_fault.h"
#include "core/core_client.h"

namespace jk {

// The node as an 8-byte real; 0.0 for a null handle (without calling the library) or when the read
// fails, which is reported as a library fault.
double ReadNodeDouble(NodeHandle node, const FaultSink& faults);

// The node as text, in a new BSTR that the caller owns; an empty BSTR for a null handle or when the
// node cannot be read, which records no error. The buffer is sized from the node's type, size and
// count: 32 bytes for a scalar number or time, the node's own length for text. Arrays, lists and
// byte buffers come whole at any length: their buffer starts at 32 bytes an element and grows until
// the text fits. Only when their text cannot be had whole is a fault reported: a library fault when
// a larger read is refused, kTextTooLong when no buffer can hold the text (nor the BSTR be had).
// The text ends at its first zero and never beyond the buffer.
BSTR ReadNodeString(NodeHandle node, const FaultSink& faults);
// The same for a node whose OP_NODE_INFO answer the caller has already.
BSTR ReadNodeString(NodeHandle node, const core::NodeInfo& info, const FaultSink& faults);
// What ReadNodeString gives for a wide string node of length characters that the caller already has.
BSTR WideCharactersToBstr(const char16_t* characters, std::int32_t length, const FaultSink& faults);

}  // namespace jk
