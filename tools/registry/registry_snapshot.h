// Registry reading for the registration tests and the installer's registry listing, always in the
// 64-bit view, where every key has its physical name (the 32-bit view's classes under Wow6432Node):
// values, whole snapshots and their differences.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace jk::registry {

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

}  // namespace jk::registry
