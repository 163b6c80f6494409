#include "tests/container/resource_bitmap.h"

namespace jk::test {

bool LoadResourceBitmap(HMODULE module, UINT id, ResourceBitmap& out) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (!bytes || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  memcpy(&header, bytes, sizeof header);
  if (header.biBitCount != 4 && header.biBitCount != 8) return false;
  const DWORD colours = header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount;
  const int width = header.biWidth;
  const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const size_t stride = ((static_cast<size_t>(width) * header.biBitCount + 31) / 32) * 4;
  const size_t bitsAt = header.biSize + colours * sizeof(RGBQUAD);
  if (bitsAt + stride * static_cast<size_t>(height) > size) return false;
  out.width = width;
  out.height = height;
  out.bitCount = header.biBitCount;
  out.compression = header.biCompression;
  out.palette.clear();
  for (DWORD i = 0; i < colours; ++i) {
    const unsigned char* q = bytes + header.biSize + i * sizeof(RGBQUAD);
    out.palette.push_back(static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[1]) << 8 |
                          q[0]);
  }
  out.indices.assign(static_cast<size_t>(width * height), 0);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const int row = header.biHeight < 0 ? y : height - 1 - y;
    const unsigned char* line = bytes + bitsAt + stride * static_cast<size_t>(row);
    for (int x = 0; x < width; ++x) {
      int index = header.biBitCount == 8 ? line[x] : (x % 2 ? line[x / 2] & 0x0F : line[x / 2] >> 4);
      if (static_cast<DWORD>(index) >= colours) return false;
      out.indices[static_cast<size_t>(y * width + x)] = index;
    }
  }
  return true;
}

}  // namespace jk::test
