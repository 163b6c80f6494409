// What regsvr32 leaves in the registry: every fact of the control's registration after
// "regsvr32 JKVARIANT.OCX", the registry exactly as it was after "regsvr32 /u", the same facts for the
// current user only with "/n /i:user", and nothing at all when the type library cannot be registered.
// The registry is read in its 64-bit view, where keys have their physical names: the classes of this
// build's bitness are in its own view (Wow6432Node for the 32-bit module) and nowhere else.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "shell/guids.h"

namespace jk {
namespace {

// One open registry key, closed when the owner goes.
class KeyOwner {
 public:
  KeyOwner() = default;
  KeyOwner(const KeyOwner&) = delete;
  KeyOwner& operator=(const KeyOwner&) = delete;
  ~KeyOwner() {
    if (key_) RegCloseKey(key_);
  }
  bool Open(HKEY root, const std::wstring& path) {
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key_) == ERROR_SUCCESS;
  }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Every key and value below root\path: key path (and "|value name") to the value's type and bytes.
using Snapshot = std::map<std::wstring, std::wstring>;

void Collect(HKEY key, const std::wstring& path, Snapshot& out) {
  out[path] = L"<key>";
  std::wstring name(16384, L'\0');
  std::wstring data;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD dataSize = 0;
    if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS)
      break;
    const std::wstring valueName(name.data(), nameSize);
    std::wstring bytes((dataSize + 1) / 2 + 1, L'\0');
    nameSize = static_cast<DWORD>(name.size());
    RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                  &dataSize);
    out[path + L"|" + valueName] = std::to_wstring(type) + L":" + bytes;
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    const std::wstring child(name.data(), nameSize);
    KeyOwner sub;
    if (sub.Open(key, child)) Collect(sub.Get(), path + L"\\" + child, out);
  }
}

Snapshot Take(HKEY root, const std::wstring& path) {
  Snapshot out;
  KeyOwner key;
  if (key.Open(root, path)) Collect(key.Get(), path, out);
  return out;
}

// The entries in which two snapshots differ, for the failure message.
std::wstring Difference(const Snapshot& before, const Snapshot& after) {
  std::wstring text;
  for (const auto& [k, v] : after) {
    auto it = before.find(k);
    if (it == before.end())
      text += L"  added " + k + L"\n";
    else if (it->second != v)
      text += L"  changed " + k + L"\n";
  }
  for (const auto& [k, v] : before) {
    if (!after.count(k)) text += L"  removed " + k + L"\n";
  }
  return text;
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// What changed in root\Software since before was taken; empty when nothing did.
std::string Changes(const Snapshot& before, HKEY root) {
  return Narrow(Difference(before, Take(root, L"Software")));
}

// The string value name (null: the default value) of root\key, or nothing.
std::optional<std::wstring> Value(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
  KeyOwner k;
  if (!k.Open(root, key)) return std::nullopt;
  wchar_t buffer[1024] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

bool KeyExists(HKEY root, const std::wstring& key) {
  KeyOwner k;
  return k.Open(root, key);
}

std::wstring BinDir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

std::wstring OcxPath() {
  return BinDir() + L"\\JKVARIANT.OCX";
}

// Runs "regsvr32 /s <arguments> <module>" and answers its exit code.
DWORD Regsvr32(const std::wstring& arguments) {
  std::wstring command = L"regsvr32.exe /s " + arguments + L" \"" + OcxPath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return ~0u;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = ~0u;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// A registry hive as the control's classes see it: HKLM\Software\Classes (the machine's
// HKEY_CLASSES_ROOT) or HKCU\Software\Classes (the current user's).
struct Classes {
  HKEY root;
  std::wstring Key(const std::wstring& below) const { return L"Software\\Classes\\" + below; }
  // The views' own keys (classes, interfaces): this build's bitness's, and the other's.
  std::wstring OwnKey(const std::wstring& below) const {
    return Key((k32Bit ? L"Wow6432Node\\" : L"") + below);
  }
  std::wstring OtherKey(const std::wstring& below) const {
    return Key((k32Bit ? L"" : L"Wow6432Node\\") + below);
  }
  static constexpr bool k32Bit = sizeof(void*) == 4;
};

// Every fact of the control's registration under classes.
void ExpectRegistered(const Classes& c) {
  const std::wstring clsid = GuidText(CLSID_JkVariantCtrl);
  const std::wstring libid = GuidText(LIBID_JKVARIANT_OCXLib);
  const std::wstring path = OcxPath();
  const std::wstring cls = c.OwnKey(L"CLSID\\" + clsid);
  const std::wstring progId = c.Key(L"JKVARIANTOCX.JkVariantCtrl.1");
  const std::wstring lib = c.Key(L"TypeLib\\" + libid + L"\\702.a03");

  const struct {
    std::wstring key;
    const wchar_t* name;
    std::wstring value;
  } facts[] = {
      // The type library, version 1794.2563 written in hexadecimal, from the module itself.
      {lib, nullptr, L"JkVariant ActiveX Control"},
      {lib + L"\\0\\win32", nullptr, path},
      {lib + L"\\HELPDIR", nullptr, BinDir()},
      // Its two dispatch interfaces, marshalled by the automation marshaller, in both views.
      {c.OwnKey(L"Interface\\" + GuidText(DIID__DJkVariantOCX)), nullptr, L"_DJkVariantOCX"},
      {c.OwnKey(L"Interface\\" + GuidText(DIID__DJkVariantOCX) + L"\\TypeLib"), nullptr, libid},
      {c.OwnKey(L"Interface\\" + GuidText(DIID__DJkVariantOCX) + L"\\ProxyStubClsid32"), nullptr,
       L"{00020420-0000-0000-C000-000000000046}"},
      {c.OwnKey(L"Interface\\" + GuidText(DIID__DJkVariantOCXEvents)), nullptr, L"_DJkVariantOCXEvents"},
      {c.OwnKey(L"Interface\\" + GuidText(DIID__DJkVariantOCXEvents) + L"\\TypeLib"), nullptr, libid},
      {c.OtherKey(L"Interface\\" + GuidText(DIID__DJkVariantOCX) + L"\\TypeLib"), nullptr, libid},
      {c.OtherKey(L"Interface\\" + GuidText(DIID__DJkVariantOCXEvents) + L"\\TypeLib"), nullptr, libid},
      // The control class.
      {cls, nullptr, L"JkVariant Control"},
      {cls + L"\\InprocServer32", nullptr, path},
      {cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {cls + L"\\ProgID", nullptr, L"JKVARIANTOCX.JkVariantCtrl.1"},
      {cls + L"\\MiscStatus", nullptr, L"0"},
      {cls + L"\\MiscStatus\\1", nullptr, L"132241"},
      {cls + L"\\ToolboxBitmap32", nullptr, path + L", 1"},
      {cls + L"\\TypeLib", nullptr, libid},
      {cls + L"\\Version", nullptr, L"1794.2563"},
      // Its ProgID.
      {progId, nullptr, L"JkVariant Control"},
      {progId + L"\\CLSID", nullptr, clsid},
  };
  for (const auto& f : facts) {
    EXPECT_EQ(Value(c.root, f.key, f.name), f.value) << Narrow(f.key) << " " << Narrow(f.name ? f.name : L"");
  }
  // The class of this bitness, and the property page, are in this bitness's view alone.
  EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"CLSID\\" + clsid)));
  EXPECT_EQ(Value(c.root, c.OwnKey(L"CLSID\\" + GuidText(CLSID_JkVariantPropPage) + L"\\InprocServer32")),
            path);
  EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"CLSID\\" + GuidText(CLSID_JkVariantPropPage))));
  EXPECT_TRUE(KeyExists(c.root, cls + L"\\Control"));
  EXPECT_FALSE(KeyExists(c.root, cls + L"\\Insertable"));
  EXPECT_FALSE(KeyExists(c.root, progId + L"\\Insertable"));
  // The library's flags as the platform writes them (decimal here) carry LIBFLAG_FCONTROL.
  const std::optional<std::wstring> flags = Value(c.root, lib + L"\\FLAGS");
  ASSERT_TRUE(flags);
  EXPECT_TRUE(std::wcstoul(flags->c_str(), nullptr, 10) & LIBFLAG_FCONTROL) << Narrow(*flags);
}

void ExpectNotRegistered(const Classes& c) {
  for (const GUID& cls : {CLSID_JkVariantCtrl, CLSID_JkVariantPropPage}) {
    EXPECT_FALSE(KeyExists(c.root, c.OwnKey(L"CLSID\\" + GuidText(cls))));
    EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"CLSID\\" + GuidText(cls))));
  }
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantCtrl.1")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"TypeLib\\" + GuidText(LIBID_JKVARIANT_OCXLib))));
  for (const GUID& itf : {DIID__DJkVariantOCX, DIID__DJkVariantOCXEvents}) {
    EXPECT_FALSE(KeyExists(c.root, c.OwnKey(L"Interface\\" + GuidText(itf))));
    EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"Interface\\" + GuidText(itf))));
  }
}

const Classes kMachine{HKEY_LOCAL_MACHINE};
const Classes kUser{HKEY_CURRENT_USER};

class RegistryFacts : public ::testing::Test {
 protected:
  // Each test starts with the control registered nowhere.
  void SetUp() override {
    ASSERT_EQ(Regsvr32(L"/u"), 0u);
    ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
    ExpectNotRegistered(kMachine);
    ExpectNotRegistered(kUser);
  }
};

TEST_F(RegistryFacts, Regsvr32WritesEveryFactAndRegsvr32UndoLeavesTheRegistryAsItWas) {
  const Snapshot machine = Take(HKEY_LOCAL_MACHINE, L"Software");
  const Snapshot user = Take(HKEY_CURRENT_USER, L"Software");
  ASSERT_GT(machine.size(), 100u);

  ASSERT_EQ(Regsvr32(L""), 0u);
  ExpectRegistered(kMachine);
  EXPECT_EQ(Changes(user, HKEY_CURRENT_USER), "") << "nothing for the user";
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantCtrl));
  ASSERT_EQ(Regsvr32(L""), 0u) << "registering again";

  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_EQ(Changes(machine, HKEY_LOCAL_MACHINE), "");
  EXPECT_EQ(Changes(user, HKEY_CURRENT_USER), "");
  EXPECT_EQ(Regsvr32(L"/u"), 0u) << "nothing left to remove";
}

TEST_F(RegistryFacts, PerUserRegistrationWritesTheSameFactsForTheUserAlone) {
  const Snapshot machine = Take(HKEY_LOCAL_MACHINE, L"Software");
  const Snapshot user = Take(HKEY_CURRENT_USER, L"Software");

  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  ExpectRegistered(kUser);
  EXPECT_EQ(Changes(machine, HKEY_LOCAL_MACHINE), "") << "nothing for the machine";
  ExpectNotRegistered(kMachine);

  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  EXPECT_EQ(Changes(user, HKEY_CURRENT_USER), "");
  EXPECT_EQ(Changes(machine, HKEY_LOCAL_MACHINE), "");
}

TEST_F(RegistryFacts, PerUserRegistrationLeavesAMachineRegistrationAlone) {
  ASSERT_EQ(Regsvr32(L""), 0u);
  const Snapshot machine = Take(HKEY_LOCAL_MACHINE, L"Software");
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  EXPECT_EQ(Changes(machine, HKEY_LOCAL_MACHINE), "");
  ExpectRegistered(kMachine);
  ExpectNotRegistered(kUser);
  ASSERT_EQ(Regsvr32(L"/u"), 0u);
}

using ServerFn = HRESULT(STDAPICALLTYPE*)();

// EnumResourceLanguagesW callback: keeps the first language found.
BOOL CALLBACK KeepFirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR param) {
  *reinterpret_cast<WORD*>(param) = found;
  return FALSE;
}

// A copy of the module whose type library is broken, loaded as a plain DLL.
class ModuleWithBrokenTypeLibrary {
 public:
  // The language of the module's TYPELIB 1.
  static WORD TypeLibraryLanguage() {
    WORD language = 0;
    HMODULE original = LoadLibraryExW(OcxPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!original) return language;
    EnumResourceLanguagesW(original, L"TYPELIB", MAKEINTRESOURCEW(1), KeepFirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(original);
    return language;
  }

  ModuleWithBrokenTypeLibrary() : path_(BinDir() + L"\\JKVARIANT-broken-typelib.ocx") {
    if (!CopyFileW(OcxPath().c_str(), path_.c_str(), FALSE)) return;
    const WORD language = TypeLibraryLanguage();
    HANDLE update = BeginUpdateResourceW(path_.c_str(), FALSE);
    if (!update) return;
    // Bytes that are no type library in place of the library.
    char garbage[] = "no type library";
    const bool replaced =
        UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1), language, garbage, sizeof garbage) != FALSE;
    if (!EndUpdateResourceW(update, !replaced) || !replaced) return;
    module_ = LoadLibraryW(path_.c_str());
  }
  ~ModuleWithBrokenTypeLibrary() {
    if (module_) FreeLibrary(module_);
    DeleteFileW(path_.c_str());
  }
  HMODULE Get() const { return module_; }
  const std::wstring& Path() const { return path_; }
  ServerFn Export(const char* name) const {
    return reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  std::wstring path_;
  HMODULE module_ = nullptr;
};

TEST_F(RegistryFacts, NoClassIsRegisteredWhenTheTypeLibraryCannotBe) {
  ModuleWithBrokenTypeLibrary broken;
  ASSERT_NE(broken.Get(), nullptr);
  ITypeLib* lib = nullptr;
  ASSERT_TRUE(FAILED(LoadTypeLibEx(broken.Path().c_str(), REGKIND_NONE, &lib)))
      << "the copy's library is broken";
  const Snapshot machine = Take(HKEY_LOCAL_MACHINE, L"Software");

  ServerFn registerServer = broken.Export("DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  EXPECT_EQ(registerServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(Changes(machine, HKEY_LOCAL_MACHINE), "");
  ExpectNotRegistered(kMachine);
  EXPECT_EQ(broken.Export("DllUnregisterServer")(), S_OK) << "nothing registered, nothing to remove";
}

}  // namespace
}  // namespace jk
