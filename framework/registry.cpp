#include "framework/registry.h"

#include <objbase.h>
#include <oleauto.h>

#include <string>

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

BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID tlid, const wchar_t* fileName, const wchar_t* helpDir) {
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
  return SUCCEEDED(RegisterTypeLib(lib.Get(), file.data(), helpDir ? dir.data() : nullptr)) ? TRUE : FALSE;
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  wchar_t version[16];
  wsprintfW(version, L"%x.%x", verMajor, verMinor);
  const std::wstring key = L"TypeLib\\" + GuidText(tlid) + L"\\" + version;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return TRUE;
  RegCloseKey(k);
  // The library is registered for the platform it describes; try each in turn.
  for (SYSKIND kind : {SYS_WIN32, SYS_WIN64}) {
    if (SUCCEEDED(UnRegisterTypeLib(tlid, verMajor, verMinor, lcid, kind))) return TRUE;
  }
  return FALSE;
}

PerUserClasses::~PerUserClasses() {
  if (overridden_) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  if (classes_) RegCloseKey(classes_);
}

BOOL PerUserClasses::Open() {
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &classes_, nullptr) != ERROR_SUCCESS) {
    classes_ = nullptr;
    return FALSE;
  }
  // Without this the platform's type library registration would keep writing for the machine.
  using EnableFn = void(WINAPI*)();
  if (HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll")) {
    if (auto enable = reinterpret_cast<EnableFn>(
            reinterpret_cast<void*>(GetProcAddress(oleaut, "OaEnablePerUserTLibRegistration")))) {
      enable();
    }
  }
  overridden_ = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_) == ERROR_SUCCESS;
  return overridden_ ? TRUE : FALSE;
}

}  // namespace jk
