// Every error the library reports: its code and its fixed text. docs/protocol.md lists them.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/protocol.h"

namespace jksd7 {

// The name every text begins with (each kind below is checked for it when it is compiled), and the
// subject the texts about a JSON text name after it. OP_LAST_ERROR gives a text without the name to
// a caller that asks (JK_ERROR_UNPREFIXED, JK_ERROR_UNPREFIXED_SUBJECT).
inline constexpr std::string_view kLibraryName = "jksd7: ";
inline constexpr std::string_view kJsonSubject = "JSON: ";

struct ErrorKind {
  consteval ErrorKind(std::int32_t kindCode, const char* kindText) : code(kindCode), text(kindText) {
    if (!std::string_view(kindText).starts_with(kLibraryName))
      throw "an error text begins with the library's name";
  }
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
inline constexpr ErrorKind kBadName{jk::JK_EINVAL, "jksd7: negative name length, or null name"};
inline constexpr ErrorKind kBadMarks{jk::JK_EINVAL, "jksd7: a mark the node cannot carry"};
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
inline constexpr ErrorKind kNameTooLong{jk::JK_ENOMEM, "jksd7: a name longer than 1073741823 units"};
inline constexpr ErrorKind kTooManyReferences{jk::JK_ENOMEM, "jksd7: too many references to the node"};

// 40: an insert that would make a cycle.
inline constexpr ErrorKind kCycle{jk::JK_ELOOP, "jksd7: the insert would make a node its own descendant"};

// 3: a path that names no node.
inline constexpr ErrorKind kNoSuchNode{jk::JK_ESRCH, "jksd7: the path names no node"};
inline constexpr ErrorKind kNoSuchMember{jk::JK_ESRCH, "jksd7: no member has that name"};

// JSON text (OP_NODE_TO_JSON, OP_NODE_FROM_JSON). A refused text's error names its place: the text
// here, then " at line L, column C" (both counted from 1, columns in 16-bit units).
//   22: text that is not JSON.
inline constexpr ErrorKind kJsonEmpty{jk::JK_EINVAL, "jksd7: JSON: no value"};
inline constexpr ErrorKind kJsonNotSingular{jk::JK_EINVAL, "jksd7: JSON: text after the value"};
inline constexpr ErrorKind kJsonBadValue{jk::JK_EINVAL, "jksd7: JSON: invalid value"};
inline constexpr ErrorKind kJsonMissName{jk::JK_EINVAL, "jksd7: JSON: expected a key in quotes"};
inline constexpr ErrorKind kJsonMissColon{jk::JK_EINVAL, "jksd7: JSON: expected ':'"};
inline constexpr ErrorKind kJsonMissCommaOrBrace{jk::JK_EINVAL, "jksd7: JSON: expected ',' or '}'"};
inline constexpr ErrorKind kJsonMissCommaOrBracket{jk::JK_EINVAL, "jksd7: JSON: expected ',' or ']'"};
inline constexpr ErrorKind kJsonBadHex{jk::JK_EINVAL, "jksd7: JSON: expected four hex digits after \\u"};
inline constexpr ErrorKind kJsonBadSurrogate{jk::JK_EINVAL, "jksd7: JSON: a \\u surrogate without its pair"};
inline constexpr ErrorKind kJsonBadEscape{jk::JK_EINVAL,
                                          "jksd7: JSON: invalid escape or control character in a string"};
inline constexpr ErrorKind kJsonMissQuote{jk::JK_EINVAL, "jksd7: JSON: a string without its closing quote"};
inline constexpr ErrorKind kJsonBadEncoding{jk::JK_EINVAL, "jksd7: JSON: invalid encoding in a string"};
inline constexpr ErrorKind kJsonMissFraction{jk::JK_EINVAL,
                                             "jksd7: JSON: expected a digit after the decimal point"};
inline constexpr ErrorKind kJsonMissExponent{jk::JK_EINVAL, "jksd7: JSON: expected a digit in the exponent"};
inline constexpr ErrorKind kJsonSyntax{jk::JK_EINVAL, "jksd7: JSON: syntax error"};
// Never reported: the reader's sign that an object under "#jk" is not the typed form (it is then
// the plain object it is).
inline constexpr ErrorKind kJsonMismatch{jk::JK_EINVAL,
                                         "jksd7: JSON: a value that does not match its key or type"};
inline constexpr ErrorKind kJsonNegativeIndent{jk::JK_EINVAL, "jksd7: JSON: negative indent"};
inline constexpr ErrorKind kJsonBadLength{jk::JK_EINVAL, "jksd7: JSON: negative length, or null text"};
//   34: a number out of the range of any 8-byte real.
inline constexpr ErrorKind kJsonNumberTooBig{jk::JK_ERANGE,
                                             "jksd7: JSON: a number beyond the range of reals"};
//   12: past a limit.
inline constexpr ErrorKind kJsonTooDeep{jk::JK_ENOMEM, "jksd7: JSON: nesting deeper than 1000000 levels"};
inline constexpr ErrorKind kJsonTooLong{jk::JK_ENOMEM, "jksd7: JSON: text longer than 1073741823 characters"};

}  // namespace err
}  // namespace jksd7
