// Self-registration of the module's type library and classes in HKEY_CLASSES_ROOT (or, while a
// PerUserClasses scope is open, in the current user's classes).
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "base/unique_any.h"

namespace jk {

using KeyOwner = UniqueAny<HandleTraits<HKEY, RegCloseKey>>;

// Registration flags of a control class.
inline constexpr int afxRegApartmentThreading = 0x0002;
inline constexpr int afxRegInsertable = 0x0001;

// Writes a control class: under CLSID\{clsid} the user type name (string resource idTypeName of the
// module) as default value, InprocServer32 (the module's full path, and ThreadingModel "Apartment"
// with afxRegApartmentThreading), Control, MiscStatus ("0" with subkey 1 = miscStatus in
// decimal), ToolboxBitmap32 ("<path>, idBitmap"), TypeLib ({tlid}) and Version ("major.minor" in
// decimal); and its ProgIDs as RegisterProgIds writes them. FALSE when a key cannot be written.
BOOL AfxOleRegisterControlClass(HINSTANCE instance, REFCLSID clsid, const char* progId, UINT idTypeName,
                                UINT idBitmap, int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor,
                                WORD verMinor);

// The version-independent form of a ProgID: progId without its last ".<decimal version>"
// ("JKVARIANTOCX.JkVariantCtrl.1" gives "JKVARIANTOCX.JkVariantCtrl"); empty when it carries none.
std::wstring VersionIndependentProgId(const char* progId);

// Writes the ProgIDs of class clsid (nothing when progId is null or empty): under CLSID\{clsid}
// ProgID and, when progId carries a version, VersionIndependentProgID; the ProgID key with the user
// type name, its CLSID (and Insertable with afxRegInsertable); the version-independent key the same,
// with CurVer naming progId. Every class that has a ProgID registers it through here. FALSE when a
// key cannot be written.
BOOL RegisterProgIds(REFCLSID clsid, const char* progId, const std::wstring& typeName, int regFlags);

// Writes an automation class that is not a control: under CLSID\{clsid} typeName as default value,
// InprocServer32 (as for a control), an "Implemented Categories" key of each of categories, TypeLib
// and Version; and its ProgIDs, as RegisterProgIds writes them. FALSE when a key cannot be
// written.
BOOL AfxOleRegisterAutomationClass(HINSTANCE instance, REFCLSID clsid, const char* progId,
                                   const wchar_t* typeName, int regFlags, std::span<const GUID> categories,
                                   REFGUID tlid, WORD verMajor, WORD verMinor);

// Removes CLSID\{clsid} and, when progId is not null, the ProgID key and its version-independent
// one, each with everything below it. TRUE when none is left (also when they were not there). The
// ProgIDs, which both views of the registry share, are kept while the other bitness's view still has
// a server of clsid.
BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progId);

// Classes live in the view of their bitness (32-bit modules' in Wow6432Node on 64-bit Windows),
// per machine and per user alike; ProgIDs and type libraries are shared. The full path of the
// InprocServer32 of clsid in the other bitness's view of the classes being written (the machine's, or
// the user's in a PerUserClasses scope); empty when it has none or the system has one view only.
std::wstring OtherViewServer(REFCLSID clsid);

// Leaves version major.minor of the type library tlid registered for the module at server, another
// bitness's copy of this module: where its registered file or help folder is this module's, it
// becomes server's. FALSE when a key cannot be written.
BOOL HandOverTypeLib(HINSTANCE instance, REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid,
                     const std::wstring& server);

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
  KeyOwner classes_;
  bool overridden_ = false;
};

}  // namespace jk
