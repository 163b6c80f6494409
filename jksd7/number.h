// One numeric value on its way between a node and a read buffer, and the element conversions of
// OP_NODE_READ: integers and reals of every width, and times as OLE dates.
#pragma once

#include <cstdint>

#include "base/packed_time.h"
#include "jksd7/error_texts.h"
#include "jksd7/node_value.h"

namespace jksd7 {

struct Number {
  Base kind = Base::kInt;
  std::int64_t i = 0;    // kInt
  std::uint64_t u = 0;   // kUInt
  double d = 0.0;        // kReal
  jk::PackedTime t = 0;  // kTime

  static Number Int(std::int64_t v) {
    Number n;
    n.kind = Base::kInt;
    n.i = v;
    return n;
  }
  static Number UInt(std::uint64_t v) {
    Number n;
    n.kind = Base::kUInt;
    n.u = v;
    return n;
  }
  static Number Real(double v) {
    Number n;
    n.kind = Base::kReal;
    n.d = v;
    return n;
  }
  static Number Time(jk::PackedTime v) {
    Number n;
    n.kind = Base::kTime;
    n.t = v;
    return n;
  }
};

// Reads one element of `width` bytes (a width IsValidWidth accepts) as stored in a node.
Number LoadElement(Base base, std::int32_t width, const std::uint8_t* p);

// Converts `n` to an element of `base` and `width` and writes its `width` bytes at `out` (when `out`
// is not null). Reals become integers rounded half to even; values that do not fit are refused with
// a range error; times convert to and from reals as OLE dates.
const ErrorKind* StoreElement(const Number& n, Base base, std::int32_t width, std::uint8_t* out);

// Rounds to the nearest integer, ties to the even one, whatever the floating-point rounding mode.
double RoundHalfEven(double x);

}  // namespace jksd7
