// Self-registration of the module's classes in HKEY_CLASSES_ROOT.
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

}  // namespace jk
