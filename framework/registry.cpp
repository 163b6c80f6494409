#include "framework/registry.h"

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/bstr_owner.h"
#include "framework/com_ptr.h"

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

std::wstring ModulePath(HINSTANCE instance) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring LoadText(HINSTANCE instance, UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW hands out a pointer to the resource itself.
  const int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

// Creates key (below HKEY_CLASSES_ROOT) and sets its value name (null: the default value).
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &k, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

bool CreateKey(const std::wstring& key) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &k, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(k);
  return true;
}

bool DeleteTree(const std::wstring& key) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return false;
  // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
  const LONG rc2 = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  return rc2 == ERROR_SUCCESS || rc2 == ERROR_FILE_NOT_FOUND;
}

// The automation marshaller, which serves every dispatch interface.
constexpr CLSID kPSDispatch = {0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Set while a PerUserClasses scope is open.
bool perUser = false;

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
    TYPEATTR* attr = nullptr;
    if (FAILED(lib->GetTypeInfo(i, info.Put())) || FAILED(info->GetTypeAttr(&attr))) continue;
    const GUID guid = attr->guid;
    info->ReleaseTypeAttr(attr);
    BstrOwner name;
    lib->GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr);
    out.emplace_back(guid, name.Get() ? name.Get() : L"");
  }
  return out;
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
    const std::wstring itf = L"Interface\\" + GuidText(iid);
    ok = ok && SetValue(itf, nullptr, name);
    ok = ok && SetValue(itf + L"\\ProxyStubClsid", nullptr, GuidText(kPSDispatch));
    ok = ok && SetValue(itf + L"\\ProxyStubClsid32", nullptr, GuidText(kPSDispatch));
    ok = ok && SetValue(itf + L"\\TypeLib", nullptr, GuidText(attr.guid));
    ok = ok && SetValue(itf + L"\\TypeLib", L"Version", version);
  }
  return ok;
}

// Removes the current user's registration of version verMajor.verMinor of tlid: the interfaces of
// the registered file, the version, and the library's key once no version is left.
bool UnregisterTypeLibForUser(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  const std::wstring key = VersionKey(tlid, verMajor, verMinor);
  bool ok = true;
  for (const wchar_t* platform : {L"win32", L"win64"}) {
    wchar_t file[MAX_PATH * 2];
    LONG size = sizeof file;
    const std::wstring fileKey = key + L"\\" + Hex(lcid) + L"\\" + platform;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, fileKey.c_str(), file, &size) != ERROR_SUCCESS) continue;
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(file, REGKIND_NONE, lib.Put()))) continue;
    for (const auto& [iid, name] : DispatchInterfaces(lib.Get())) {
      ok = DeleteTree(L"Interface\\" + GuidText(iid)) && ok;
    }
  }
  ok = DeleteTree(key) && ok;
  // The library's own key goes with its last version.
  const std::wstring libKey = L"TypeLib\\" + GuidText(tlid);
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    const bool empty = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0;
    RegCloseKey(k);
    if (empty) ok = DeleteTree(libKey) && ok;
  }
  return ok;
}

}  // namespace

BOOL AfxOleRegisterControlClass(HINSTANCE instance, REFCLSID clsid, const char* progId, UINT idTypeName,
                                UINT idBitmap, int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor,
                                WORD verMinor) {
  const std::wstring path = ModulePath(instance);
  if (path.empty()) return FALSE;
  const std::wstring typeName = LoadText(instance, idTypeName);
  const std::wstring clsidText = GuidText(clsid);
  const std::wstring key = L"CLSID\\" + clsidText;
  const std::wstring prog = Widen(progId);

  bool ok = SetValue(key, nullptr, typeName);
  ok = ok && SetValue(key + L"\\InprocServer32", nullptr, path);
  if (regFlags & afxRegApartmentThreading) {
    ok = ok && SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  }
  if (!prog.empty()) ok = ok && SetValue(key + L"\\ProgID", nullptr, prog);
  if (regFlags & afxRegInsertable) ok = ok && CreateKey(key + L"\\Insertable");
  ok = ok && CreateKey(key + L"\\Control");
  ok = ok && SetValue(key + L"\\MiscStatus", nullptr, L"0");
  ok = ok && SetValue(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(miscStatus));
  ok = ok && SetValue(key + L"\\ToolboxBitmap32", nullptr, path + L", " + std::to_wstring(idBitmap));
  ok = ok && SetValue(key + L"\\TypeLib", nullptr, GuidText(tlid));
  ok = ok &&
       SetValue(key + L"\\Version", nullptr, std::to_wstring(verMajor) + L"." + std::to_wstring(verMinor));
  if (!prog.empty()) {
    ok = ok && SetValue(prog, nullptr, typeName);
    ok = ok && SetValue(prog + L"\\CLSID", nullptr, clsidText);
    if (regFlags & afxRegInsertable) ok = ok && CreateKey(prog + L"\\Insertable");
  }
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterPropertyPageClass(HINSTANCE instance, REFCLSID clsid, UINT idTypeName) {
  const std::wstring path = ModulePath(instance);
  if (path.empty()) return FALSE;
  const std::wstring key = L"CLSID\\" + GuidText(clsid);
  bool ok = SetValue(key, nullptr, LoadText(instance, idTypeName));
  ok = ok && SetValue(key + L"\\InprocServer32", nullptr, path);
  ok = ok && SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  return ok ? TRUE : FALSE;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progId) {
  bool ok = DeleteTree(L"CLSID\\" + GuidText(clsid));
  if (progId && *progId) ok = DeleteTree(Widen(progId)) && ok;
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID tlid, const wchar_t* fileName,
                           const wchar_t* helpDir) {
  const std::wstring path = fileName ? std::wstring(fileName) : ModulePath(instance);
  if (path.empty()) return FALSE;
  ComPtr<ITypeLib> lib;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Put()))) return FALSE;
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) return FALSE;
  const bool same = IsEqualGUID(attr->guid, tlid) != 0;
  lib->ReleaseTLibAttr(attr);
  if (!same) return FALSE;
  std::wstring file = path;
  std::wstring dir = helpDir ? std::wstring(helpDir) : std::wstring();
  if (perUser) {
    if (!helpDir) dir = path.substr(0, path.find_last_of(L'\\'));
    TLIBATTR* attrs = nullptr;
    if (FAILED(lib->GetLibAttr(&attrs))) return FALSE;
    const bool ok = RegisterTypeLibForUser(lib.Get(), *attrs, file, dir);
    lib->ReleaseTLibAttr(attrs);
    return ok ? TRUE : FALSE;
  }
  return SUCCEEDED(RegisterTypeLib(lib.Get(), file.data(), helpDir ? dir.data() : nullptr)) ? TRUE : FALSE;
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  const std::wstring key = VersionKey(tlid, verMajor, verMinor);
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return TRUE;
  RegCloseKey(k);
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
  }
  if (classes_) RegCloseKey(classes_);
}

BOOL PerUserClasses::Open() {
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &classes_, nullptr) != ERROR_SUCCESS) {
    classes_ = nullptr;
    return FALSE;
  }
  overridden_ = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_) == ERROR_SUCCESS;
  perUser = overridden_;
  return overridden_ ? TRUE : FALSE;
}

}  // namespace jk
