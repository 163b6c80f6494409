// The dispinterface records of a saved type library, laid out as compiled IDL has them.
//
// ICreateTypeInfo under Wine lays out a dispinterface with a vtable size that counts IDispatch's
// seven methods before its own, and stores IDispatch as an implemented-interface record of it.
// Wine's reader takes a dispinterface's function count from that vtable size and lists the
// implemented interface's methods first, so clients would see QueryInterface ... Invoke as the
// control's first seven methods. Compiled IDL stores the vtable size of the dispinterface's own
// methods and no implemented-interface record (the reader presents IDispatch, which the library
// references, as every dispinterface's base). This rewrites those two fields of every
// dispinterface in the file to that form and leaves every other byte as written.
#pragma once

#include <string>

namespace jk {

// False, with the reason in *why, when the file is not a type library of the expected form
// (its own type descriptions must reference IDispatch) or cannot be read or written.
bool RewriteDispinterfaceRecords(const std::wstring& path, std::string* why);

}  // namespace jk
