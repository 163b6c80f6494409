// Self-registration of the module's type library and classes in HKEY_CLASSES_ROOT (or, while a
// PerUserClasses scope is open, in the current user's classes).
#pragma once

#include <windows.h>

namespace jk {

// Registration flags of a control class.
inline constexpr int afxRegApartmentThreading = 0x0002;
inline constexpr int afxRegInsertable = 0x0001;

// Writes a control class: under CLSID\{clsid} the user type name (string resource idTypeName of the
// module) as default value, InprocServer32 (the module's full path, and ThreadingModel "Apartment"
// with afxRegApartmentThreading), ProgID, Control, MiscStatus ("0" with subkey 1 = miscStatus in
// decimal), ToolboxBitmap32 ("<path>, idBitmap"), TypeLib ({tlid}) and Version ("major.minor" in
// decimal); and the ProgID key with the user type name and its CLSID. FALSE when a key cannot be
// written.
BOOL AfxOleRegisterControlClass(HINSTANCE instance, REFCLSID clsid, const char* progId, UINT idTypeName,
                                UINT idBitmap, int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor,
                                WORD verMinor);

// Removes CLSID\{clsid} and, when progId is not null, the ProgID key, each with everything below it.
// TRUE when neither is left (also when they were not there).
BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progId);

// Writes a property page class: under CLSID\{clsid} the user type name (string resource idTypeName)
// and InprocServer32 (the module's full path, ThreadingModel "Apartment"). No ProgID is written.
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE instance, REFCLSID clsid, UINT idTypeName);

// Registers the type library that the module carries as resource TYPELIB 1 (fileName null), or the
// file fileName, with the platform's RegisterTypeLib; helpDir may be null. FALSE when the library
// cannot be loaded, is not the library tlid, or cannot be registered.
BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID tlid, const wchar_t* fileName = nullptr,
                           const wchar_t* helpDir = nullptr);

// Removes the registration of version major.minor of the type library tlid for lcid with the
// platform's UnRegisterTypeLib. TRUE when it is not registered afterwards (also when it was not).
BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid = 0);

// While it lives, HKEY_CLASSES_ROOT of this process names HKEY_CURRENT_USER\Software\Classes, so that
// the functions above write and remove the current user's registration only (the type library's
// too: they then write its keys themselves instead of through the platform). Open() answers FALSE when the
// redirection cannot be set up.
class PerUserClasses {
 public:
  PerUserClasses() = default;
  PerUserClasses(const PerUserClasses&) = delete;
  PerUserClasses& operator=(const PerUserClasses&) = delete;
  ~PerUserClasses();
  BOOL Open();

 private:
  HKEY classes_ = nullptr;
  bool overridden_ = false;
};

}  // namespace jk
