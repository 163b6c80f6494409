// The module's own exports, loaded as a plain DLL: class objects, unloading, and the registry keys
// that DllRegisterServer writes and DllUnregisterServer removes. Ends with the control registered.
#include <windows.h>
#include <objbase.h>
#include <objsafe.h>
#include <olectl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>

#include "shell/guids.h"

namespace {

using Fn = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::wstring Clsid() {
  wchar_t text[40];
  StringFromGUID2(jk::CLSID_JkVariantCtrl, text, 40);
  return text;
}

std::wstring PageClsid() {
  wchar_t text[40];
  StringFromGUID2(jk::CLSID_JkVariantPropPage, text, 40);
  return text;
}

std::wstring Libid() {
  wchar_t text[40];
  StringFromGUID2(jk::LIBID_JKVARIANT_OCXLib, text, 40);
  return text;
}

bool KeyExists(const std::wstring& key) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The string value name (null: the default value) of key, or nothing when it is not there.
std::optional<std::wstring> Value(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, &type, buffer, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

class Module : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(L"JKVARIANT.OCX");
    ASSERT_NE(module_, nullptr);
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  template <typename F>
  static F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  static std::wstring ModulePath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module_, path, MAX_PATH);
    return path;
  }

  static HMODULE module_;
};

HMODULE Module::module_ = nullptr;

TEST_F(Module, ExportsTheFourEntryPointsAndDllInstall) {
  for (const char* name :
       {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer", "DllInstall"}) {
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  }
}

TEST_F(Module, ClassObjectsAndUnloading) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
  auto canUnloadNow = Export<Fn>("DllCanUnloadNow");
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  void* none = &factory;
  EXPECT_EQ(getClassObject(jk::DIID__DJkVariantOCX, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(getClassObject(jk::CLSID_JkVariantCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a client holds the class object";

  IDispatch* control = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
  IUnknown* outer = reinterpret_cast<IUnknown*>(control);
  void* aggregated = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, &aggregated), CLASS_E_NOAGGREGATION)
      << "an aggregate asks for IUnknown only";
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a control is alive";
  control->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);

  ASSERT_EQ(getClassObject(jk::CLSID_JkVariantCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "locked";
  ASSERT_EQ(getClassObject(jk::CLSID_JkVariantCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
  CoUninitialize();
}

TEST_F(Module, DllInstallTakesOnlyThePerUserCommandLine) {
  using InstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  auto install = Export<InstallFn>("DllInstall");
  ASSERT_NE(install, nullptr);
  const std::wstring clsidKey = L"CLSID\\" + Clsid();
  const bool registeredBefore = KeyExists(clsidKey);
  for (const wchar_t* line : {static_cast<const wchar_t*>(nullptr), L"", L"machine", L"users", L"user "}) {
    EXPECT_EQ(install(TRUE, line), E_INVALIDARG) << (line ? "line given" : "no line");
    EXPECT_EQ(install(FALSE, line), E_INVALIDARG);
  }
  EXPECT_EQ(KeyExists(clsidKey), registeredBefore) << "a refused call changes nothing";
  HKEY user = nullptr;
  const std::wstring userKey = L"Software\\Classes\\" + clsidKey;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, KEY_READ, &user), ERROR_SUCCESS);
  if (user) RegCloseKey(user);
  // The word is matched without regard to case, as regsvr32 users type it.
  EXPECT_EQ(install(TRUE, L"USER"), S_OK);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, KEY_READ, &user), ERROR_SUCCESS);
  RegCloseKey(user);
  EXPECT_EQ(install(FALSE, L"User"), S_OK);
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, KEY_READ, &user), ERROR_SUCCESS);
}

TEST_F(Module, RegistrationWritesTheControlClassAndUnregistrationRemovesIt) {
  auto registerServer = Export<Fn>("DllRegisterServer");
  auto unregisterServer = Export<Fn>("DllUnregisterServer");
  const std::wstring clsidKey = L"CLSID\\" + Clsid();
  const std::wstring progId = L"JKVARIANTOCX.JkVariantCtrl.1";
  const std::wstring independentProgId = L"JKVARIANTOCX.JkVariantCtrl";

  ASSERT_EQ(registerServer(), S_OK);
  EXPECT_EQ(Value(clsidKey), L"JkVariant Control");
  EXPECT_EQ(Value(clsidKey + L"\\InprocServer32"), ModulePath());
  EXPECT_EQ(Value(clsidKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(Value(clsidKey + L"\\ProgID"), progId);
  EXPECT_TRUE(KeyExists(clsidKey + L"\\Control"));
  EXPECT_FALSE(KeyExists(clsidKey + L"\\Insertable"));
  EXPECT_EQ(Value(clsidKey + L"\\MiscStatus"), L"0");
  EXPECT_EQ(Value(clsidKey + L"\\MiscStatus\\1"), L"132241");
  EXPECT_EQ(Value(clsidKey + L"\\ToolboxBitmap32"), ModulePath() + L", 1");
  EXPECT_EQ(Value(clsidKey + L"\\TypeLib"), Libid());
  EXPECT_EQ(Value(clsidKey + L"\\Version"), L"1794.2563");
  EXPECT_EQ(Value(progId), L"JkVariant Control");
  EXPECT_EQ(Value(progId + L"\\CLSID"), Clsid());
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, jk::CLSID_JkVariantCtrl));
  // The ProgID without its version names the same class, and CurVer the version it stands for.
  EXPECT_EQ(Value(clsidKey + L"\\VersionIndependentProgID"), independentProgId);
  EXPECT_EQ(Value(independentProgId), L"JkVariant Control");
  EXPECT_EQ(Value(independentProgId + L"\\CLSID"), Clsid());
  EXPECT_EQ(Value(independentProgId + L"\\CurVer"), progId);
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(independentProgId.c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, jk::CLSID_JkVariantCtrl));

  const std::wstring pageKey = L"CLSID\\" + PageClsid();
  EXPECT_EQ(Value(pageKey), L"JkVariant Property Page");
  EXPECT_EQ(Value(pageKey + L"\\InprocServer32"), ModulePath());
  EXPECT_EQ(Value(pageKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_FALSE(KeyExists(pageKey + L"\\ProgID"));
  EXPECT_FALSE(KeyExists(L"JKVARIANTOCX.JkVariantPropPage.1")) << "the page's ProgID is never written";
  EXPECT_FALSE(KeyExists(L"JKVARIANTOCX.JkVariantPropPage"));
  EXPECT_FALSE(KeyExists(pageKey + L"\\VersionIndependentProgID"));

  EXPECT_EQ(registerServer(), S_OK) << "registering twice";

  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(clsidKey));
  EXPECT_FALSE(KeyExists(progId));
  EXPECT_FALSE(KeyExists(independentProgId));
  EXPECT_FALSE(KeyExists(pageKey));
  EXPECT_NE(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
  EXPECT_NE(CLSIDFromProgID(independentProgId.c_str(), &clsid), S_OK);
  EXPECT_EQ(unregisterServer(), S_OK) << "nothing left to remove";

  // Leave the control registered for the tests that create it.
  EXPECT_EQ(registerServer(), S_OK);
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// The text and node objects' classes beside the control: each class object makes its objects
// (which keep the module loaded while they live), and registration writes its class, ProgID and
// categories.
TEST_F(Module, TheObjectClassesAreServedAndRegisteredBesideTheControl) {
  const struct {
    GUID clsid;
    GUID diid;
    const wchar_t* typeName;
    const wchar_t* progId;
  } classes[] = {
      {jk::CLSID_JkVariantText, jk::DIID__DJkVariantText, L"JkVariant Text Object",
       L"JKVARIANTOCX.JkVariantText.1"},
      {jk::CLSID_JkVariantNode, jk::DIID__DJkVariantNode, L"JkVariant Node Object",
       L"JKVARIANTOCX.JkVariantNode.1"},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(std::string(c.progId, c.progId + wcslen(c.progId)));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
    auto canUnloadNow = Export<Fn>("DllCanUnloadNow");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDispatch* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, c.diid, reinterpret_cast<void**>(&object)), S_OK);
    factory->Release();
    IUnknown* safety = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    if (safety) safety->Release();
    void* control = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IOleObject, &control), E_NOINTERFACE) << "no control";
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "an object is alive";
    object->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
    CoUninitialize();

    auto registerServer = Export<Fn>("DllRegisterServer");
    auto unregisterServer = Export<Fn>("DllUnregisterServer");
    const std::wstring key = L"CLSID\\" + GuidText(c.clsid);
    const std::wstring progId = c.progId;
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(Value(key), c.typeName);
    EXPECT_EQ(Value(key + L"\\InprocServer32"), ModulePath());
    EXPECT_EQ(Value(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(Value(key + L"\\ProgID"), progId);
    EXPECT_EQ(Value(key + L"\\TypeLib"), Libid());
    EXPECT_EQ(Value(key + L"\\Version"), L"1794.2563");
    for (const wchar_t* absent : {L"\\Control", L"\\MiscStatus", L"\\ToolboxBitmap32", L"\\Insertable"})
      EXPECT_FALSE(KeyExists(key + absent));
    for (const GUID& category : {jk::kCatidSafeForScripting, jk::kCatidSafeForInitializing})
      EXPECT_TRUE(KeyExists(key + L"\\Implemented Categories\\" + GuidText(category)));
    EXPECT_EQ(Value(progId + L"\\CLSID"), GuidText(c.clsid));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, c.clsid));

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(key));
    EXPECT_FALSE(KeyExists(progId));
    EXPECT_NE(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    EXPECT_EQ(registerServer(), S_OK);
  }
}

// regsvr32 of the system, as installers run it: registration writes the property page class, /u
// removes it. Ends with the module registered.
DWORD RunRegsvr32(const std::wstring& arguments) {
  std::wstring command = L"regsvr32.exe /s " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return GetLastError() | 0x80000000u;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST_F(Module, Regsvr32WritesThePropertyPageClassAndRemovesItWithU) {
  const std::wstring pageKey = L"CLSID\\" + PageClsid();
  const std::wstring path = L"\"" + ModulePath() + L"\"";

  ASSERT_EQ(RunRegsvr32(path), 0u);
  EXPECT_EQ(Value(pageKey), L"JkVariant Property Page");
  EXPECT_EQ(Value(pageKey + L"\\InprocServer32"), ModulePath());
  EXPECT_EQ(Value(pageKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  CLSID page;
  EXPECT_NE(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantPropPage.1", &page), S_OK);

  ASSERT_EQ(RunRegsvr32(L"/u " + path), 0u);
  EXPECT_FALSE(KeyExists(pageKey));
  EXPECT_FALSE(KeyExists(L"CLSID\\" + Clsid()));

  ASSERT_EQ(RunRegsvr32(path), 0u);
  EXPECT_TRUE(KeyExists(pageKey));
}

}  // namespace
