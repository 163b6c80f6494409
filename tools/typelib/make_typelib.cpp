// Build tool: writes JKVARIANT.tlb, the type library that JKVARIANT.OCX carries as resource
// TYPELIB 1, from the dispatch tables the module's classes themselves are built with.
//   make_typelib <output file>
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "shell/dispatch_table.h"
#include "shell/node_dispatch_table.h"
#include "shell/text_dispatch_table.h"
#include "tools/typelib/dispinterface_records.h"
#include "tools/typelib/typelib_writer.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_typelib <output .tlb>\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const char* step = "";
  const HRESULT hr =
      jk::WriteTypeLibrary(argv[1], jk::JkVariantDispatchTable(), jk::JkVariantTextDispatchTable(),
                           jk::JkVariantNodeDispatchTable(), &step);
  CoUninitialize();
  if (FAILED(hr)) {
    std::fprintf(stderr, "make_typelib: %s failed with 0x%08lX\n", step, static_cast<unsigned long>(hr));
    return 1;
  }
  std::string why;
  if (!jk::RewriteDispinterfaceRecords(argv[1], &why)) {
    std::fprintf(stderr, "make_typelib: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
