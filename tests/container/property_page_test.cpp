// The control's property page: its dialog template as the module carries it, the page activated in
// a window of the test container, and the page in the platform's property frame, opened through the
// control's properties verb (saved as property_frame.png for a reviewer).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/guids.h"
#include "tests/container/canvas.h"
#include "tests/container/control_fixture.h"

namespace jk::test {
namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// EnumChildWindows callback: collects every window into the vector at p.
BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

// The descendants of parent, in creation order within each parent.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The static texts among the descendants of parent.
std::vector<HWND> Statics(HWND parent) {
  std::vector<HWND> found;
  for (HWND w : Descendants(parent)) {
    if (CompareStringOrdinal(ClassOf(w).c_str(), -1, L"Static", -1, TRUE) == CSTR_EQUAL) found.push_back(w);
  }
  return found;
}

// A reader of a standard dialog template.
class TemplateReader {
 public:
  explicit TemplateReader(const void* at) : p_(static_cast<const WORD*>(at)) {}
  DWORD Dword() {
    const DWORD v = p_[0] | static_cast<DWORD>(p_[1]) << 16;
    p_ += 2;
    return v;
  }
  WORD Word() { return *p_++; }
  short Short() { return static_cast<short>(*p_++); }
  // A name or ordinal: the ordinal as "#n", or the text.
  std::wstring NameOrOrdinal() {
    if (*p_ == 0xFFFF) {
      const WORD ordinal = p_[1];
      p_ += 2;
      return L"#" + std::to_wstring(ordinal);
    }
    return Text();
  }
  std::wstring Text() {
    std::wstring s;
    while (*p_) s.push_back(static_cast<wchar_t>(*p_++));
    ++p_;
    return s;
  }
  void AlignDword(const void* base) {
    const auto offset = reinterpret_cast<const char*>(p_) - static_cast<const char*>(base);
    if (offset % 4) ++p_;
  }

 private:
  const WORD* p_;
};

TEST(PropertyPageTemplate, Dialog200IsTheGeneralPageWithItsTwoCentredTexts) {
  HMODULE module = LoadLibraryExW(L"JKVARIANT.OCX", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDD_JKVARIANT_PPG), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const void* base = LockResource(LoadResource(module, found));
  ASSERT_NE(base, nullptr);
  TemplateReader t(base);
  EXPECT_EQ(t.Dword(), 0x40000040u) << "WS_CHILD | DS_SETFONT";
  EXPECT_EQ(t.Dword(), 0u) << "no extended style";
  const WORD items = t.Word();
  EXPECT_EQ(t.Short(), 0);
  EXPECT_EQ(t.Short(), 0);
  EXPECT_EQ(t.Short(), 250);
  EXPECT_EQ(t.Short(), 62);
  EXPECT_EQ(t.NameOrOrdinal(), L"") << "no menu";
  EXPECT_EQ(t.NameOrOrdinal(), L"") << "default class";
  EXPECT_EQ(t.Text(), L"") << "no caption";
  EXPECT_EQ(t.Word(), 8) << "points";
  EXPECT_EQ(t.Text(), L"MS Sans Serif");
  ASSERT_EQ(items, 2);
  struct Item {
    short y;
    WORD id;
    const wchar_t* text;
  };
  for (const Item& expected : {Item{20, 0xFFFF, L"JkVariant Control"}, Item{34, 201, L""}}) {
    t.AlignDword(base);
    EXPECT_EQ(t.Dword(), 0x50020001u) << "WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER";
    EXPECT_EQ(t.Dword(), 0u);
    EXPECT_EQ(t.Short(), 10);
    EXPECT_EQ(t.Short(), expected.y);
    EXPECT_EQ(t.Short(), 229);
    EXPECT_EQ(t.Short(), 9);
    EXPECT_EQ(t.Word(), expected.id);
    EXPECT_EQ(t.NameOrOrdinal(), L"#130") << "the static class";
    EXPECT_EQ(t.NameOrOrdinal(), expected.text);
    EXPECT_EQ(t.Word(), 0) << "no creation data";
  }
  wchar_t caption[32] = {};
  EXPECT_EQ(LoadStringW(module, IDS_JKVARIANT_PPG_CAPTION, caption, 32), 7);
  EXPECT_STREQ(caption, L"General");
  FreeLibrary(module);
}

// The frame's side of a page.
class PageSite : public IPropertyPageSite {
 public:
  virtual ~PageSite() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
      *out = static_cast<IPropertyPageSite*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    statusChanges.push_back(flags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* locale) override {
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

  std::vector<DWORD> statusChanges;
};

using PropertyPage = ContainerTest;

TEST_F(PropertyPage, ActivatedInAWindowShowsTheNameAndTheVersionAndAppliesNothing) {
  ContainerWindow container(500, 200);
  ASSERT_TRUE(container.Get()) << kNoDisplay;
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_JkVariantPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             page.PutVoid()),
            S_OK);
  PageSite pageSite;
  ASSERT_EQ(page->SetPageSite(&pageSite), S_OK);
  IUnknown* objects[] = {control.Get()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  ASSERT_EQ(Query<IPersistStreamInit>(control.Get(), IID_IPersistStreamInit)->InitNew(), S_OK);

  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_STREQ(info.pszTitle, L"General");
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);

  const RECT area{0, 0, info.size.cx, info.size.cy};
  ASSERT_EQ(page->Activate(container.Get(), &area, TRUE), S_OK);
  ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  PumpMessages();
  HWND dialog = GetWindow(container.Get(), GW_CHILD);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  // The page's size is the template's 250 x 62 dialog units in the dialog's own font.
  RECT units{0, 0, 250, 62};
  ASSERT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_EQ(info.size.cx, units.right);
  EXPECT_EQ(info.size.cy, units.bottom);

  const std::vector<HWND> texts = Statics(dialog);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(TextOf(texts[0]), L"JkVariant Control");
  EXPECT_EQ(TextOf(texts[1]), L"ver. 7.2.10.3");
  EXPECT_EQ(GetDlgCtrlID(texts[1]), 201);
  for (HWND text : texts) EXPECT_TRUE(GetWindowLongW(text, GWL_STYLE) & SS_CENTER);
  RECT first, second;
  GetWindowRect(texts[0], &first);
  GetWindowRect(texts[1], &second);
  EXPECT_LT(first.bottom, second.bottom) << "two lines, the name above the version";

  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(Query<IPersistStreamInit>(control.Get(), IID_IPersistStreamInit)->IsDirty(), S_FALSE)
      << "applying changed nothing in the control";
  EXPECT_EQ(pageSite.statusChanges, std::vector<DWORD>{});

  ASSERT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
}

// What the timer found in the property frame while it was open.
struct FrameSeen {
  bool found = false;
  std::wstring title;    // of the frame
  std::wstring caption;  // of the page's tab
  std::vector<std::wstring> texts;
  bool saved = false;
  int ticks = 0;
};
FrameSeen g_frame;

// EnumThreadWindows callback: stops at the first visible dialog window and keeps it at p.
BOOL CALLBACK FindVisibleDialog(HWND w, LPARAM p) {
  if (IsWindowVisible(w) && ClassOf(w) == L"#32770") {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// The frame runs its own modal loop on this thread; a thread timer looks at it from inside that
// loop, saves a picture of it once the page shows, and closes it.
void CALLBACK LookAtFrame(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&frame));
  // A bound, so that a frame that never shows the page cannot hang the run.
  if (++g_frame.ticks > 100) {
    KillTimer(nullptr, timer);
    if (frame) PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (!frame) return;
  std::vector<std::wstring> texts;
  for (HWND s : Statics(frame)) texts.push_back(TextOf(s));
  if (texts.size() < 2 || texts.back() != L"ver. 7.2.10.3") return;
  KillTimer(nullptr, timer);
  g_frame.found = true;
  g_frame.title = TextOf(frame);
  g_frame.texts = texts;
  for (HWND w : Descendants(frame)) {
    if (ClassOf(w) != WC_TABCONTROLW) continue;
    wchar_t caption[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = 64;
    if (SendMessageW(w, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) g_frame.caption = caption;
  }
  RedrawWindow(frame, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The client area: without a window manager nobody draws the frame's caption and border.
  RECT r;
  GetClientRect(frame, &r);
  Canvas picture(r.right, r.bottom, 0xFFFFFF);
  HDC dc = GetDC(frame);
  g_frame.saved = picture.CopyFrom(dc, 0, 0) && picture.SavePng(L"property_frame.png");
  ReleaseDC(frame, dc);
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(PropertyPage, ThePropertiesVerbOpensTheFrameWithTheGeneralPage) {
  ContainerWindow container(300, 200);
  ASSERT_TRUE(container.Get()) << kNoDisplay;
  site.window = container.Get();
  site.userMode = false;
  g_frame = FrameSeen{};
  ASSERT_NE(SetTimer(nullptr, 0, 100, LookAtFrame), 0u);
  RECT position{0, 0, 32, 32};
  EXPECT_EQ(control->DoVerb(OLEIVERB_PROPERTIES, nullptr, &site, 0, container.Get(), &position), S_OK);
  ASSERT_TRUE(g_frame.found) << "the frame never showed the page";
  EXPECT_NE(g_frame.title.find(L"JkVariant Control"), std::wstring::npos)
      << "the frame is titled after the control's user type: " << testing::PrintToString(g_frame.title);
  EXPECT_EQ(g_frame.caption, L"General");
  EXPECT_EQ(g_frame.texts, (std::vector<std::wstring>{L"JkVariant Control", L"ver. 7.2.10.3"}));
  EXPECT_TRUE(g_frame.saved) << "property_frame.png";
}

}  // namespace
}  // namespace jk::test
