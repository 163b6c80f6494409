// Registry reading for the registration tests, always in the 64-bit view, where every key has its
// physical name (the 32-bit view's classes under Wow6432Node): values, whole snapshots and their
// differences; and the programs that write the registry (regsvr32, script hosts), run to their end.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace jk::test {

// One open registry key, closed when the owner goes.
class KeyOwner {
 public:
  KeyOwner() = default;
  KeyOwner(const KeyOwner&) = delete;
  KeyOwner& operator=(const KeyOwner&) = delete;
  ~KeyOwner();
  bool Open(HKEY root, const std::wstring& path);
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring GuidText(REFGUID guid);
std::string Narrow(const std::wstring& s);

// Every key and value below root\path: key path (and "|value name") to the value's type and bytes.
// Without followLinks a symbolic link key (Wine links Software\Wow6432Node\Classes to
// Software\Classes\Wow6432Node, say) is listed as "<link>" and its target's keys are not listed again.
using Snapshot = std::map<std::wstring, std::wstring>;
Snapshot Take(HKEY root, const std::wstring& path, bool followLinks = true);

// What changed in root\Software since before was taken; empty when nothing did.
std::string Changes(const Snapshot& before, HKEY root);

// The string value name (null: the default value) of root\key, or nothing.
std::optional<std::wstring> Value(HKEY root, const std::wstring& key, const wchar_t* name = nullptr);
bool KeyExists(HKEY root, const std::wstring& key);

// The folder of this test program.
std::wstring BinDir();

// Runs command line to its end and answers its exit code (~0 when it cannot start); its standard
// output goes to *output when that is not null.
DWORD RunProgram(std::wstring command, std::string* output = nullptr);

// Runs "regsvr32 /s <arguments> <module>" and answers its exit code.
DWORD Regsvr32(const std::wstring& arguments, const std::wstring& module);

}  // namespace jk::test
