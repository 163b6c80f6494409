// Sizes between HIMETRIC units (0.01 mm) and the pixels of a device context.
#pragma once

#include <windows.h>

namespace jk {

inline constexpr int kHimetricPerInch = 2540;

inline SIZEL HIMETRICtoDP(HDC dc, SIZEL size) {
  return {MulDiv(size.cx, GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch),
          MulDiv(size.cy, GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch)};
}

inline SIZEL DPtoHIMETRIC(HDC dc, SIZEL size) {
  return {MulDiv(size.cx, kHimetricPerInch, GetDeviceCaps(dc, LOGPIXELSX)),
          MulDiv(size.cy, kHimetricPerInch, GetDeviceCaps(dc, LOGPIXELSY))};
}

}  // namespace jk
