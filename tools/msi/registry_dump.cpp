// registry_dump <output file> <root\path>...: writes every key and value below each root\path (HKLM or
// HKCU, read in the 64-bit view, where the 32-bit view's classes have their physical names under
// Wow6432Node) to the output file as UTF-8 lines, in order:
//   K<TAB><root\key>
//   V<TAB><root\key><TAB><value name, empty for the default value><TAB><type><TAB><data>
//   L<TAB><root\key>   a symbolic link, whose target is listed under its own name only
// with string data as text and any other type's bytes in hexadecimal. The installer's build and its
// test compare these listings, taken before and after a registration, as sets of lines.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/registry/registry_snapshot.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// A snapshot entry's value ("<type>:<bytes as wide characters>") as "<type><TAB><data>".
std::string Data(const std::wstring& entry) {
  const size_t colon = entry.find(L':');
  const DWORD type = std::wcstoul(entry.substr(0, colon).c_str(), nullptr, 10);
  std::wstring bytes = entry.substr(colon + 1);
  std::string out = std::to_string(type);
  out += '\t';
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    while (!bytes.empty() && bytes.back() == L'\0') bytes.pop_back();
    out += Utf8(bytes);
    return out;
  }
  char digits[8];
  for (wchar_t c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x%02x", c & 0xFF, (c >> 8) & 0xFF);
    out += digits;
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: registry_dump <output file> HKLM\\<path>|HKCU\\<path>...\n", stderr);
    return 2;
  }
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 1;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const size_t slash = arg.find(L'\\');
    const std::wstring rootName = arg.substr(0, slash);
    const HKEY root = rootName == L"HKLM"   ? HKEY_LOCAL_MACHINE
                      : rootName == L"HKCU" ? HKEY_CURRENT_USER
                                            : nullptr;
    if (!root || slash == std::wstring::npos) {
      std::fclose(out);
      return 2;
    }
    for (const auto& [path, entry] : jk::registry::Take(root, arg.substr(slash + 1), false)) {
      const size_t bar = path.find(L'|');
      const std::string key = Utf8(rootName + L"\\" + path.substr(0, bar));
      if (bar == std::wstring::npos) {
        std::fprintf(out, "%s\t%s\n", entry == L"<link>" ? "L" : "K", key.c_str());
      } else {
        std::fprintf(out, "V\t%s\t%s\t%s\n", key.c_str(), Utf8(path.substr(bar + 1)).c_str(),
                     Data(entry).c_str());
      }
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
