// How deep lists of lists may nest in the conversions between nodes and VARIANTs. Each level is one
// recursive call, so the depth is bounded to keep the stack safe; beyond it the value is refused
// whole (ConvertFault::kNestingTooDeep): a node read as a VARIANT gives Empty, a VARIANT put makes
// or changes no node.
#pragma once

namespace jk {

inline constexpr int kMaxNesting = 1000;

}  // namespace jk
