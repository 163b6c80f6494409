// How deep lists of lists may nest in the conversions between nodes and VARIANTs. Each level is one
// recursive call, so the depth is bounded to keep the stack safe; beyond it kNestingTooDeep (code 22)
// is recorded. A node read as a VARIANT is then refused whole (Empty); a VARIANT made a node leaves
// the levels beyond the limit out.
#pragma once

namespace jk {

inline constexpr int kMaxNesting = 1000;
inline constexpr char kNestingTooDeep[] = "Nesting deeper than 1000 levels";

}  // namespace jk
