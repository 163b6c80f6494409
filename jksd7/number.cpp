#include "jksd7/number.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace jksd7 {
namespace {

// OLE dates that the packed word can hold: 0001-01-01 up to the end of 9999-12-31.
constexpr double kFirstDate = -693594.0;  // exclusive
constexpr double kEndDate = 2958466.0;    // exclusive

template <typename T>
T LoadAs(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void StoreAs(T v, std::uint8_t* out) {
  if (out) std::memcpy(out, &v, sizeof v);
}

void StoreInt(std::int64_t v, std::int32_t width, std::uint8_t* out) {
  switch (width) {
    case 1:
      StoreAs(static_cast<std::int8_t>(v), out);
      break;
    case 2:
      StoreAs(static_cast<std::int16_t>(v), out);
      break;
    case 4:
      StoreAs(static_cast<std::int32_t>(v), out);
      break;
    default:
      StoreAs(v, out);
      break;
  }
}

void StoreUInt(std::uint64_t v, std::int32_t width, std::uint8_t* out) {
  switch (width) {
    case 1:
      StoreAs(static_cast<std::uint8_t>(v), out);
      break;
    case 2:
      StoreAs(static_cast<std::uint16_t>(v), out);
      break;
    case 4:
      StoreAs(static_cast<std::uint32_t>(v), out);
      break;
    default:
      StoreAs(v, out);
      break;
  }
}

std::int64_t IntMax(std::int32_t width) {
  return width == 8 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (8 * width - 1)) - 1;
}
std::uint64_t UIntMax(std::int32_t width) {
  return width == 8 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << (8 * width)) - 1;
}

double AsReal(const Number& n) {
  switch (n.kind) {
    case Base::kInt:
      return static_cast<double>(n.i);
    case Base::kUInt:
      return static_cast<double>(n.u);
    case Base::kReal:
      return n.d;
    case Base::kTime:
      return jk::UnpackTime(n.t);
  }
  return 0.0;
}

const ErrorKind* StoreIntFromReal(double x, Base base, std::int32_t width, std::uint8_t* out) {
  if (!std::isfinite(x)) return &err::kValueRange;
  const double r = RoundHalfEven(x);
  // Powers of two are exact doubles: the range tests below are exact.
  if (base == Base::kInt) {
    const double limit = std::ldexp(1.0, 8 * width - 1);
    if (r < -limit || r >= limit) return &err::kValueRange;
    StoreInt(static_cast<std::int64_t>(r), width, out);
  } else {
    if (r < 0.0 || r >= std::ldexp(1.0, 8 * width)) return &err::kValueRange;
    StoreUInt(static_cast<std::uint64_t>(r), width, out);
  }
  return nullptr;
}

}  // namespace

double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;  // exact: x and f are within one of each other
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) return f + 1.0;
  return f;
}

Number LoadElement(Base base, std::int32_t width, const std::uint8_t* p) {
  switch (base) {
    case Base::kInt:
      switch (width) {
        case 1:
          return Number::Int(LoadAs<std::int8_t>(p));
        case 2:
          return Number::Int(LoadAs<std::int16_t>(p));
        case 4:
          return Number::Int(LoadAs<std::int32_t>(p));
        default:
          return Number::Int(LoadAs<std::int64_t>(p));
      }
    case Base::kUInt:
      switch (width) {
        case 1:
          return Number::UInt(LoadAs<std::uint8_t>(p));
        case 2:
          return Number::UInt(LoadAs<std::uint16_t>(p));
        case 4:
          return Number::UInt(LoadAs<std::uint32_t>(p));
        default:
          return Number::UInt(LoadAs<std::uint64_t>(p));
      }
    case Base::kReal:
      return Number::Real(width == 4 ? static_cast<double>(LoadAs<float>(p)) : LoadAs<double>(p));
    case Base::kTime:
      return Number::Time(LoadAs<jk::PackedTime>(p));
  }
  return Number{};
}

const ErrorKind* StoreElement(const Number& n, Base base, std::int32_t width, std::uint8_t* out) {
  switch (base) {
    case Base::kInt:
      if (n.kind == Base::kInt) {
        if (n.i < -IntMax(width) - 1 || n.i > IntMax(width)) return &err::kValueRange;
        StoreInt(n.i, width, out);
        return nullptr;
      }
      if (n.kind == Base::kUInt) {
        if (n.u > static_cast<std::uint64_t>(IntMax(width))) return &err::kValueRange;
        StoreInt(static_cast<std::int64_t>(n.u), width, out);
        return nullptr;
      }
      return StoreIntFromReal(AsReal(n), base, width, out);
    case Base::kUInt:
      if (n.kind == Base::kInt) {
        if (n.i < 0 || static_cast<std::uint64_t>(n.i) > UIntMax(width)) return &err::kValueRange;
        StoreUInt(static_cast<std::uint64_t>(n.i), width, out);
        return nullptr;
      }
      if (n.kind == Base::kUInt) {
        if (n.u > UIntMax(width)) return &err::kValueRange;
        StoreUInt(n.u, width, out);
        return nullptr;
      }
      return StoreIntFromReal(AsReal(n), base, width, out);
    case Base::kReal: {
      const double x = AsReal(n);
      if (width == 4) {
        // Finite reals beyond the 4-byte range are refused; infinities and NaN carry over.
        if (std::isfinite(x) && std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) {
          return &err::kValueRange;
        }
        StoreAs(static_cast<float>(x), out);
      } else {
        StoreAs(x, out);
      }
      return nullptr;
    }
    case Base::kTime: {
      if (n.kind == Base::kTime) {
        StoreAs(n.t, out);
        return nullptr;
      }
      const double x = AsReal(n);
      if (!(x > kFirstDate && x < kEndDate)) return &err::kValueRange;  // NaN fails too
      StoreAs(jk::PackTime(x), out);
      return nullptr;
    }
  }
  return &err::kCannotConvert;
}

}  // namespace jksd7
