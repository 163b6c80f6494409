#include "convert/by_reference.h"

#include <cstddef>
#include <cstring>

namespace jk {
namespace {

// Width of the value a by-reference scalar, date or text points at. Arrays point at a SAFEARRAY*.
struct PointeeRow {
  VARTYPE vt;
  std::size_t width;
};
constexpr PointeeRow kPointees[] = {
    {VT_I1, 1},
    {VT_UI1, 1},
    {VT_I2, 2},
    {VT_UI2, 2},
    {VT_BOOL, 2},
    {VT_I4, 4},
    {VT_UI4, 4},
    {VT_INT, 4},
    {VT_UINT, 4},
    {VT_ERROR, 4},
    {VT_R4, 4},
    {VT_I8, 8},
    {VT_UI8, 8},
    {VT_CY, 8},
    {VT_R8, 8},
    {VT_DATE, 8},
    {VT_BSTR, sizeof(BSTR)},
};

std::size_t PointeeWidth(VARTYPE plain) {
  if (plain & VT_ARRAY) return sizeof(SAFEARRAY*);
  for (const PointeeRow& row : kPointees)
    if (row.vt == plain) return row.width;
  return 0;
}

}  // namespace

Dereferenced::Dereferenced(const VARIANT* value) {
  VariantInit(&view_);
  if (value && V_VT(value) == (VT_BYREF | VT_VARIANT)) value = V_VARIANTREF(value);
  if (!value || !(V_VT(value) & VT_BYREF)) {
    value_ = value;
    return;
  }
  const VARTYPE plain = V_VT(value) & ~VT_BYREF;
  const std::size_t width = PointeeWidth(plain);
  if (width == 0) {
    value_ = value;  // a form no node is made of: refused by the conversion
    return;
  }
  if (!V_BYREF(value)) return;  // nothing to refer to
  V_VT(&view_) = plain;
  std::memcpy(&V_UI1(&view_), V_BYREF(value), width);
  value_ = &view_;
}

}  // namespace jk
