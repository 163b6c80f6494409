/*
 * Gives tests a memory bitmap that GDI draws into and that they read back through a plain pixel
 * pointer, and writes it as a PNG without an image library. Drawing goes through the device
 * context but reads go straight to memory, so GdiFlush is called between the two. Saving gathers
 * the rows through At, wraps them in a zlib stream and frames that in checksummed chunks.
 */
#include "tests/container/canvas.h"

#include <cstdio>
#include <vector>

namespace jk::test {
namespace {

// Complementing at both ends lets an earlier result be passed as crc to continue over more data;
// with no data, crc comes back unchanged.
std::uint32_t Crc32(const unsigned char* data, size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void PutBe32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The length counts data alone, but the CRC also covers the four type bytes, hence the joined
// body. Empty data still gives 12 bytes.
void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, Crc32(body.data(), body.size()));
}

}  // namespace

Canvas::Canvas(int width, int height, std::uint32_t fill) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height stores the top row first, which the indexing by y * width_ + x relies on.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<std::uint32_t*>(bits);
  if (bitmap_) previous_ = SelectObject(dc_, bitmap_);
  for (int i = 0; bits_ && i < width * height; ++i) bits_[i] = fill;
  GdiFlush();
}

Canvas::~Canvas() {
  if (previous_) SelectObject(dc_, previous_);
  if (bitmap_) DeleteObject(bitmap_);
  if (dc_) DeleteDC(dc_);
}

std::uint32_t Canvas::At(int x, int y) const {
  GdiFlush();
  return bits_[y * width_ + x] & 0xFFFFFF;
}

bool Canvas::CopyFrom(HDC source, int x, int y) {
  const bool ok = BitBlt(dc_, 0, 0, width_, height_, source, x, y, SRCCOPY) != FALSE;
  GdiFlush();
  return ok;
}

// Uncompressed deflate blocks: PNG viewers read them like any other.
bool Canvas::SavePng(const std::wstring& path, int scale) const {
  if (!bits_ || scale < 1) return false;
  const int width = width_ * scale;
  const int height = height_ * scale;
  std::vector<unsigned char> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = At(x / scale, y / scale);
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
    }
  }
  std::vector<unsigned char> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size();) {
    // A stored block's length has 16 bits. A 160x100 canvas at scale 4 gives 400 * (1 + 640 * 3) =
    // 768400 bytes: eleven blocks of 65535 and a last one of 47515.
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n));
    z.push_back(static_cast<unsigned char>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  }
  // Adler-32 of the rows themselves, without the block headers; zlib wants it big-endian at the
  // end.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, b << 16 | a);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  PutBe32(header, static_cast<std::uint32_t>(width));
  PutBe32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so that the file is closed even after a short write, and a failed final
  // flush counts as failure.
  return fclose(f) == 0 && ok;
}

}  // namespace jk::test
