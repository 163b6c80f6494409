// Numbers and times read from text: what OP_NODE_READ makes of a text node asked for as a number.
#pragma once

#include <string_view>

#include "base/packed_time.h"
#include "jksd7/error_texts.h"
#include "jksd7/number.h"

namespace jksd7 {

// A decimal number in integer syntax ([+-]digits) or real syntax ([+-]digits[.digits][e[+-]digits],
// or with no digits before the point), with optional white space around it. Integers that fit 64
// bits stay exact (signed, or unsigned above the signed range); others are reals. Refused: anything
// else (not a number), and reals beyond the 8-byte range (out of range). Reals too small for it are 0.
const ErrorKind* ParseNumber(std::string_view text, Number* out);
// The nearest real to a number's text already known to be of JSON's form, converted as ParseNumber
// converts it, without reading its form again; false when it is past the largest real.
bool RealOfJsonNumber(std::string_view text, double* out);

// A time in its text form, with optional white space around it: "YYYY-MM-DD", "hh:mm:ss[.f]" or
// "YYYY-MM-DD hh:mm:ss[.f]", where .f has 1 to 6 digits of the second, and the year is 100 to 9999
// (earlier years have no date in a packed time). False when the text is not such a time.
bool ParseTimeText(std::string_view text, jk::PackedTime* out);

}  // namespace jksd7
