// How deep lists of lists may nest in the conversions between nodes and VARIANTs. Each level is one
// recursive call, so the depth is bounded to keep the stack safe; beyond it kNestingTooDeep (code 22)
// is recorded, and the value is refused whole: a node read as a VARIANT gives Empty, a VARIANT put
// makes or changes no node.
#pragma once

namespace jk {

inline constexpr int kMaxNesting = 1000;
inline constexpr char kNestingTooDeep[] = "Nesting deeper than 1000 levels";

}  // namespace jk
