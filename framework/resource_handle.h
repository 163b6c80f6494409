// Which module holds a resource: the module object's module, then the module that holds this code,
// then the program. Null when none of them has it.
#pragma once

#include <windows.h>

namespace jk {

HINSTANCE AfxFindResourceHandle(LPCWSTR name, LPCWSTR type);

}  // namespace jk
