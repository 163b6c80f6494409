#include "tests/jksd7/fuzz_texts.h"

#include <cstdint>
#include <string_view>

namespace jksd7test {
namespace {

void AppendPadded(std::string& out, std::uint32_t value, int width) {
  std::string digits = std::to_string(value);
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) out.push_back('0');
  out += digits;
}

void AppendSpace(std::string& out, FuzzInput& in) {
  static const char* const kSpaces[] = {"", "", "", " ", "\t", "  ", "\r\n", "\v"};
  out += in.Pick(kSpaces);
}

// A few replaced, removed or inserted characters, now and then.
void Mutate(std::string& s, FuzzInput& in, const char* alphabet, std::size_t alphabetSize) {
  if (in.Small(4) != 0) return;
  for (std::int32_t n = in.Small(3) + 1; n > 0; --n) {
    const std::size_t at = s.empty() ? 0 : in.Byte() % (s.size() + 1);
    const char c = alphabet[in.Byte() % alphabetSize];
    switch (in.Small(3)) {
      case 0:
        if (at < s.size()) s[at] = c;
        break;
      case 1:
        if (at < s.size()) s.erase(at, 1);
        break;
      default:
        s.insert(at, 1, c);
        break;
    }
  }
}

void AppendDate(std::string& s, FuzzInput& in) {
  static constexpr std::uint32_t kYears[] = {99,   100,  101,  1582, 1899, 1900,
                                             1999, 2000, 2012, 2100, 2400, 9999};
  const std::uint32_t year = in.Small(2) ? in.Pick(kYears) : in.U16() % 10000;
  AppendPadded(s, year, 4);
  s.push_back('-');
  AppendPadded(s, static_cast<std::uint32_t>(in.Small(14)), 2);  // 0 to 13
  s.push_back('-');
  AppendPadded(s, static_cast<std::uint32_t>(in.Small(33)), 2);  // 0 to 32
}

void AppendClock(std::string& s, FuzzInput& in) {
  AppendPadded(s, static_cast<std::uint32_t>(in.Small(26)), 2);  // 0 to 25
  s.push_back(':');
  AppendPadded(s, static_cast<std::uint32_t>(in.Small(62)), 2);  // 0 to 61
  s.push_back(':');
  AppendPadded(s, static_cast<std::uint32_t>(in.Small(62)), 2);
  const std::int32_t fraction = in.Small(10) - 2;  // mostly 1 to 6 digits, sometimes none or 7
  if (fraction > 0) {
    s.push_back('.');
    for (std::int32_t i = 0; i < fraction; ++i) s.push_back(static_cast<char>('0' + in.Small(10)));
  }
}

void AppendDigits(std::string& s, FuzzInput& in, std::size_t most) {
  const std::size_t n = in.Small(4) == 0 ? in.U16() % (most + 1) : in.Small(20);
  Xorshift noise = FuzzNoise(in);
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + noise.Below(10)));
}

}  // namespace

std::string FuzzTimeText(FuzzInput& in) {
  std::string s;
  AppendSpace(s, in);
  const std::int32_t form = in.Small(3);
  if (form != 1) AppendDate(s, in);
  if (form == 2) s.push_back(in.Small(8) ? ' ' : 'T');
  if (form != 0) AppendClock(s, in);
  AppendSpace(s, in);
  static constexpr char kAlphabet[] = "0123456789-:. \tT+e";
  Mutate(s, in, kAlphabet, sizeof kAlphabet - 1);
  return s;
}

std::string FuzzNumberText(FuzzInput& in) {
  std::string s;
  AppendSpace(s, in);
  static const char* const kSigns[] = {"", "", "-", "+", "--", "+-"};
  s += in.Pick(kSigns);
  static const char* const kKnown[] = {"9223372036854775807",
                                       "9223372036854775808",
                                       "18446744073709551615",
                                       "18446744073709551616",
                                       "-9223372036854775808",
                                       "4294967295",
                                       "2147483648",
                                       "1.7976931348623157e308",
                                       "1e309",
                                       "4.9e-324",
                                       "2.4703282292062328e-324",
                                       "1e-400",
                                       "0.5",
                                       "2.5",
                                       "-0",
                                       ".5",
                                       "5.",
                                       "."};
  if (in.Small(4) == 0) {
    s += in.Pick(kKnown);
  } else {
    AppendDigits(s, in, 400);
    if (in.Small(2)) {
      s.push_back('.');
      AppendDigits(s, in, 400);
    }
    if (in.Small(3) == 0) {
      s.push_back(in.Small(2) ? 'e' : 'E');
      s += in.Pick(kSigns);
      AppendDigits(s, in, 8);
    }
  }
  AppendSpace(s, in);
  static constexpr char kAlphabet[] = "0123456789+-.eE \tx";
  Mutate(s, in, kAlphabet, sizeof kAlphabet - 1);
  return s;
}

std::string FuzzPathText(FuzzInput& in) {
  std::string path;
  if (in.Small(4) == 0) {
    static constexpr char kAlphabet[] = "0123456789xX=,/-a \t'%C";
    for (std::int32_t n = in.Small(24); n > 0; --n) path.push_back(kAlphabet[in.Small(sizeof kAlphabet - 1)]);
    return path;
  }
  static const char* const kTerms[] = {
      "X=0", "X=0", "X=0", "X=1", "X=2", "0", "1", "2", "7", "0x0", "0x7FFFFFFF", "0xFFFFFFFF", "0x100000000",
      "0x", "-1", "-0", "-2147483648", "-2147483649", "2147483647", "2147483648", "X=2147483647",
      "X=2147483648", "X=", "X=-1", "X=0x1", "1,X=0", "X=0,1", "X=0,X=1", "1,2", "", " ", " 1 ", "a", ",",
      "0x1g",
      // Names, as the fuzzer's nodes carry them, and near misses.
      "'a'", "'a'", "'tags'", "'tags',X=1", "X=1,'a'", "''", "'%C3%A9'", "'%c3%a9'", "'a%20b'", "'a b'",
      "'a',7", "'a','a'", "'", "'a", "'%ZZ'", "'%C3'", "'%ED%A0%80'", "'%F4%90%80%80'"};
  static const char* const kSeparators[] = {"/", "/", "/", "//", " / ", "/ ", "///"};
  // A run of one term, repeated, with now and then another term: a walk down a deep tree.
  const char* repeated = in.Pick(kTerms);
  const std::uint32_t segments = in.Small(2) ? in.U16() % 6000 : in.Small(64);
  const std::uint8_t mix = in.Byte();
  Xorshift noise = FuzzNoise(in);
  constexpr std::uint32_t kTermCount = sizeof kTerms / sizeof kTerms[0];
  constexpr std::uint32_t kSeparatorCount = sizeof kSeparators / sizeof kSeparators[0];
  if (in.Small(2)) path += in.Pick(kSeparators);
  for (std::uint32_t i = 0; i < segments; ++i) {
    if (i) path += mix < 16 ? kSeparators[noise.Below(kSeparatorCount)] : "/";
    path += mix < 64 && noise.Below(8) == 0 ? kTerms[noise.Below(kTermCount)] : repeated;
  }
  if (in.Small(4) == 0) path += in.Pick(kSeparators);
  return path;
}

namespace {

// A JSON number of up to hundreds of digits before and after the point (with runs of leading and
// trailing zeros), and exponents at the edges of the reals or far past them.
void AppendJsonNumber(std::u16string& text, Xorshift& noise) {
  auto digits = [&](std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(u'0' + noise.Below(10)));
  };
  auto length = [&] { return noise.Below(4) == 0 ? noise.Below(700) : noise.Below(20); };
  if (noise.Below(2)) text.push_back(u'-');
  if (noise.Below(6) == 0) {
    text.push_back(u'0');
  } else {
    text.push_back(static_cast<char16_t>(u'1' + noise.Below(9)));
    digits(length());
    if (noise.Below(4) == 0) text.append(noise.Below(400), u'0');
  }
  if (noise.Below(2)) {
    text.push_back(u'.');
    if (noise.Below(4) == 0) text.append(noise.Below(400), u'0');
    digits(1 + length());
  }
  if (noise.Below(2)) {
    static constexpr std::uint32_t kEdges[] = {0, 22, 23, 307, 308, 309, 323, 324, 325, 342, 343, 400, 99999};
    text.push_back(noise.Below(2) ? u'e' : u'E');
    const std::uint32_t sign = noise.Below(3);
    if (sign) text.push_back(sign == 1 ? u'-' : u'+');
    std::uint64_t e = noise.Below(3) ? kEdges[noise.Below(std::size(kEdges))] + noise.Below(5)
                                     : static_cast<std::uint64_t>(noise.Next()) * noise.Next();
    for (const char c : std::to_string(e)) text.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace

namespace {

void AppendAscii(std::u16string& text, const char* ascii) {
  while (*ascii) text.push_back(static_cast<unsigned char>(*ascii++));
}

// JSON values in the grammar of RFC 8259, each scalar in the writer's own form (`exact`) or not:
// plain objects of keys the typed form and services use, duplicates and the empty key among them;
// objects under "#jk" with the typed form's keys in its order or near it, values that fit their type
// or do not; booleans, null, integers at the edges of 32 and 64 bits, -0, reals, and strings.
class JsonGrammar {
 public:
  JsonGrammar(Xorshift& noise, std::u16string& text) : noise_(noise), text_(text) {}

  bool exact() const { return exact_; }

  void Value(std::uint32_t depth) {
    const std::uint32_t k = noise_.Below(depth >= kDeepest || text_.size() > kLongest ? 6 : 12);
    switch (k) {
      case 0:
        Scalar();
        break;
      case 1:
        AppendAscii(text_, noise_.Below(3) == 0 ? "null" : noise_.Below(2) ? "true" : "false");
        break;
      case 2:
      case 3:
        Integer();
        break;
      case 4:
        Real();
        break;
      case 5:
        String(kStrings);
        break;
      case 6:
      case 7:
        Array(depth);
        break;
      case 8:
      case 9:
        Object(depth);
        break;
      default:
        Typed(depth);
        break;
    }
  }

 private:
  static constexpr std::uint32_t kDeepest = 12;
  static constexpr std::size_t kLongest = 20000;
  static constexpr const char* kStrings[] = {"",    "abc",      "#jk",        "type",     "LIST", "OBJECT",
                                             "NaN", "Infinity", "2000-01-01", "12:00:00", "00ab", "a b"};
  static constexpr const char* kKeys[] = {"a",     "b",        "",     "#jk",  "id",   "name", "value",
                                          "items", "children", "type", "$ref", "tags", "data", "a"};
  static constexpr const char* kTypes[] = {"I1",   "I2",    "I4",     "I8",     "U1",     "U2",
                                           "U4",   "U8",    "R4",     "R8",     "DATE",   "I2[]",
                                           "U8[]", "R4[]",  "DATE[]", "BYTES",  "STRING", "WSTRING",
                                           "LIST", "EMPTY", "BOOL",   "OBJECT", "NUMBER", "i2"};

  template <std::size_t N>
  void String(const char* const (&table)[N]) {
    text_.push_back(u'"');
    AppendAscii(text_, table[noise_.Below(N)]);
    text_.push_back(u'"');
  }

  void Scalar() {
    // Texts that read as a value the writer writes in another form.
    static constexpr const char* kOther[] = {
        "-0",          "1E2",     "1.50", "0e0", "18446744073709551616", "-9223372036854775809",
        "\"\\u0041\"", "\"\\/\"", "1e400"};
    AppendAscii(text_, kOther[noise_.Below(std::size(kOther))]);
    exact_ = false;
  }

  void Integer() {
    static constexpr const char* kIntegers[] = {"0",
                                                "1",
                                                "-1",
                                                "7",
                                                "127",
                                                "-128",
                                                "255",
                                                "200",
                                                "65535",
                                                "2147483647",
                                                "2147483648",
                                                "-2147483648",
                                                "-2147483649",
                                                "4294967295",
                                                "9223372036854775807",
                                                "9223372036854775808",
                                                "-9223372036854775808",
                                                "18446744073709551615"};
    AppendAscii(text_, kIntegers[noise_.Below(std::size(kIntegers))]);
  }

  void Real() {
    static constexpr const char* kReals[] = {"2.5", "-0.0", "1.0", "0.1", "1e21", "1e23", "-1.5", "0.0"};
    AppendAscii(text_, kReals[noise_.Below(std::size(kReals))]);
  }

  void Key(const char* key) {
    text_.push_back(u'"');
    AppendAscii(text_, key);
    AppendAscii(text_, "\":");
  }

  void Array(std::uint32_t depth) {
    text_.push_back(u'[');
    for (std::uint32_t n = noise_.Below(5), i = 0; i < n; ++i) {
      if (i) text_.push_back(u',');
      Value(depth + 1);
    }
    text_.push_back(u']');
  }

  void Object(std::uint32_t depth) {
    text_.push_back(u'{');
    for (std::uint32_t n = noise_.Below(5), i = 0; i < n; ++i) {
      if (i) text_.push_back(u',');
      Key(kKeys[noise_.Below(std::size(kKeys))]);
      Value(depth + 1);
    }
    text_.push_back(u'}');
  }

  // {"#jk":T,"id":..,"name":..,"value":..,"items":[..],"children":[..]}: half the time with the keys
  // and the kind of value its type takes, else each key there or not; now and then two keys swapped
  // or one given twice, or a value of another kind.
  void Typed(std::uint32_t depth) {
    static constexpr const char* kKeyNames[] = {"#jk", "id", "name", "value", "items", "children"};
    const std::uint32_t type = noise_.Below(std::size(kTypes));
    const std::string_view name = kTypes[type];
    const bool listed = name == "LIST" || name == "OBJECT";
    const bool fitting = noise_.Below(2);
    std::uint32_t order[7] = {0, 1, 2, 3, 4, 5};
    std::uint32_t count = 6;
    if (noise_.Below(6) == 0) std::swap(order[noise_.Below(6)], order[noise_.Below(6)]);
    if (noise_.Below(8) == 0) order[count++] = noise_.Below(6);
    text_.push_back(u'{');
    bool first = true;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t key = order[i];
      bool present = key == 0 ? noise_.Below(16) != 0 : noise_.Below(2) == 0;
      if (fitting && key == 3) present = !listed && name != "EMPTY";
      if (fitting && key == 4) present = listed;
      if (!present) continue;
      if (!first) text_.push_back(u',');
      first = false;
      Key(kKeyNames[key]);
      if (noise_.Below(10) == 0) {
        Value(depth + 1);  // any value at all
        continue;
      }
      switch (key) {
        case 0:
          text_.push_back(u'"');
          AppendAscii(text_, kTypes[type]);
          text_.push_back(u'"');
          break;
        case 1:
          Integer();
          break;
        case 2:
          String(kKeys);
          break;
        case 3:
          if (name.ends_with("[]") || (name == "STRING" && noise_.Below(4) == 0)) {
            Array(depth);  // an array's elements, or narrow text's units
          } else if (name[0] == 'R') {
            noise_.Below(3) ? Real() : String(kStrings);
          } else if (name == "BOOL") {
            AppendAscii(text_, noise_.Below(2) ? "true" : "7");
          } else if (name[0] == 'I' || name[0] == 'U') {
            Integer();
          } else if (name == "DATE" || name == "BYTES" || name == "STRING" || name == "WSTRING") {
            String(kStrings);
          } else {
            Value(depth + 1);
          }
          break;
        default:
          Array(depth);
          break;
      }
    }
    text_.push_back(u'}');
  }

  Xorshift& noise_;
  std::u16string& text_;
  bool exact_ = true;
};

// Tokens of JSON and of the typed form in any order: mostly not JSON at all.
std::u16string JsonTokens(FuzzInput& in) {
  static const char* const kTokens[] = {"{",
                                        "}",
                                        "[",
                                        "]",
                                        ",",
                                        ":",
                                        " ",
                                        "\n",
                                        "\"id\"",
                                        "\"#jk\"",
                                        "\"#jk\"",
                                        "\"type\"",
                                        "\"name\"",
                                        "\"name\"",
                                        "\"value\"",
                                        "\"items\"",
                                        "\"children\"",
                                        "\"I1\"",
                                        "\"I2\"",
                                        "\"I4\"",
                                        "\"I8\"",
                                        "\"U1\"",
                                        "\"U8\"",
                                        "\"R4\"",
                                        "\"R8\"",
                                        "\"DATE\"",
                                        "\"I2[]\"",
                                        "\"U8[]\"",
                                        "\"R4[]\"",
                                        "\"DATE[]\"",
                                        "\"BYTES\"",
                                        "\"STRING\"",
                                        "\"WSTRING\"",
                                        "\"LIST\"",
                                        "\"EMPTY\"",
                                        "\"BOOL\"",
                                        "\"OBJECT\"",
                                        "\"BOOL\"",
                                        "\"OBJECT\"",
                                        "0",
                                        "-1",
                                        "127",
                                        "128",
                                        "-129",
                                        "255",
                                        "65535",
                                        "65536",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483649",
                                        "4294967296",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "18446744073709551615",
                                        "18446744073709551615",
                                        "18446744073709551616",
                                        "-0",
                                        "-0",
                                        "1.5",
                                        "-0.0",
                                        "1e400",
                                        "3.4028235e38",
                                        "3.5e38",
                                        "5e-324",
                                        "\"NaN\"",
                                        "\"Infinity\"",
                                        "\"-Infinity\"",
                                        "\"2000-01-01\"",
                                        "\"2012-04-27T01:02:03.000045\"",
                                        "\"12:00:00\"",
                                        "\"\"",
                                        "\"00ab\"",
                                        "\"abc\"",
                                        "\"\\u00e9\\n\\\"\"",
                                        "\"\\uD83D\\uDE00\"",
                                        "\"\\uD800\"",
                                        "\"\\uDC00\"",
                                        "true",
                                        "false",
                                        "null",
                                        "\"x",
                                        "1.",
                                        "01",
                                        "1.11111111111111111e-342",
                                        "0e-23",
                                        "-0e-60",
                                        "0e400",
                                        "0.0e99999",
                                        "1.8e308",
                                        "1.7976931348623159e308",
                                        "2e-324",
                                        "1e23",
                                        "\"\\ud800\"",
                                        "\"a\\udbffb\"",
                                        "\"\\ude00\\ud83d\""};
  Xorshift noise = FuzzNoise(in);
  const std::uint32_t count = 1 + noise.Below(in.Small(4) == 0 ? 3000 : 60);
  std::u16string text;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t k = noise.Below(100);
    if (k < 3) {
      text.push_back(static_cast<char16_t>(noise.Next()));  // any unit, a lone surrogate or zero too
    } else if (k < 8) {
      text.append(1 + noise.Below(64), noise.Below(2) ? u'[' : u'{');  // deep nesting
    } else if (k < 20) {
      AppendJsonNumber(text, noise);
    } else {
      const char* token = kTokens[noise.Below(std::size(kTokens))];
      while (*token) text.push_back(static_cast<unsigned char>(*token++));
    }
  }
  return text;
}

}  // namespace

std::u16string FuzzJsonText(FuzzInput& in, bool* exact) {
  *exact = false;
  // Now and then the text itself, a byte a unit: the seed corpus's texts come this way.
  if (in.Small(8) == 0) {
    std::u16string text;
    for (std::uint32_t n = in.U16(); n > 0 && !in.Empty(); --n) text.push_back(in.Byte());
    return text;
  }
  if (in.Small(3) == 0) return JsonTokens(in);
  Xorshift noise = FuzzNoise(in);
  std::u16string text;
  JsonGrammar grammar(noise, text);
  grammar.Value(0);
  *exact = grammar.exact();
  // Now and then a few units changed: texts near JSON, and JSON of other values.
  if (in.Small(8) == 0) {
    for (std::int32_t n = in.Small(3) + 1; n > 0; --n) {
      static constexpr char16_t kUnits[] = u"{}[],:\"#0-e.tn ";
      const std::size_t at = in.U16() % (text.size() + 1);
      const char16_t unit = kUnits[in.Small(sizeof kUnits / 2 - 1)];
      if (at < text.size() && in.Small(2)) {
        text[at] = unit;
      } else {
        text.insert(at, 1, unit);
      }
    }
    *exact = false;
  }
  return text;
}

}  // namespace jksd7test
