// A node as an OLE Automation VARIANT: scalars as the matching VARTYPE, numeric and time arrays as
// one-dimensional SAFEARRAYs read straight into their storage, byte buffers as byte arrays, strings
// as BSTRs, lists (recursively) as arrays of VARIANTs.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "core/protocol.h"

namespace jk {

class CJkVariantCtrl;

// Fills *out (which the caller owns and has initialised) with the node's value; VT_EMPTY for a null
// handle or a node the library cannot describe. Returns E_OUTOFMEMORY when a SAFEARRAY or buffer
// cannot be had (what was built so far is freed and *out is VT_EMPTY), otherwise S_OK. Errors of the
// library go to control's error slot where the conversion rules say so. A list nested deeper than
// kMaxNesting levels makes the whole value refused: *out is VT_EMPTY and the nesting error is
// recorded; no part of it is handed out.
HRESULT NodeToVariant(CJkVariantCtrl& control, NodeHandle node, VARIANT* out);

}  // namespace jk
