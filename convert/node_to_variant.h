// A node as an OLE Automation VARIANT: scalars as the matching VARTYPE, numeric and time arrays as
// one-dimensional SAFEARRAYs read straight into their storage, byte buffers as byte arrays, strings
// as BSTRs, lists (recursively) as arrays of VARIANTs.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "convert/convert_fault.h"
#include "base/protocol.h"
#include "core/core_client.h"

namespace jk {

// Fills *out (which the caller owns and has initialised) with the node's value; VT_EMPTY for a null
// handle or a node the library cannot describe. Returns E_OUTOFMEMORY when a SAFEARRAY or buffer
// cannot be had (what was built so far is freed and *out is VT_EMPTY), otherwise S_OK. Errors of the
// library are reported where the conversion rules say so. A list nested deeper than kMaxNesting
// levels makes the whole value refused: *out is VT_EMPTY and kNestingTooDeep is reported; no part
// of it is handed out.
HRESULT NodeToVariant(NodeHandle node, VARIANT* out, const FaultSink& faults);
// The same for a node whose info the caller has just read (one call of the library fewer), or whose
// facts it has (the value they hold is not read again; `node` may be 0 when they hold all of it).
HRESULT NodeToVariant(NodeHandle node, const core::NodeInfo& info, VARIANT* out, const FaultSink& faults);
HRESULT NodeToVariant(NodeHandle node, const ItemFacts& facts, VARIANT* out, const FaultSink& faults);

}  // namespace jk
