// The value as JSON text against RapidJSON, in one process under Wine, on two texts. A tree of
// 100,000 nodes of mixed types, ids and children (a few MB of text, many nodes typed objects); and an
// API's answer of 20,000 records, each an object of named members of every JSON kind (plain JSON, the
// text services send). Each is read with FromJson and redeemed by a control, and written with ToJson,
// both through IDispatch as scripts call them; RapidJSON parses the same text into its own Document and
// writes it back. Prints the times and their ratios, and leaves each text and an equivalent XML
// document in the folder given: the tree's (tree.json, tree.xml: one element a node, id and type as
// attributes) for bench/json_vs_xml.vbs, the API's answer (api.json, api.xml) for bench/node_bench.vbs.
//   json_bench <folder for the texts>
#include <windows.h>
#include <oleauto.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <string>
#include <string_view>

#include "bench/bench_client.h"

namespace {

using namespace bench;

constexpr int kNodes = 100000;
constexpr int kRecords = 20000;
constexpr int kRuns = 5;

// The xorshift both texts are drawn from: the same texts every run.
class Random {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }

 private:
  std::uint64_t state_ = 88172645463325252ull;
};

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
  std::uint32_t Next() { return random_.Next(); }

  // One node and, below it, its items and children while the budget lasts: plain JSON when it has
  // no id and no children and its type is one a JSON value reads as, else a typed object.
  void Node(int depth) {
    --remaining_;
    static constexpr const wchar_t* kTypes[] = {L"I4", L"R8", L"WSTRING", L"LIST",
                                                L"I2", L"I8", L"STRING",  L"EMPTY"};
    const unsigned kind = Next() % (depth < 8 ? 8 : 3);
    const std::uint32_t id = Next() % 3 == 0 ? Next() % 1000000 + 1 : 0;
    const int items = kind == 3 && depth < 8 ? static_cast<int>(Next() % 8) : 0;
    const int children = depth < 8 && Next() % 5 == 0 ? static_cast<int>(Next() % 6 + 1) : 0;
    std::wstring value;
    std::int64_t wide = 0;
    switch (kind) {
      case 0:
        value = std::to_wstring(static_cast<std::int32_t>(Next()));
        break;
      case 1: {
        wchar_t text[40];
        // Never a whole number, and exact in few digits: this is the writer's shortest text of it.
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
        wide = static_cast<std::int64_t>(Next()) << 20;
        value = std::to_wstring(wide);
        break;
      case 6:
        value = L"narrow" + std::to_wstring(Next() % 1000);
        break;
      default:
        break;
    }
    const bool text = kind == 2 || kind == 6;
    // An 8-byte integer that fits 32 bits would read as a 4-byte one.
    const bool natural = kind <= 3 || kind == 7 ||
                         (kind == 5 && (wide > std::numeric_limits<std::int32_t>::max() ||
                                        wide < std::numeric_limits<std::int32_t>::min()));
    const bool plain = id == 0 && children == 0 && natural;
    if (!plain) {
      json_ += L"{\"#jk\":\"";
      json_ += kTypes[kind];
      json_ += L'"';
      if (id) {
        json_ += L",\"id\":";
        json_ += std::to_wstring(id);
      }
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

  Random random_;
  int remaining_ = kNodes;
  std::wstring json_;
  std::wstring xml_;
};

// An API's answer, {"data":{"items":[...]},"meta":{...}}: records of a dozen named members each,
// integers (many past 32 bits), reals in fixed and exponent form, true and false, null, text with
// escapes and with text outside ASCII (accents, CJK, an emoji's surrogate pair), an array of tags and
// an owner object. Written compact, twice as it is made: as it is sent, with "\u00e9" escapes, and as
// ToJson writes it back, which gives that character as it is (their only difference). Every number is
// in the writer's own text: the shortest digits, reals always with a fraction or an exponent.
class ApiText {
 public:
  ApiText() {
    Both(L"{\"data\":{\"items\":[");
    for (int i = 0; i < kRecords; ++i) {
      if (i) Both(L",");
      Record(i);
    }
    Both(L"]},\"meta\":{\"count\":");
    Int(kRecords);
    Both(L",\"page\":1,\"next\":null,\"took\":12.5,\"query\":\"caf");
    Eacute();
    Both(L" \\\"tags\\\"\",\"complete\":true}}");
  }
  const std::wstring& Sent() const { return sent_; }
  const std::wstring& Written() const { return written_; }

 private:
  std::uint32_t Next() { return random_.Next(); }
  void Both(std::wstring_view s) {
    sent_ += s;
    written_ += s;
  }
  void Eacute() {
    sent_ += L"\\u00e9";
    written_ += L'\u00e9';
  }
  void Int(std::int64_t v) { Both(std::to_wstring(v)); }
  // Two digits of a fraction, the last not 0, so that no shorter text reads as the same real.
  void Hundredths() {
    const std::uint32_t f = Next() % 90;
    Int(f / 9);
    Int(f % 9 + 1);
  }

  void Record(int i) {
    Both(L"{\"id\":");
    Int(i + 1);
    Both(L",\"uid\":");
    const std::uint64_t high = Next();  // drawn in this order on every compiler
    Int(static_cast<std::int64_t>(high << 32 | Next()));
    Both(L",\"created\":");
    Int(1700000000000 + std::int64_t{i} * 60013 + Next() % 60000);
    Both(L",\"size\":");
    Int(Next() % 5000000);
    Both(L",\"price\":");
    Int(Next() % 10000);
    Both(L".");
    Hundredths();
    Both(L",\"score\":");
    const std::uint32_t half = Next() % 20000;  // half/2 + 0.125, of either sign
    if (Next() % 2) Both(L"-");
    Int(half / 2);
    Both(half % 2 ? L".625" : L".125");
    Both(L",\"rate\":");
    Rate();
    Both(Next() % 2 ? L",\"active\":true" : L",\"active\":false");
    Both(L",\"deleted\":");
    if (i % 5 == 0) {
      Int(1710000000000 + std::int64_t{i} * 1009);
    } else {
      Both(L"null");
    }
    Both(L",\"title\":\"Caf");
    Eacute();
    Both(L" \\\"");
    Int(i);
    Both(L"\\\" at C:\\\\data\\\\");
    Int(Next() % 1000);
    Both(L"\\nsecond line\",\"text\":\"");
    static constexpr const wchar_t* kWords[] = {L"r\u00e9sum\u00e9",   L"\u4e2d\u6587", L"na\u00efve",
                                                L"\u65e5\u672c\u8a9e", L"stra\u00dfe",  L"plain"};
    static constexpr wchar_t kEmoji[] = {0xD83D, 0xDE00, 0};  // U+1F600, a surrogate pair
    Both(kWords[Next() % 6]);
    Both(L" ");
    Both(kWords[Next() % 6]);
    Both(L" ");
    Both(kEmoji);
    Both(L" #");
    Int(i);
    Both(L"\\tend\",\"tags\":[");
    static constexpr const wchar_t* kTags[] = {L"\"alpha\"",        L"\"beta\"", L"\"release\"",
                                               L"\"\u4e2d\u6587\"", L"\"x86\"",  L"\"wine\""};
    const std::uint32_t tags = Next() % 5;
    for (std::uint32_t t = 0; t < tags; ++t) {
      if (t) Both(L",");
      Both(kTags[Next() % 6]);
    }
    Both(L"],\"owner\":{\"id\":");
    const std::uint32_t owner = Next() % 100000 + 1;
    Int(owner);
    Both(L",\"login\":\"user");
    Int(owner);
    Both(L"\"}}");
  }

  // A real in each of the writer's forms: 0.00ddd, d.dde-N, d.ddeN, -ddd.75.
  void Rate() {
    switch (Next() % 4) {
      case 0: {
        std::uint32_t d = Next() % 999 + 1;
        if (d % 10 == 0) ++d;
        Both(L"0.00");
        Int(d);
        return;
      }
      case 1:
        Int(Next() % 9 + 1);
        Both(L".");
        Hundredths();
        Both(L"e-");
        Int(Next() % 24 + 7);  // below 1e-6: an exponent
        return;
      case 2:
        Int(Next() % 9 + 1);
        Both(L".");
        Hundredths();
        Both(L"e");
        Int(Next() % 20 + 21);  // from 1e21: an exponent
        return;
      default:
        Both(L"-");
        Int(Next() % 1000);
        Both(L".75");
        return;
    }
  }

  Random random_;
  std::wstring sent_;
  std::wstring written_;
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

// A JSON value as XML, the form a service offers beside its JSON: an element a member, named by its
// key, an array's elements each an <i>, numbers as RapidJSON writes them, true and false as words,
// null an empty element. Keys are the API's own, all XML names.
void AppendXml(const rapidjson::GenericValue<Utf16>& v, const wchar_t* name, std::wstring& out) {
  out += L'<';
  out += name;
  out += L'>';
  if (v.IsObject()) {
    for (const auto& m : v.GetObject()) AppendXml(m.value, m.name.GetString(), out);
  } else if (v.IsArray()) {
    for (const auto& e : v.GetArray()) AppendXml(e, L"i", out);
  } else if (v.IsString()) {
    const std::wstring_view s(v.GetString(), v.GetStringLength());
    for (const wchar_t c : s) {
      switch (c) {
        case L'&':
          out += L"&amp;";
          break;
        case L'<':
          out += L"&lt;";
          break;
        case L'>':
          out += L"&gt;";
          break;
        default:
          out += c;
      }
    }
  } else if (v.IsBool()) {
    out += v.GetBool() ? L"true" : L"false";
  } else if (v.IsNumber()) {
    Buffer number;
    rapidjson::Writer<Buffer, Utf16, Utf16> writer(number);
    v.Accept(writer);
    out.append(number.GetString(), number.GetSize() / sizeof(wchar_t));
  }
  out += L"</";
  out += name;
  out += L'>';
}

std::wstring XmlOf(const std::wstring& json) {
  Document doc;
  doc.Parse(json.c_str());
  std::wstring xml;
  if (!doc.HasParseError()) AppendXml(doc, L"r", xml);
  return xml;
}

// FromJson and ToJson through IDispatch, as a script calls them. The text arrives as a script's
// string does: a BSTR made before the call.
class JsonCalls {
 public:
  explicit JsonCalls(const Client& text)
      : text_(text), toJson_(text.Id(L"ToJson")), fromJson_(text.Id(L"FromJson")) {}

  // The tree read from `arg`, redeemed by `into`; 0 when the text was refused.
  LONG Redeem(const VARIANT& arg, const Client& into) const {
    const LONG token = IntResult(text_, fromJson_, DISPATCH_METHOD, {Borrow(arg)});
    into.Call(into.Id(L"jkvar"), DISPATCH_PROPERTYPUT, {I4(token)}, nullptr);
    return token;
  }
  // The text control keeps the tree it read last until it reads another: reading a one-node text
  // lets it go, so that freeing the last run's tree is not timed (as a Document's destruction is
  // not).
  void LetGo() const {
    const Variant small(Text(L"null"));
    IntResult(text_, fromJson_, DISPATCH_METHOD, {Borrow(small.ref())});
  }
  std::wstring Write(const Client& from) const {
    Variant r;
    text_.Call(toJson_, DISPATCH_METHOD, {I4(IntResult(from, from.Id(L"jkvar"), DISPATCH_PROPERTYGET))},
               r.get());
    return Result(r);
  }

 private:
  const Client& text_;
  DISPID toJson_;
  DISPID fromJson_;
};

// The best of kRuns of each: FromJson + redeem and ToJson of `arg`, RapidJSON's parse of the same
// text and its write of the Document.
struct Times {
  double fromJson = 1e100, toJson = 1e100, parse = 1e100, write = 1e100;
  bool exact = true;      // every ToJson gave `expected`
  bool rapidSame = true;  // and every RapidJSON write
  bool refused = false;   // by RapidJSON
  std::size_t rapidLength = 0;
};

Times Measure(const JsonCalls& calls, const Variant& arg, const std::wstring& expected) {
  Times t;
  for (int run = 0; run < kRuns; ++run) {
    Client into(Create(kControlProgId));
    calls.LetGo();
    const double start = Now();
    calls.Redeem(arg.ref(), into);
    t.fromJson = std::min(t.fromJson, Now() - start);
    const double written = Now();
    const std::wstring back = calls.Write(into);
    t.toJson = std::min(t.toJson, Now() - written);
    t.exact = t.exact && back == expected;
  }
  const wchar_t* text = V_BSTR(&arg.ref());
  for (int run = 0; run < kRuns; ++run) {
    Document doc;
    const double start = Now();
    doc.Parse(text);
    t.parse = std::min(t.parse, Now() - start);
    if (doc.HasParseError()) {
      t.refused = true;
      return t;
    }
    Buffer out;
    rapidjson::Writer<Buffer, Utf16, Utf16> writer(out);
    const double written = Now();
    doc.Accept(writer);
    t.write = std::min(t.write, Now() - written);
    t.rapidLength = out.GetSize() / sizeof(wchar_t);
    t.rapidSame = t.rapidSame && std::wstring_view(out.GetString(), t.rapidLength) == expected;
  }
  return t;
}

void Print(const Times& t, const char* target) {
  std::printf("%-58s %8.1f ms\n", "FromJson + jkvar put (through IDispatch)", t.fromJson * 1e3);
  std::printf("%-58s %8.1f ms\n", "RapidJSON Document Parse (UTF-16)", t.parse * 1e3);
  Report("FromJson + redeem / RapidJSON parse", t.fromJson / t.parse, target);
  std::printf("%-58s %8.1f ms\n", "ToJson (through IDispatch)", t.toJson * 1e3);
  std::printf("%-58s %8.1f ms\n", "RapidJSON Writer of the Document (UTF-16)", t.write * 1e3);
  Report("ToJson / RapidJSON write", t.toJson / t.write, target);
}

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
    const JsonCalls calls(text);
    const TreeText tree;

    // The generated text is the writer's own: it reads, and writes back as itself.
    Client first(Create(kControlProgId));
    const Variant generated(Text(tree.Json()));
    if (!calls.Redeem(generated.ref(), first)) {
      std::fprintf(stderr, "json_bench: the generated tree text was refused\n");
      return 1;
    }
    const std::wstring json = calls.Write(first);
    if (json != tree.Json()) {
      std::fprintf(stderr, "json_bench: the generated tree text did not come back as itself\n");
      return 1;
    }
    const Variant arg(Text(json));
    std::printf("11. A tree of %d nodes: %.2f MB of JSON text (%zu characters), %.2f MB of XML\n", kNodes,
                json.size() * 2 / 1e6, json.size(), tree.Xml().size() * 2 / 1e6);
    const Times treeTimes = Measure(calls, arg, json);
    if (treeTimes.refused) {
      std::fprintf(stderr, "json_bench: RapidJSON refused the tree text\n");
      return 1;
    }
    Print(treeTimes, "x (target <= 3)");
    std::printf("every ToJson gave the text back exactly: %s; RapidJSON wrote %zu characters\n",
                treeTimes.exact ? "yes" : "NO", treeTimes.rapidLength);

    // The API's answer: read as sent, written back as the writer writes it; and that text, read,
    // writes back as itself.
    const ApiText api;
    {
      Client check(Create(kControlProgId));
      const Variant written(Text(api.Written()));
      if (!calls.Redeem(written.ref(), check) || calls.Write(check) != api.Written()) {
        std::fprintf(stderr, "json_bench: the API text did not come back as itself\n");
        return 1;
      }
    }
    const Variant sent(Text(api.Sent()));
    std::printf("   and an API's answer of %d records: %.2f MB of JSON text (%zu characters)\n", kRecords,
                api.Sent().size() * 2 / 1e6, api.Sent().size());
    const Times apiTimes = Measure(calls, sent, api.Written());
    if (apiTimes.refused) {
      std::fprintf(stderr, "json_bench: RapidJSON refused the API text\n");
      return 1;
    }
    if (!apiTimes.exact) {
      std::fprintf(stderr, "json_bench: ToJson(FromJson) of the API text was not the writer's text\n");
      return 1;
    }
    Print(apiTimes, "x (target <= 2)");
    std::printf("every ToJson gave the text back exactly: yes; RapidJSON wrote the same text: %s\n",
                apiTimes.rapidSame ? "yes" : "no");

    const std::wstring folder = argv[1];
    const std::wstring apiXml = XmlOf(api.Sent());
    if (apiXml.empty()) {
      std::fprintf(stderr, "json_bench: the API text made no XML\n");
      return 1;
    }
    if (!WriteUtf16(folder + L"\\tree.json", json) || !WriteUtf16(folder + L"\\tree.xml", tree.Xml()) ||
        !WriteUtf16(folder + L"\\api.json", api.Sent()) || !WriteUtf16(folder + L"\\api.xml", apiXml)) {
      std::fprintf(stderr, "json_bench: cannot write the texts\n");
      return 1;
    }
    rc = treeTimes.exact ? 0 : 1;
  }
  CoUninitialize();
  return rc;
}
