// A bitmap resource of a module read straight from its bytes (BITMAPINFOHEADER, palette, bottom-up
// rows), without GDI, so that what the control draws can be compared with what the module carries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace jk::test {

struct ResourceBitmap {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  DWORD compression = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<int> indices;            // palette index of each pixel, top row first

  std::uint32_t At(int x, int y) const { return palette[static_cast<size_t>(indices[y * width + x])]; }
};

// Bitmap id of module; false when it is missing or not a palette bitmap of 4 or 8 bits per pixel.
bool LoadResourceBitmap(HMODULE module, UINT id, ResourceBitmap& out);

}  // namespace jk::test
