// A 32-bit top-down DIB section in a memory device context, filled with one colour, whose pixels the
// test reads back as 0xRRGGBB and can save as a PNG file for a reviewer to look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace jk::test {

class Canvas {
 public:
  Canvas(int width, int height, std::uint32_t fill);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t At(int x, int y) const;  // 0xRRGGBB
  // Copies the canvas's size of pixels from source, starting at (x, y) there.
  bool CopyFrom(HDC source, int x, int y);
  // Writes the pixels as an RGB PNG file, each pixel as a square of scale x scale.
  bool SavePng(const std::wstring& path, int scale = 1) const;

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

}  // namespace jk::test
