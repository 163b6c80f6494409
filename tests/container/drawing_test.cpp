// The control's appearance: its two images as the module carries them, bitmap 201 copied unscaled to
// the top-left corner of the bounds in design mode, nothing at all in user mode, and the control's
// window hidden when it is asked to draw at run time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "resources/resource_ids.h"
#include "tests/container/canvas.h"
#include "tests/container/control_fixture.h"
#include "tests/container/resource_bitmap.h"

namespace jk::test {
namespace {

constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;
// A colour that is not in the 16-colour palette, so that any pixel the control touches shows.
constexpr std::uint32_t kUntouched = 0x3A5F21;

// The standard 16-colour palette.
constexpr std::uint32_t kStandardPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

class Drawing : public ContainerTest {
 protected:
  // Draws the control's content into canvas within bounds.
  HRESULT Draw(const Canvas& canvas, const RECTL& bounds) {
    // Each call asks the control for the interface afresh, so a test can change the site's mode
    // first and then draw.
    ComPtr<IViewObject> view = Query<IViewObject>(control.Get(), IID_IViewObject);
    if (!view) return E_NOINTERFACE;
    return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), &bounds, nullptr, nullptr,
                      0);
  }

  // The module handle comes from GetModuleHandleW, which finds modules that are already loaded;
  // the control made in SetUp has loaded it by now. A failed load is reported here, but the bitmap
  // is still returned, so callers assert its size before reading pixels.
  static ResourceBitmap Image(UINT id) {
    ResourceBitmap b;
    EXPECT_TRUE(LoadResourceBitmap(ControlModule(), id, b)) << "bitmap " << id;
    return b;
  }
};

// The outermost ring of a 32 by 32 image, where coordinates run from 0 to 31.
bool OnEdge(int x, int y) {
  return x == 0 || y == 0 || x == 31 || y == 31;
}

TEST_F(Drawing, BothImagesAre32By32With4BitsOfTheStandardPaletteGreyWithBlueLettersInBothHalves) {
  for (UINT id : {IDB_JKVARIANT, IDB_JKVARIANT_DESIGN}) {
    const ResourceBitmap b = Image(id);
    ASSERT_EQ(b.width, 32) << id;
    ASSERT_EQ(b.height, 32) << id;
    EXPECT_EQ(b.bitCount, 4) << id;
    EXPECT_EQ(b.compression, static_cast<DWORD>(BI_RGB)) << id;
    ASSERT_EQ(b.palette.size(), 16u) << id;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.palette[static_cast<size_t>(i)], kStandardPalette[i]) << id;
    int blueAbove = 0, blueBelow = 0;
    // The outermost pixels are left out because the design image has a black frame there, which
    // would fail the grey-or-blue check. The next test covers the edge.
    for (int y = 1; y < 31; ++y) {
      for (int x = 1; x < 31; ++x) {
        const std::uint32_t p = b.At(x, y);
        ASSERT_TRUE(p == kGrey || p == kBlue) << id << " at " << x << "," << y;
        // Rows 1 to 15 count as the upper half and rows 16 to 30 as the lower, so lettering
        // missing from either half leaves a zero count.
        if (p == kBlue) ++(y < 16 ? blueAbove : blueBelow);
      }
    }
    EXPECT_GT(blueAbove, 0) << id << ": JK in the upper half";
    EXPECT_GT(blueBelow, 0) << id << ": VAR in the lower half";
  }
}

// Compares the images pixel by pixel: the frame replaces the grey edge of the toolbox image and
// nothing inside may differ, so a change to the lettering has to be made in both bitmaps.
TEST_F(Drawing, TheDesignImageIsTheToolboxImageInsideAOnePixelBlackFrame) {
  const ResourceBitmap toolbox = Image(IDB_JKVARIANT);
  const ResourceBitmap design = Image(IDB_JKVARIANT_DESIGN);
  ASSERT_EQ(toolbox.width, 32);
  ASSERT_EQ(design.width, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (OnEdge(x, y)) {
        EXPECT_EQ(design.At(x, y), kBlack) << x << "," << y;
        EXPECT_EQ(toolbox.At(x, y), kGrey) << x << "," << y;
      } else {
        EXPECT_EQ(design.At(x, y), toolbox.At(x, y)) << x << "," << y;
      }
    }
  }
}

struct DesignCase {
  const char* name;
  RECTL bounds;
};
// Makes googletest show the case's name in its output instead of the raw bytes of the struct.
void PrintTo(const DesignCase& c, std::ostream* os) {
  *os << c.name;
}

class DesignDrawing : public Drawing, public ::testing::WithParamInterface<DesignCase> {};

TEST_P(DesignDrawing, CopiesExactlyThe32By32PixelsOfBitmap201ToTheTopLeftOfTheBounds) {
  const RECTL bounds = GetParam().bounds;
  const ResourceBitmap image = Image(IDB_JKVARIANT_DESIGN);
  ASSERT_EQ(image.width, 32);
  site.userMode = false;
  // Larger than any image position in the cases, so stray drawing shows on the far sides too. With
  // the bounds at (100, 60) the image ends at (131, 91), leaving 28 columns to the right and 8
  // rows below.
  Canvas canvas(160, 100, kUntouched);
  ASSERT_EQ(Draw(canvas, bounds), S_OK);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      // Turns a canvas position into an image position. For bounds at (20, 30), canvas pixel (51,
      // 61) is image pixel (31, 31), while (52, 61) lies outside and must keep the fill colour.
      const int ix = x - bounds.left;
      const int iy = y - bounds.top;
      const bool inImage = ix >= 0 && iy >= 0 && ix < 32 && iy < 32;
      ASSERT_EQ(canvas.At(x, y), inImage ? image.At(ix, iy) : kUntouched) << "at " << x << "," << y;
    }
  }
  const std::wstring name(GetParam().name, GetParam().name + strlen(GetParam().name));
  // One case alone writes the file, so the other cases don't overwrite the picture.
  if (name == L"bounds_100x50_at_20_30") {
    // For a reviewer: the design-time drawing, four times enlarged.
    EXPECT_TRUE(canvas.SavePng(L"design_drawing.png", 4));
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, DesignDrawing,
                         ::testing::Values(DesignCase{"bounds_100x50_at_20_30", {20, 30, 120, 80}},
                                           DesignCase{"bounds_of_the_image_at_the_origin", {0, 0, 32, 32}},
                                           // No scaling: a smaller area still gets the whole image.
                                           DesignCase{"bounds_10x8_at_100_60", {100, 60, 110, 68}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawing must still answer S_OK: leaving the canvas alone is the expected result in user mode,
// not an error.
TEST_F(Drawing, UserModeDrawsNothing) {
  site.userMode = true;
  Canvas canvas(160, 100, kUntouched);
  ASSERT_EQ(Draw(canvas, {20, 30, 120, 80}), S_OK);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) ASSERT_EQ(canvas.At(x, y), kUntouched) << x << "," << y;
  }
}

// A windowed control: drawing at run time hides its window, drawing in design mode does not.
TEST_F(Drawing, UserModeHidesTheControlsWindowAndDesignModeKeepsItShown) {
  for (bool userMode : {false, true}) {
    SCOPED_TRACE(userMode ? "user mode" : "design mode");
    ContainerWindow container(200, 150);
    ASSERT_TRUE(container.Get()) << kNoDisplay;
    TestSite windowed;
    // Refusing windowless activation makes the control create a window of its own, without which
    // there would be nothing to hide.
    windowed.allowWindowless = false;
    windowed.window = container.Get();
    windowed.userMode = userMode;
    ComPtr<IOleObject> object = MakeControl(&windowed);
    ASSERT_TRUE(object);
    RECT position{10, 10, 42, 42};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &windowed, 0, container.Get(), &position),
              S_OK);
    HWND window = nullptr;
    ASSERT_EQ(Query<IOleInPlaceObject>(object.Get(), IID_IOleInPlaceObject)->GetWindow(&window), S_OK);
    // The window has to be visible before Draw, otherwise finding it hidden afterwards would prove
    // nothing.
    ASSERT_TRUE(IsWindowVisible(window));

    Canvas canvas(64, 64, kUntouched);
    ComPtr<IViewObject> view = Query<IViewObject>(object.Get(), IID_IViewObject);
    const RECTL bounds{0, 0, 32, 32};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, !userMode);
    // The corner pixel tells the modes apart: it is part of the design image's black frame, and
    // keeps the fill colour when nothing is drawn.
    EXPECT_EQ(canvas.At(0, 0), userMode ? kUntouched : kBlack);
    // The control is closed and detached while its site and container window, both local to this
    // pass, still exist.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
}

}  // namespace
}  // namespace jk::test
