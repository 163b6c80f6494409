#include "framework/registry.h"

#include <objbase.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/bstr_owner.h"
#include "framework/com_ptr.h"
#include "base/module_path.h"
#include "framework/type_attr_owner.h"

namespace jk {
namespace {

std::wstring Widen(const char* ascii) {
  std::wstring out;
  for (; ascii && *ascii; ++ascii) out.push_back(static_cast<unsigned char>(*ascii));
  return out;
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring LoadText(HINSTANCE instance, UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW hands out a pointer to the resource itself.
  const int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

// Set while a PerUserClasses scope is open: the user's Software\Classes, opened in the 64-bit view.
bool perUser = false;
HKEY userClasses = nullptr;

// Both bitnesses keep their classes side by side: the 64-bit view of the registry holds the 64-bit
// modules' classes, the 32-bit view (Wow6432Node) the 32-bit ones'; ProgIDs and type libraries are
// shared by both views, and the platform writes the interfaces of a type library into both.
bool OtherViewExists() {
  if constexpr (sizeof(void*) == 8) {
    return true;
  } else {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  }
}

// The machine's classes are reached through HKEY_CLASSES_ROOT in the module's own view, where the
// platform places a class in its bitness's view. The user's classes are reached in the 64-bit view,
// where keys are named by their physical place: the platform redirects a 32-bit process's user
// classes into Software\Classes\Wow6432Node itself on Windows, not at all on Wine, and in this view
// both place them alike.
REGSAM View() {
  return perUser ? KEY_WOW64_64KEY : 0;
}

// The root of the classes being written. The user's are reached through the scope's own key: a
// predefined key opened in an explicit view ignores its override.
HKEY Classes() {
  return perUser ? userClasses : HKEY_CLASSES_ROOT;
}

// The physical folder of a bitness's classes below the user's Software\Classes.
const wchar_t* UserViewFolder(bool thirtyTwoBit) {
  return thirtyTwoBit && OtherViewExists() ? L"Wow6432Node\\" : L"";
}

// The key of class clsid in this module's own view, below the classes' root.
std::wstring ClassKey(const std::wstring& clsidText) {
  const std::wstring key = L"CLSID\\" + clsidText;
  return perUser ? UserViewFolder(sizeof(void*) == 4) + key : key;
}

// Creates key (below the classes' root) and sets its value name (null: the default value).
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  KeyOwner k;
  if (RegCreateKeyExW(Classes(), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | View(),
                      nullptr, k.Put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(k.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool CreateKey(const std::wstring& key) {
  KeyOwner k;
  return RegCreateKeyExW(Classes(), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | View(),
                         nullptr, k.Put(), nullptr) == ERROR_SUCCESS;
}

// The string value name (null: the default value) of root\key opened with view; nothing when there
// is none.
std::optional<std::wstring> ReadValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
  KeyOwner k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, k.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(MAX_PATH, L'\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  LONG rc = RegQueryValueExW(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  if (rc == ERROR_MORE_DATA) {
    value.resize(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  }
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

// Removes parent\name with everything below it, every key opened in view.
bool DeleteBelow(HKEY parent, const std::wstring& name, REGSAM view) {
  bool ok = true;
  {
    KeyOwner k;
    const LONG rc =
        RegOpenKeyExW(parent, name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view, k.Put());
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return false;
    std::vector<std::wstring> children;
    wchar_t child[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = 256;
      if (RegEnumKeyExW(k.Get(), i, child, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(child, size);
    }
    for (const std::wstring& c : children) ok = DeleteBelow(k.Get(), c, view) && ok;
  }
  const LONG deleted = RegDeleteKeyExW(parent, name.c_str(), view, 0);
  return ok && (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND);
}

// Removes key with everything below it. In the user's classes the keys above it that are left empty
// go too (a user's first registration makes them, such as Wow6432Node\CLSID), so that removing every
// registration leaves the user's classes as they were.
bool DeleteTree(const std::wstring& key) {
  if (!DeleteBelow(Classes(), key, View())) return false;
  if (!perUser) return true;
  for (std::wstring parent = key; parent.find(L'\\') != std::wstring::npos;) {
    parent.resize(parent.find_last_of(L'\\'));
    KeyOwner k;
    if (RegOpenKeyExW(Classes(), parent.c_str(), 0, KEY_QUERY_VALUE | View(), k.Put()) != ERROR_SUCCESS)
      break;
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool empty = RegQueryInfoKeyW(k.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                        &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    k.Reset();
    if (!empty || RegDeleteKeyExW(Classes(), parent.c_str(), View(), 0) != ERROR_SUCCESS) break;
  }
  return true;
}

// The automation marshaller, which serves every dispatch interface.
constexpr CLSID kPSDispatch = {0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::wstring VersionKey(REFGUID tlid, WORD verMajor, WORD verMinor) {
  wchar_t version[16];
  wsprintfW(version, L"%x.%x", verMajor, verMinor);
  return L"TypeLib\\" + GuidText(tlid) + L"\\" + version;
}

std::wstring Hex(unsigned value) {
  wchar_t text[16];
  wsprintfW(text, L"%x", value);
  return text;
}

// The dispatch interfaces that lib describes (the ones the platform marshals through IDispatch).
std::vector<std::pair<GUID, std::wstring>> DispatchInterfaces(ITypeLib* lib) {
  std::vector<std::pair<GUID, std::wstring>> out;
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind;
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
    ComPtr<ITypeInfo> info;
    TypeAttrOwner attr;
    if (FAILED(lib->GetTypeInfo(i, info.Put())) || FAILED(GetTypeAttr(info.Get(), attr))) continue;
    const GUID guid = attr.Get().second->guid;
    BstrOwner name;
    lib->GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr);
    out.emplace_back(guid, name.Get() ? name.Get() : L"");
  }
  return out;
}

// The user's keys of interface iid: in both views, as the platform writes a type library's interfaces
// for the machine.
std::vector<std::wstring> InterfaceKeys(REFGUID iid) {
  const std::wstring key = L"Interface\\" + GuidText(iid);
  std::vector<std::wstring> keys{key};
  if (OtherViewExists()) keys.push_back(UserViewFolder(true) + key);
  return keys;
}

// The current user's registration of lib from path, with the keys the platform writes for the
// machine. The platform's own registration cannot be used here: for a library of another word size
// it also writes the interfaces into the machine's 32-bit view, which no redirection reaches.
bool RegisterTypeLibForUser(ITypeLib* lib, const TLIBATTR& attr, const std::wstring& path,
                            const std::wstring& helpDir) {
  const std::wstring key = VersionKey(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum);
  BstrOwner doc;
  lib->GetDocumentation(-1, nullptr, doc.Put(), nullptr, nullptr);
  const wchar_t* platform = attr.syskind == SYS_WIN64 ? L"win64" : L"win32";
  const std::wstring version = Hex(attr.wMajorVerNum) + L"." + Hex(attr.wMinorVerNum);
  bool ok = SetValue(key, nullptr, doc.Get() ? doc.Get() : L"");
  ok = ok && SetValue(key + L"\\" + Hex(attr.lcid) + L"\\" + platform, nullptr, path);
  ok = ok && SetValue(key + L"\\FLAGS", nullptr, std::to_wstring(attr.wLibFlags));
  ok = ok && SetValue(key + L"\\HELPDIR", nullptr, helpDir);
  for (const auto& [iid, name] : DispatchInterfaces(lib)) {
    for (const std::wstring& itf : InterfaceKeys(iid)) {
      ok = ok && SetValue(itf, nullptr, name);
      ok = ok && SetValue(itf + L"\\ProxyStubClsid", nullptr, GuidText(kPSDispatch));
      ok = ok && SetValue(itf + L"\\ProxyStubClsid32", nullptr, GuidText(kPSDispatch));
      ok = ok && SetValue(itf + L"\\TypeLib", nullptr, GuidText(attr.guid));
      ok = ok && SetValue(itf + L"\\TypeLib", L"Version", version);
    }
  }
  return ok;
}

// Removes the current user's registration of version verMajor.verMinor of tlid: the interfaces of
// the registered file, the version, and the library's key once no version is left.
bool UnregisterTypeLibForUser(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  const std::wstring key = VersionKey(tlid, verMajor, verMinor);
  bool ok = true;
  for (const wchar_t* platform : {L"win32", L"win64"}) {
    const std::wstring fileKey = key + L"\\" + Hex(lcid) + L"\\" + platform;
    const std::optional<std::wstring> file = ReadValue(Classes(), fileKey, nullptr, View());
    if (!file) continue;
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(file->c_str(), REGKIND_NONE, lib.Put()))) continue;
    for (const auto& [iid, name] : DispatchInterfaces(lib.Get())) {
      for (const std::wstring& itf : InterfaceKeys(iid)) ok = DeleteTree(itf) && ok;
    }
  }
  // The library's own key goes with its last version, as DeleteTree leaves no empty key above.
  ok = DeleteTree(key) && ok;
  return ok;
}

// The keys of a class that every class of the module has: below key its user type name and
// InprocServer32 (with ThreadingModel "Apartment" for afxRegApartmentThreading), the class's own keys
// that extra writes, then TypeLib and Version; and its ProgIDs (RegisterProgIds).
template <typename Extra>
bool WriteClassKeys(const std::wstring& path, REFCLSID clsid, const std::wstring& typeName,
                    const char* progId, int regFlags, REFGUID tlid, WORD verMajor, WORD verMinor,
                    Extra extra) {
  const std::wstring key = ClassKey(GuidText(clsid));
  bool ok = SetValue(key, nullptr, typeName);
  ok = ok && SetValue(key + L"\\InprocServer32", nullptr, path);
  if (regFlags & afxRegApartmentThreading) {
    ok = ok && SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  }
  if (regFlags & afxRegInsertable) ok = ok && CreateKey(key + L"\\Insertable");
  ok = ok && extra(key);
  ok = ok && SetValue(key + L"\\TypeLib", nullptr, GuidText(tlid));
  ok = ok &&
       SetValue(key + L"\\Version", nullptr, std::to_wstring(verMajor) + L"." + std::to_wstring(verMinor));
  ok = ok && RegisterProgIds(clsid, progId, typeName, regFlags);
  return ok;
}

}  // namespace

std::wstring VersionIndependentProgId(const char* progId) {
  const std::wstring prog = Widen(progId);
  const size_t dot = prog.find_last_of(L'.');
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == prog.size()) return {};
  for (size_t i = dot + 1; i < prog.size(); ++i) {
    if (prog[i] < L'0' || prog[i] > L'9') return {};
  }
  return prog.substr(0, dot);
}

BOOL RegisterProgIds(REFCLSID clsid, const char* progId, const std::wstring& typeName, int regFlags) {
  const std::wstring prog = Widen(progId);
  if (prog.empty()) return TRUE;
  const std::wstring clsidText = GuidText(clsid);
  const std::wstring key = ClassKey(clsidText);
  const std::wstring independent = VersionIndependentProgId(progId);
  bool ok = SetValue(key + L"\\ProgID", nullptr, prog);
  if (!independent.empty()) ok = ok && SetValue(key + L"\\VersionIndependentProgID", nullptr, independent);
  // Clients that name no version (CreateObject("JKVARIANTOCX.JkVariantCtrl")) find the class through
  // the independent key's own CLSID; CurVer tells them which version that is.
  for (const std::wstring& name : {prog, independent}) {
    if (name.empty()) continue;
    ok = ok && SetValue(name, nullptr, typeName);
    ok = ok && SetValue(name + L"\\CLSID", nullptr, clsidText);
    if (regFlags & afxRegInsertable) ok = ok && CreateKey(name + L"\\Insertable");
  }
  if (!independent.empty()) ok = ok && SetValue(independent + L"\\CurVer", nullptr, prog);
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterControlClass(HINSTANCE instance, REFCLSID clsid, const char* progId, UINT idTypeName,
                                UINT idBitmap, int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor,
                                WORD verMinor) {
  const std::wstring path = ModulePath(instance);
  if (path.empty()) return FALSE;
  const bool ok = WriteClassKeys(
      path, clsid, LoadText(instance, idTypeName), progId, regFlags, tlid, verMajor, verMinor,
      [&](const std::wstring& key) {
        return CreateKey(key + L"\\Control") && SetValue(key + L"\\MiscStatus", nullptr, L"0") &&
               SetValue(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(miscStatus)) &&
               SetValue(key + L"\\ToolboxBitmap32", nullptr, path + L", " + std::to_wstring(idBitmap));
      });
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterAutomationClass(HINSTANCE instance, REFCLSID clsid, const char* progId,
                                   const wchar_t* typeName, int regFlags, std::span<const GUID> categories,
                                   REFGUID tlid, WORD verMajor, WORD verMinor) {
  const std::wstring path = ModulePath(instance);
  if (path.empty()) return FALSE;
  const bool ok = WriteClassKeys(
      path, clsid, typeName, progId, regFlags, tlid, verMajor, verMinor, [&](const std::wstring& key) {
        bool written = true;
        for (const GUID& category : categories) {
          written = written && CreateKey(key + L"\\Implemented Categories\\" + GuidText(category));
        }
        return written;
      });
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterPropertyPageClass(HINSTANCE instance, REFCLSID clsid, UINT idTypeName) {
  const std::wstring path = ModulePath(instance);
  if (path.empty()) return FALSE;
  const std::wstring key = ClassKey(GuidText(clsid));
  bool ok = SetValue(key, nullptr, LoadText(instance, idTypeName));
  ok = ok && SetValue(key + L"\\InprocServer32", nullptr, path);
  ok = ok && SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  return ok ? TRUE : FALSE;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progId) {
  bool ok = DeleteTree(ClassKey(GuidText(clsid)));
  // The ProgIDs, shared by both views, stay while the class of the other bitness names them.
  if (progId && *progId && OtherViewServer(clsid).empty()) {
    ok = DeleteTree(Widen(progId)) && ok;
    const std::wstring independent = VersionIndependentProgId(progId);
    if (!independent.empty()) ok = DeleteTree(independent) && ok;
  }
  return ok ? TRUE : FALSE;
}

std::wstring OtherViewServer(REFCLSID clsid) {
  if (!OtherViewExists()) return {};
  const bool other32 = sizeof(void*) == 8;
  const std::wstring server = L"CLSID\\" + GuidText(clsid) + L"\\InprocServer32";
  const std::optional<std::wstring> path =
      perUser ? ReadValue(HKEY_CURRENT_USER,
                          std::wstring(L"Software\\Classes\\") + UserViewFolder(other32) + server, nullptr,
                          KEY_WOW64_64KEY)
              : ReadValue(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + server, nullptr,
                          other32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
  return path.value_or(std::wstring());
}

BOOL HandOverTypeLib(HINSTANCE instance, REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid,
                     const std::wstring& server) {
  const std::wstring own = ModulePath(instance);
  if (own.empty() || server.empty()) return FALSE;
  const std::wstring key = VersionKey(tlid, verMajor, verMinor);
  const auto folder = [](const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); };
  const auto same = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
  };
  bool ok = true;
  for (const wchar_t* platform : {L"win32", L"win64"}) {
    const std::wstring fileKey = key + L"\\" + Hex(lcid) + L"\\" + platform;
    const std::optional<std::wstring> file = ReadValue(Classes(), fileKey, nullptr, View());
    if (file && same(*file, own)) ok = SetValue(fileKey, nullptr, server) && ok;
  }
  const std::optional<std::wstring> help = ReadValue(Classes(), key + L"\\HELPDIR", nullptr, View());
  if (help && same(*help, folder(own))) ok = SetValue(key + L"\\HELPDIR", nullptr, folder(server)) && ok;
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID tlid, const wchar_t* fileName,
                           const wchar_t* helpDir) {
  const std::wstring path = fileName ? std::wstring(fileName) : ModulePath(instance);
  if (path.empty()) return FALSE;
  ComPtr<ITypeLib> lib;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Put()))) return FALSE;
  LibAttrOwner attr;
  if (FAILED(GetLibAttr(lib.Get(), attr)) || !IsEqualGUID(attr.Get().second->guid, tlid)) return FALSE;
  std::wstring file = path;
  std::wstring dir = helpDir ? std::wstring(helpDir) : std::wstring();
  if (perUser) {
    if (!helpDir) dir = path.substr(0, path.find_last_of(L'\\'));
    return RegisterTypeLibForUser(lib.Get(), *attr.Get().second, file, dir) ? TRUE : FALSE;
  }
  return SUCCEEDED(RegisterTypeLib(lib.Get(), file.data(), helpDir ? dir.data() : nullptr)) ? TRUE : FALSE;
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  const std::wstring key = VersionKey(tlid, verMajor, verMinor);
  KeyOwner k;
  if (RegOpenKeyExW(Classes(), key.c_str(), 0, KEY_READ | View(), k.Put()) != ERROR_SUCCESS) return TRUE;
  k.Reset();
  if (perUser) return UnregisterTypeLibForUser(tlid, verMajor, verMinor, lcid) ? TRUE : FALSE;
  // The library is registered for the platform it describes; try each in turn.
  for (SYSKIND kind : {SYS_WIN32, SYS_WIN64}) {
    if (SUCCEEDED(UnRegisterTypeLib(tlid, verMajor, verMinor, lcid, kind))) return TRUE;
  }
  return FALSE;
}

PerUserClasses::~PerUserClasses() {
  if (overridden_) {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    perUser = false;
    userClasses = nullptr;
  }
}

BOOL PerUserClasses::Open() {
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, classes_.Put(), nullptr) != ERROR_SUCCESS) {
    classes_.Reset();
    return FALSE;
  }
  overridden_ = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.Get()) == ERROR_SUCCESS;
  perUser = overridden_;
  userClasses = overridden_ ? classes_.Get() : nullptr;
  return overridden_ ? TRUE : FALSE;
}

}  // namespace jk
