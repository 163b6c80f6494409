// What regsvr32 leaves in the registry: every fact of the registration of the control and of the
// text and node objects beside it after "regsvr32 JKVARIANT.OCX", the registry exactly as it was after
// "regsvr32 /u", the same facts for the current user only with "/n /i:user", and nothing at all when
// the type library cannot be registered.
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
#include "tests/shell/programs.h"
#include "tools/registry/registry_snapshot.h"

namespace jk {
namespace {

using registry::Changes;
using registry::GuidText;
using registry::KeyExists;
using registry::Narrow;
using registry::Snapshot;
using registry::Take;
using registry::Value;
using test::BinDir;

std::wstring OcxPath() {
  return BinDir() + L"\\JKVARIANT.OCX";
}

// Runs "regsvr32 /s <arguments>" on this build's module and answers its exit code.
DWORD Regsvr32(const std::wstring& arguments) {
  return test::Regsvr32(arguments, OcxPath());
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

// The module's automation objects beside the control: no controls, but safe for scripting.
struct ObjectClass {
  GUID clsid;
  GUID diid;
  const wchar_t* interfaceName;
  const wchar_t* typeName;
  const wchar_t* progId;  // without the version
};
const ObjectClass kObjectClasses[] = {
    {CLSID_JkVariantText, DIID__DJkVariantText, L"_DJkVariantText", L"JkVariant Text Object",
     L"JKVARIANTOCX.JkVariantText"},
    {CLSID_JkVariantNode, DIID__DJkVariantNode, L"_DJkVariantNode", L"JkVariant Node Object",
     L"JKVARIANTOCX.JkVariantNode"},
};

// Every fact of an object class's registration under classes.
void ExpectObjectRegistered(const Classes& c, const ObjectClass& o) {
  SCOPED_TRACE(Narrow(o.progId));
  const std::wstring libid = GuidText(LIBID_JKVARIANT_OCXLib);
  const std::wstring path = OcxPath();
  const std::wstring cls = c.OwnKey(L"CLSID\\" + GuidText(o.clsid));
  const std::wstring progId = std::wstring(o.progId) + L".1";
  const std::wstring iface = L"Interface\\" + GuidText(o.diid);
  const struct {
    std::wstring key;
    const wchar_t* name;
    std::wstring value;
  } facts[] = {
      // The dispatch interface, in both views, and the class.
      {c.OwnKey(iface), nullptr, o.interfaceName},
      {c.OwnKey(iface + L"\\TypeLib"), nullptr, libid},
      {c.OtherKey(iface + L"\\TypeLib"), nullptr, libid},
      {cls, nullptr, o.typeName},
      {cls + L"\\InprocServer32", nullptr, path},
      {cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {cls + L"\\ProgID", nullptr, progId},
      {cls + L"\\VersionIndependentProgID", nullptr, o.progId},
      {cls + L"\\TypeLib", nullptr, libid},
      {cls + L"\\Version", nullptr, L"1794.2563"},
      // Its ProgIDs, the one without a version naming the versioned one as its current version.
      {c.Key(progId), nullptr, o.typeName},
      {c.Key(progId + L"\\CLSID"), nullptr, GuidText(o.clsid)},
      {c.Key(o.progId), nullptr, o.typeName},
      {c.Key(std::wstring(o.progId) + L"\\CLSID"), nullptr, GuidText(o.clsid)},
      {c.Key(std::wstring(o.progId) + L"\\CurVer"), nullptr, progId},
  };
  for (const auto& f : facts) {
    EXPECT_EQ(Value(c.root, f.key, f.name), f.value) << Narrow(f.key) << " " << Narrow(f.name ? f.name : L"");
  }
  // In this bitness's view alone, no control, and in both categories of safety.
  EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"CLSID\\" + GuidText(o.clsid))));
  for (const wchar_t* absent : {L"\\Control", L"\\MiscStatus", L"\\ToolboxBitmap32", L"\\Insertable"})
    EXPECT_FALSE(KeyExists(c.root, cls + absent)) << Narrow(absent);
  for (const GUID& category : {kCatidSafeForScripting, kCatidSafeForInitializing}) {
    EXPECT_TRUE(KeyExists(c.root, cls + L"\\Implemented Categories\\" + GuidText(category)))
        << Narrow(GuidText(category));
  }
}

// Every fact of the control's registration under classes, and of the object classes beside it.
void ExpectRegistered(const Classes& c) {
  const std::wstring clsid = GuidText(CLSID_JkVariantCtrl);
  const std::wstring libid = GuidText(LIBID_JKVARIANT_OCXLib);
  const std::wstring path = OcxPath();
  const std::wstring cls = c.OwnKey(L"CLSID\\" + clsid);
  const std::wstring progId = c.Key(L"JKVARIANTOCX.JkVariantCtrl.1");
  const std::wstring independent = c.Key(L"JKVARIANTOCX.JkVariantCtrl");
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
      {cls + L"\\VersionIndependentProgID", nullptr, L"JKVARIANTOCX.JkVariantCtrl"},
      {cls + L"\\MiscStatus", nullptr, L"0"},
      {cls + L"\\MiscStatus\\1", nullptr, L"132241"},
      {cls + L"\\ToolboxBitmap32", nullptr, path + L", 1"},
      {cls + L"\\TypeLib", nullptr, libid},
      {cls + L"\\Version", nullptr, L"1794.2563"},
      // Its ProgID.
      {progId, nullptr, L"JkVariant Control"},
      {progId + L"\\CLSID", nullptr, clsid},
      // The ProgID without a version, naming the versioned one as its current version.
      {independent, nullptr, L"JkVariant Control"},
      {independent + L"\\CLSID", nullptr, clsid},
      {independent + L"\\CurVer", nullptr, L"JKVARIANTOCX.JkVariantCtrl.1"},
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
  EXPECT_FALSE(KeyExists(c.root, independent + L"\\Insertable"));
  // The page has no ProgID, so none without a version either.
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantPropPage")));
  // The library's flags as the platform writes them (decimal here) carry LIBFLAG_FCONTROL.
  const std::optional<std::wstring> flags = Value(c.root, lib + L"\\FLAGS");
  ASSERT_TRUE(flags);
  EXPECT_TRUE(std::wcstoul(flags->c_str(), nullptr, 10) & LIBFLAG_FCONTROL) << Narrow(*flags);
  for (const ObjectClass& o : kObjectClasses) ExpectObjectRegistered(c, o);
}

void ExpectNotRegistered(const Classes& c) {
  for (const GUID& cls :
       {CLSID_JkVariantCtrl, CLSID_JkVariantPropPage, CLSID_JkVariantText, CLSID_JkVariantNode}) {
    EXPECT_FALSE(KeyExists(c.root, c.OwnKey(L"CLSID\\" + GuidText(cls))));
    EXPECT_FALSE(KeyExists(c.root, c.OtherKey(L"CLSID\\" + GuidText(cls))));
  }
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantCtrl.1")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantCtrl")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantText.1")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantText")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantNode.1")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"JKVARIANTOCX.JkVariantNode")));
  EXPECT_FALSE(KeyExists(c.root, c.Key(L"TypeLib\\" + GuidText(LIBID_JKVARIANT_OCXLib))));
  for (const GUID& itf :
       {DIID__DJkVariantOCX, DIID__DJkVariantOCXEvents, DIID__DJkVariantText, DIID__DJkVariantNode}) {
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
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantCtrl));
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantText.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantText));
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantText", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantText));
  for (const wchar_t* node : {L"JKVARIANTOCX.JkVariantNode.1", L"JKVARIANTOCX.JkVariantNode"}) {
    clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(node, &clsid), S_OK) << Narrow(node);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantNode)) << Narrow(node);
  }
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
