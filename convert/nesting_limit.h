// How deep lists of lists may nest in the conversions between nodes and VARIANTs. Each level is one
// recursive call, so the depth is bounded to keep the stack safe; deeper levels are refused with
// kNestingTooDeep (code 22) and left out.
#pragma once

namespace jk {

inline constexpr int kMaxNesting = 1000;
inline constexpr char kNestingTooDeep[] = "Nesting deeper than 1000 levels";

}  // namespace jk
