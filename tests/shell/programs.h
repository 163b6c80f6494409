// The programs that write the registry (regsvr32, script hosts), run to their end by the
// registration tests.
#pragma once

#include <windows.h>

#include <string>

namespace jk::test {

// The folder of this test program.
std::wstring BinDir();

// Runs command line to its end and answers its exit code (~0 when it cannot start); its standard
// output goes to *output when that is not null.
DWORD RunProgram(std::wstring command, std::string* output = nullptr);

// Runs "regsvr32 /s <arguments> <module>" and answers its exit code.
DWORD Regsvr32(const std::wstring& arguments, const std::wstring& module);

}  // namespace jk::test
