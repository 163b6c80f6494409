#include "tools/registry/registry_snapshot.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace jk::registry {

KeyOwner::~KeyOwner() {
  if (key_) RegCloseKey(key_);
}

bool KeyOwner::Open(HKEY root, const std::wstring& path) {
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key_) == ERROR_SUCCESS;
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

namespace {

// Under Wine each registry call is a round trip to the server, and HKLM\Software holds some 24,000
// keys, so the walk asks each key for its counts and longest sizes once, then reads each value and
// each subkey's name with one call (a second only if the key changed meanwhile).
// Whether parent\child is a symbolic link: opened as the link itself, it has a REG_LINK value.
bool IsLink(HKEY parent, const std::wstring& child) {
  HKEY link = nullptr;
  if (RegOpenKeyExW(parent, child.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &link) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  const bool isLink =
      RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
      type == REG_LINK;
  RegCloseKey(link);
  return isLink;
}

void Collect(HKEY key, const std::wstring& path, bool followLinks, Snapshot& out) {
  out[path] = L"<key>";
  DWORD subkeys = 0;
  DWORD longestSubkey = 0;
  DWORD values = 0;
  DWORD longestValueName = 0;
  DWORD longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                       &longestValueName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::wstring name(std::max(longestSubkey, longestValueName) + 1, L'\0');
  std::vector<BYTE> data(longestData + sizeof(wchar_t));
  for (DWORD i = 0; i < values;) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD dataSize = static_cast<DWORD>(data.size());
    const LONG result = RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (result == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      data.resize(std::max<std::size_t>(data.size() * 2, dataSize));
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    std::wstring bytes((dataSize + 1) / 2, L'\0');
    std::memcpy(bytes.data(), data.data(), dataSize);
    out[path + L"|" + std::wstring(name.data(), nameSize)] = std::to_wstring(type) + L":" + bytes;
    ++i;
  }
  for (DWORD i = 0; i < subkeys;) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    const LONG result = RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    const std::wstring child(name.data(), nameSize);
    ++i;
    if (!followLinks && IsLink(key, child)) {
      out[path + L"\\" + child] = L"<link>";
      continue;
    }
    KeyOwner sub;
    if (sub.Open(key, child)) Collect(sub.Get(), path + L"\\" + child, followLinks, out);
  }
}

// The entries in which two snapshots differ, for the failure message.
std::wstring Difference(const Snapshot& before, const Snapshot& after) {
  std::wstring text;
  for (const auto& [k, v] : after) {
    auto it = before.find(k);
    if (it == before.end())
      text += L"  added " + k + L"\n";
    else if (it->second != v)
      text += L"  changed " + k + L"\n";
  }
  for (const auto& [k, v] : before) {
    if (!after.count(k)) text += L"  removed " + k + L"\n";
  }
  return text;
}

}  // namespace

Snapshot Take(HKEY root, const std::wstring& path, bool followLinks) {
  Snapshot out;
  KeyOwner key;
  if (key.Open(root, path)) Collect(key.Get(), path, followLinks, out);
  return out;
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

std::string Changes(const Snapshot& before, HKEY root) {
  return Narrow(Difference(before, Take(root, L"Software")));
}

std::optional<std::wstring> Value(HKEY root, const std::wstring& key, const wchar_t* name) {
  KeyOwner k;
  if (!k.Open(root, key)) return std::nullopt;
  wchar_t buffer[1024] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

bool KeyExists(HKEY root, const std::wstring& key) {
  KeyOwner k;
  return k.Open(root, key);
}

}  // namespace jk::registry
