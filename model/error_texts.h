// The texts of the errors the control records of its own (code 22 unless noted), beside those the
// core library explains.
#pragma once

namespace jk {

inline constexpr char kNotAVariantObject[] = "Not a variant object";
inline constexpr char kUnsupportedVariantType[] = "unsupported variant type";
inline constexpr char kUnknownBufferType[] = "Unknown type of the buffer.";
inline constexpr char kNestingTooDeep[] = "Nesting deeper than 1000 levels";
inline constexpr char kStartIndexReached[] = "Start index reached";
inline constexpr char kTextTooLong[] = "Text too long to be held";  // code 12
// The node object's keys: a String names a member, a number its position.
inline constexpr char kNotAMemberKey[] = "A key is a member's name or its position";
inline constexpr char kPositionOutOfRange[] = "No member at this position";  // code 34

}  // namespace jk
