// Owners of GDI resources: an object (bitmap, font, brush) deleted with DeleteObject, a memory
// device context deleted with DeleteDC, and a selection undone when the guard goes away.
#pragma once

#include <windows.h>

#include "base/unique_any.h"

namespace jk {

using BitmapOwner = UniqueAny<HandleTraits<HBITMAP, DeleteObject>>;
using FontOwner = UniqueAny<HandleTraits<HFONT, DeleteObject>>;
// A memory device context: MemoryDc dc(CreateCompatibleDC(compatible)).
using MemoryDc = UniqueAny<HandleTraits<HDC, DeleteDC>>;

// Selects object into dc and selects the previous object back on destruction.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  ~SelectGuard() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  bool Selected() const { return previous_ && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace jk
