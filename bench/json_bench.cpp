// The value as JSON text against RapidJSON, in one process under Wine: a tree of 100,000 nodes of
// mixed types, ids and children (a few MB of text) read with FromJson and redeemed by a control, and
// written with ToJson, both through IDispatch as scripts call them; RapidJSON parses the same text
// into its own Document and writes it back. Prints the times and their ratios, and leaves the text
// and an equivalent XML document (one element a node, id and type as attributes) in the folder given,
// for bench/json_vs_xml.vbs.
//   json_bench <folder for tree.json and tree.xml>
#include <windows.h>
#include <oleauto.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "bench/bench_client.h"

namespace {

using namespace bench;

constexpr int kNodes = 100000;
constexpr int kRuns = 5;

// A random tree written twice as it is made: as the library's JSON and as the equivalent XML.
class TreeText {
 public:
  TreeText() {
    json_ += L'[';
    xml_ += L"<n type=\"LIST\">";
    --remaining_;
    for (bool first = true; remaining_ > 0; first = false) {
      if (!first) json_ += L',';
      Node(1);
    }
    json_ += L']';
    xml_ += L"</n>";
  }
  const std::wstring& Json() const { return json_; }
  const std::wstring& Xml() const { return xml_; }

 private:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }

  // One node and, below it, its items and children while the budget lasts.
  void Node(int depth) {
    --remaining_;
    static constexpr const wchar_t* kTypes[] = {L"I4", L"R8", L"WSTRING", L"LIST",
                                                L"I2", L"I8", L"STRING",  L"EMPTY"};
    const unsigned kind = Next() % (depth < 8 ? 8 : 3);
    const std::uint32_t id = Next() % 3 == 0 ? Next() % 1000000 + 1 : 0;
    const int items = kind == 3 && depth < 8 ? static_cast<int>(Next() % 8) : 0;
    const int children = depth < 8 && Next() % 5 == 0 ? static_cast<int>(Next() % 6 + 1) : 0;
    std::wstring value;
    switch (kind) {
      case 0:
        value = std::to_wstring(static_cast<std::int32_t>(Next()));
        break;
      case 1: {
        wchar_t text[40];
        // Never a whole number: a real keeps its type in plain JSON.
        std::swprintf(text, 40, L"%.17g", (Next() % 100000) + 0.5 + (Next() % 64) / 128.0);
        value = text;
        break;
      }
      case 2:
        value = L"w\u00e9" + std::to_wstring(Next() % 100000);
        break;
      case 4:
        value = std::to_wstring(static_cast<std::int16_t>(Next()));
        break;
      case 5:
        value = std::to_wstring(static_cast<std::int64_t>(Next()) << 20);
        break;
      case 6:
        value = L"narrow" + std::to_wstring(Next() % 1000);
        break;
      default:
        break;
    }
    const bool text = kind == 2 || kind == 6;
    const bool natural = kind <= 3 || kind == 7;
    const bool plain = id == 0 && children == 0 && natural;
    if (!plain) {
      json_ += L'{';
      if (id) json_ += L"\"id\":" + std::to_wstring(id) + L',';
      json_ += L"\"type\":\"" + std::wstring(kTypes[kind]) + L'"';
    }
    xml_ += L"<n";
    if (id) xml_ += L" id=\"" + std::to_wstring(id) + L'"';
    xml_ += L" type=\"" + std::wstring(kTypes[kind]) + L"\">" + value;
    if (kind == 3) {
      json_ += plain ? L"[" : L",\"items\":[";
      Members(items, depth);
      json_ += L']';
    } else if (kind == 7) {
      if (plain) json_ += L"null";
    } else {
      if (!plain) json_ += L",\"value\":";
      json_ += text ? L'"' + value + L'"' : value;
    }
    if (children) {
      json_ += L",\"children\":[";
      Members(children, depth);
      json_ += L']';
    }
    if (!plain) json_ += L'}';
    xml_ += L"</n>";
  }

  void Members(int count, int depth) {
    for (int i = 0; i < count && remaining_ > 0; ++i) {
      if (i) json_ += L',';
      Node(depth + 1);
    }
  }

  std::uint64_t state_ = 88172645463325252ull;
  int remaining_ = kNodes;
  std::wstring json_;
  std::wstring xml_;
};

std::wstring Result(Variant& r) {
  return V_VT(r.get()) == VT_BSTR && V_BSTR(r.get())
             ? std::wstring(V_BSTR(r.get()), SysStringLen(V_BSTR(r.get())))
             : std::wstring();
}

bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const wchar_t bom = 0xFEFF;
  DWORD written = 0;
  bool ok = WriteFile(f, &bom, sizeof bom, &written, nullptr) &&
            WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(f);
  return ok;
}

using Utf16 = rapidjson::UTF16<wchar_t>;
using Document = rapidjson::GenericDocument<Utf16>;
using Buffer = rapidjson::GenericStringBuffer<Utf16>;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_bench <folder>\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 1;
  {
    IDispatch* made = Create(L"JKVARIANTOCX.JkVariantText.1");
    if (!made) return 1;
    Client text(made);
    const DISPID toJson = text.Id(L"ToJson");
    const DISPID fromJson = text.Id(L"FromJson");
    const TreeText tree;

    // The library's own form of the tree, which every measurement then uses.
    // The text arrives as a script's string does: a BSTR made before the call.
    auto redeem = [&](const VARIANT& arg, const Client& into) {
      const LONG token = IntResult(text, fromJson, DISPATCH_METHOD, {Borrow(arg)});
      into.Call(into.Id(L"jkvar"), DISPATCH_PROPERTYPUT, {I4(token)}, nullptr);
      return token;
    };
    auto write = [&](const Client& from) {
      Variant r;
      text.Call(toJson, DISPATCH_METHOD, {I4(IntResult(from, from.Id(L"jkvar"), DISPATCH_PROPERTYGET))},
                r.get());
      return Result(r);
    };
    Client first(Create(kControlProgId));
    const Variant generated(Text(tree.Json()));
    if (!redeem(generated.ref(), first)) {
      std::fprintf(stderr, "json_bench: the generated text was refused\n");
      return 1;
    }
    const std::wstring json = write(first);
    const Variant arg(Text(json));
    std::printf("11. A tree of %d nodes: %.2f MB of JSON text (%zu characters), %.2f MB of XML\n", kNodes,
                json.size() * 2 / 1e6, json.size(), tree.Xml().size() * 2 / 1e6);

    double fromJsonTime = 1e100, toJsonTime = 1e100;
    bool exact = true;
    for (int run = 0; run < kRuns; ++run) {
      Client into(Create(kControlProgId));
      const double start = Now();
      redeem(arg.ref(), into);
      fromJsonTime = std::min(fromJsonTime, Now() - start);
      const double written = Now();
      const std::wstring back = write(into);
      toJsonTime = std::min(toJsonTime, Now() - written);
      exact = exact && back == json;
    }

    double parseTime = 1e100, writeTime = 1e100;
    std::size_t rapidLength = 0;
    for (int run = 0; run < kRuns; ++run) {
      Document doc;
      const double start = Now();
      doc.Parse(json.c_str());
      parseTime = std::min(parseTime, Now() - start);
      if (doc.HasParseError()) {
        std::fprintf(stderr, "json_bench: RapidJSON refused the text\n");
        return 1;
      }
      Buffer out;
      rapidjson::Writer<Buffer, Utf16, Utf16> writer(out);
      const double written = Now();
      doc.Accept(writer);
      writeTime = std::min(writeTime, Now() - written);
      rapidLength = out.GetSize() / sizeof(wchar_t);
    }

    std::printf("%-58s %8.1f ms\n", "FromJson + jkvar put (through IDispatch)", fromJsonTime * 1e3);
    std::printf("%-58s %8.1f ms\n", "RapidJSON Document Parse (UTF-16)", parseTime * 1e3);
    Report("FromJson + redeem / RapidJSON parse", fromJsonTime / parseTime, "x (target <= 3)");
    std::printf("%-58s %8.1f ms\n", "ToJson (through IDispatch)", toJsonTime * 1e3);
    std::printf("%-58s %8.1f ms\n", "RapidJSON Writer of the Document (UTF-16)", writeTime * 1e3);
    Report("ToJson / RapidJSON write", toJsonTime / writeTime, "x (target <= 3)");
    std::printf("every ToJson gave the text back exactly: %s; RapidJSON wrote %zu characters\n",
                exact ? "yes" : "NO", rapidLength);

    const std::wstring folder = argv[1];
    if (!WriteUtf16(folder + L"\\tree.json", json) || !WriteUtf16(folder + L"\\tree.xml", tree.Xml())) {
      std::fprintf(stderr, "json_bench: cannot write the texts\n");
      return 1;
    }
    rc = exact ? 0 : 1;
  }
  CoUninitialize();
  return rc;
}
