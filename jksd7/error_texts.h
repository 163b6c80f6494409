// Every error the library reports: its code and its fixed text. The README lists them.
#pragma once

#include <cstdint>

#include "base/protocol.h"

namespace jksd7 {

struct ErrorKind {
  std::int32_t code;
  const char* text;
};

namespace err {

// 22: a bad argument, handle, type, size or path syntax.
inline constexpr ErrorKind kNullRecord{jk::JK_EINVAL, "jksd7: null record"};
inline constexpr ErrorKind kUnknownOperation{jk::JK_EINVAL, "jksd7: unknown operation"};
inline constexpr ErrorKind kNullHandle{jk::JK_EINVAL, "jksd7: null node handle"};
inline constexpr ErrorKind kInvalidHandle{jk::JK_EINVAL, "jksd7: invalid or stale node handle"};
inline constexpr ErrorKind kNoCallerReference{jk::JK_EINVAL,
                                              "jksd7: no caller holds a reference to this node"};
inline constexpr ErrorKind kNullItem{jk::JK_EINVAL, "jksd7: null item handle"};
inline constexpr ErrorKind kInvalidItem{jk::JK_EINVAL, "jksd7: invalid or stale item handle"};
inline constexpr ErrorKind kUnknownType{jk::JK_EINVAL, "jksd7: unknown node type"};
inline constexpr ErrorKind kBadSize{jk::JK_EINVAL, "jksd7: bad size for the node type"};
inline constexpr ErrorKind kBadCount{jk::JK_EINVAL, "jksd7: bad count for the node type"};
inline constexpr ErrorKind kNullData{jk::JK_EINVAL, "jksd7: null data"};
inline constexpr ErrorKind kUnterminatedText{jk::JK_EINVAL,
                                             "jksd7: narrow text does not end with a zero byte"};
inline constexpr ErrorKind kNotAList{jk::JK_EINVAL, "jksd7: the node is not a list"};
inline constexpr ErrorKind kBadMode{jk::JK_EINVAL, "jksd7: bad position mode"};
inline constexpr ErrorKind kNullPath{jk::JK_EINVAL, "jksd7: null path"};
inline constexpr ErrorKind kPathSyntax{jk::JK_EINVAL, "jksd7: path syntax error"};
inline constexpr ErrorKind kCannotConvert{jk::JK_EINVAL,
                                          "jksd7: the node cannot be read as the type asked for"};
inline constexpr ErrorKind kNotANumber{jk::JK_EINVAL, "jksd7: the text is not a number"};
inline constexpr ErrorKind kBadCapacity{jk::JK_EINVAL, "jksd7: negative capacity"};
inline constexpr ErrorKind kNullBuffer{jk::JK_EINVAL, "jksd7: null buffer"};
inline constexpr ErrorKind kUnknownToken{jk::JK_EINVAL, "jksd7: no live slot has this token"};
inline constexpr ErrorKind kNoOwner{jk::JK_EINVAL, "jksd7: owner tag 0 names no owner"};
inline constexpr ErrorKind kNegativeCount{jk::JK_EINVAL, "jksd7: negative count of handles"};

// 34: an index or a value out of range.
inline constexpr ErrorKind kPositionRange{jk::JK_ERANGE, "jksd7: position out of range"};
inline constexpr ErrorKind kValueRange{jk::JK_ERANGE, "jksd7: value out of range for the type asked for"};
inline constexpr ErrorKind kNotOneElement{jk::JK_ERANGE, "jksd7: a scalar read needs exactly one element"};
inline constexpr ErrorKind kNoRoom{jk::JK_ERANGE, "jksd7: the value does not fit the buffer"};

// 12: out of memory or past a limit.
inline constexpr ErrorKind kOutOfMemory{jk::JK_ENOMEM, "jksd7: out of memory"};
inline constexpr ErrorKind kTooManyNodes{jk::JK_ENOMEM, "jksd7: too many live nodes"};
inline constexpr ErrorKind kTooManySlots{jk::JK_ENOMEM, "jksd7: too many live slots"};
inline constexpr ErrorKind kNoRandom{jk::JK_ENOMEM, "jksd7: the system's random source failed"};
inline constexpr ErrorKind kValueTooLarge{jk::JK_ENOMEM, "jksd7: the value is larger than 2147483647 bytes"};
inline constexpr ErrorKind kTooManyReferences{jk::JK_ENOMEM, "jksd7: too many references to the node"};

// 40: an insert that would make a cycle.
inline constexpr ErrorKind kCycle{jk::JK_ELOOP, "jksd7: the insert would make a node its own descendant"};

// 3: a path that names no node.
inline constexpr ErrorKind kNoSuchNode{jk::JK_ESRCH, "jksd7: the path names no node"};

}  // namespace err
}  // namespace jksd7
