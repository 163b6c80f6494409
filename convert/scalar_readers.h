// Reading one node as a single automation value. Both readers ask the core library to convert
// (OP_NODE_READ with the type wanted); neither converts by itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "core/protocol.h"

namespace jk {

class CJkVariantCtrl;

// The node as an 8-byte real; 0.0 for a null handle (without calling the library) or when the read
// fails, in which case the library's error goes to control's error slot.
double ReadNodeDouble(CJkVariantCtrl& control, NodeHandle node);

inline constexpr char kTextTooLong[] = "Text too long to be held";

// The node as text, in a new BSTR that the caller owns; an empty BSTR for a null handle or when the
// node cannot be read, which records no error. The buffer is sized from the node's type, size and
// count: 32 bytes for a scalar number or time, the node's own length for text. Arrays, lists and
// byte buffers come whole at any length: their buffer starts at 32 bytes an element and grows until
// the text fits. Only when their text cannot be had whole does control's error slot change: the
// library's error when a larger read is refused, kTextTooLong (code 12) when no buffer can hold the
// text. The text ends at its first zero and never beyond the buffer.
BSTR ReadNodeString(CJkVariantCtrl& control, NodeHandle node);

}  // namespace jk
