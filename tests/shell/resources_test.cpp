// The resources of JKVARIANT.OCX read back from the module as the platform reads them: the string
// table, the version block, the two bitmaps, the type library and the manifest.
#include <windows.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    path_ = dir.substr(0, dir.find_last_of(L'\\')) + L"\\JKVARIANT.OCX";
    module_ =
        LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    version_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, version_.data()));
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  static std::wstring String(UINT id) {
    wchar_t text[256] = {};
    const int n = LoadStringW(module_, id, text, 256);
    return std::wstring(text, n > 0 ? static_cast<size_t>(n) : 0);
  }

  // The version block's string of that name in the language block 040904b0, or nothing.
  static std::wstring VersionString(const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(version_.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value) {
      return L"<none>";
    }
    return value;
  }

  static std::wstring path_;
  static HMODULE module_;
  static std::vector<BYTE> version_;
};

std::wstring Resources::path_;
HMODULE Resources::module_ = nullptr;
std::vector<BYTE> Resources::version_;

TEST_F(Resources, StringTableHoldsTheUserTypeNamesAndThePageCaption) {
  EXPECT_EQ(String(1), L"JkVariant Control");
  EXPECT_EQ(String(2), L"JkVariant Property Page");
  EXPECT_EQ(String(200), L"General");
  EXPECT_EQ(String(3), L"") << "no other string";
}

TEST_F(Resources, VersionBlockFixedPart) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00070002u) << "7.2";
  EXPECT_EQ(fixed->dwFileVersionLS, 0x000A0003u) << "10.3";
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00070002u) << "7.2";
  EXPECT_EQ(fixed->dwProductVersionLS, 0u) << "0.0";
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched build";
}

TEST_F(Resources, VersionBlockStringsInUsEnglishUnicode) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version_.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
  ASSERT_EQ(length, sizeof(Translation)) << "one language";
  EXPECT_EQ(translations[0].language, 0x0409);
  EXPECT_EQ(translations[0].codePage, 1200);

  EXPECT_EQ(VersionString(L"FileVersion"), L"7.2.10.3");
  EXPECT_EQ(VersionString(L"FileDescription"), L"JkVariant ActiveX control");
  EXPECT_EQ(VersionString(L"ProductVersion"), L"7.2");
  for (const wchar_t* name :
       {L"CompanyName", L"ProductName", L"LegalCopyright", L"SupportedOperatingSystems"}) {
    const std::wstring value = VersionString(name);
    EXPECT_NE(value, L"<none>") << "no " << std::string(name, name + wcslen(name));
    EXPECT_FALSE(value.empty());
  }
  // regsvr32 and installers look for this entry before they call DllRegisterServer.
  EXPECT_NE(VersionString(L"OLESelfRegister"), L"<none>");
}

TEST_F(Resources, BitmapsAreThirtyTwoPixelsSquare) {
  for (UINT id : {1u, 201u}) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << "bitmap " << id;
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 32) << "bitmap " << id;
    EXPECT_EQ(info.bmHeight, 32) << "bitmap " << id;
    DeleteObject(bitmap);
  }
}

TEST_F(Resources, TypeLibraryAndAManifestWithoutDependencies) {
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
  HRSRC manifest = FindResourceW(module_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr) << "manifest 2";
  const DWORD size = SizeofResource(module_, manifest);
  HGLOBAL loaded = LoadResource(module_, manifest);
  ASSERT_NE(loaded, nullptr);
  const std::string text(static_cast<const char*>(LockResource(loaded)), size);
  EXPECT_NE(text.find("<assembly"), std::string::npos);
  EXPECT_EQ(text.find("<dependency"), std::string::npos) << "the modules use no side-by-side assembly";
  // The module's own processor architecture: this test program's, which loads it.
  const char* architecture =
      sizeof(void*) == 8 ? "processorArchitecture=\"amd64\"" : "processorArchitecture=\"x86\"";
  EXPECT_NE(text.find(architecture), std::string::npos) << text;
}

}  // namespace
