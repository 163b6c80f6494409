// Random JSON documents, spelled every way RFC 8259 allows (white space, every escape, every number
// text), read and written back: the same JSON value member for member, name for name and number for
// number, duplicates and lone surrogates too; and read as the plain mapping says, node for node.
// Typed objects' exact texts and near misses sit among the members.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "jksd7/json_text.h"
#include "tests/jksd7/json_client.h"
#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

// A JSON value as RFC 8259 has it, with the library's split of numbers: an integer's text that fits
// 64 bits signed or unsigned is that integer; every other number, "-0" among them, a real.
struct Value {
  // The kind says which of the fields below counts; the others may hold leftovers, as u does for a
  // kInt that was read through strtoull.
  enum Kind { kNull, kBool, kInt, kUint, kReal, kString, kArray, kObject } kind = kNull;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::u16string s;
  // In text order with duplicates kept; names runs parallel to it, one entry for each member.
  std::vector<Value> members;
  std::vector<std::u16string> names;  // the members' keys; an array's are empty

  // Compares only the field that the kind selects. Order counts for arrays and objects alike, so
  // two objects with the same members in another order differ.
  bool operator==(const Value& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case kNull:
        return true;
      case kBool:
        return b == o.b;
      case kInt:
        return i == o.i;
      case kUint:
        return u == o.u;
      case kReal:
        // By bits, because == would take -0.0 and 0.0 for the same number.
        return std::memcmp(&d, &o.d, sizeof d) == 0;
      case kString:
        return s == o.s;
      default:
        return members == o.members && names == o.names;
    }
  }
};

// A small reader of JSON text into Values, for texts known to be valid.
class TextReader {
 public:
  // Keeps a view only, so the text must outlive the reader.
  explicit TextReader(std::u16string_view text) : t_(text) {}
  // Reads one value and expects nothing but white space after it.
  Value Read() {
    Value v = Next();
    Space();
    EXPECT_EQ(at_, t_.size()) << "text after the value";
    return v;
  }

 private:
  void Space() {
    while (at_ < t_.size() && (t_[at_] == u' ' || t_[at_] == u'\t' || t_[at_] == u'\n' || t_[at_] == u'\r'))
      ++at_;
  }
  // Reads the value at at_ and leaves at_ just behind it, calling itself for members. Units are
  // taken without a check for the end of the text, which is why the text has to be valid.
  Value Next() {
    Space();
    Value v;
    const char16_t c = t_[at_];
    if (c == u'{' || c == u'[') {
      v.kind = c == u'{' ? Value::kObject : Value::kArray;
      ++at_;
      Space();
      const char16_t close = c == u'{' ? u'}' : u']';
      // Each turn takes one member and the comma after it, if there is one. The white space is
      // skipped before the test, so the closing bracket is seen at once, also in "[ ]".
      while (t_[at_] != close) {
        std::u16string name;
        if (v.kind == Value::kObject) {
          Space();
          name = String();
          Space();
          ++at_;  // ':'
        }
        // An array pushes an empty name too, which keeps names and members the same length.
        v.names.push_back(std::move(name));
        v.members.push_back(Next());
        Space();
        if (t_[at_] == u',') ++at_;
        Space();
      }
      ++at_;
    } else if (c == u'"') {
      v.kind = Value::kString;
      v.s = String();
    } else if (c == u't' || c == u'f' || c == u'n') {
      v.kind = c == u'n' ? Value::kNull : Value::kBool;
      v.b = c == u't';
      // "false" has five letters, "true" and "null" four.
      at_ += c == u'f' ? 5 : 4;
    } else {
      std::string number;
      // The cast keeps only the low byte, so U+0130 would pass for '0' (0x30); the test against
      // 0x80 rules such units out.
      while (at_ < t_.size() && std::strchr("+-.0123456789eE", static_cast<char>(t_[at_])) && t_[at_] < 0x80)
        number.push_back(static_cast<char>(t_[at_++]));
      v = Number(number);
    }
    return v;
  }
  // Text without a point or exponent is tried as a 64-bit integer first. What does not fit falls
  // through to strtod: "18446744073709551615" is a kUint, while "18446744073709551616" sets ERANGE
  // and becomes a real.
  static Value Number(const std::string& text) {
    Value v;
    const bool integer = text.find_first_of(".eE") == std::string::npos;
    // strtoll and strtoull set errno on overflow but never clear it, so a stale ERANGE would turn
    // a good integer into a real.
    errno = 0;
    if (integer && text != "-0") {
      if (text[0] == '-') {
        v.i = std::strtoll(text.c_str(), nullptr, 10);
        v.kind = Value::kInt;
      } else {
        v.u = std::strtoull(text.c_str(), nullptr, 10);
        // 9223372036854775807 is still a kInt; one more makes it a kUint.
        v.kind = v.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? Value::kUint
                                                                                            : Value::kInt;
        v.i = static_cast<std::int64_t>(v.u);
      }
      if (errno != ERANGE) return v;
    }
    // Drops the clamped integer and its kind, left by an overflow.
    v = Value{};
    v.kind = Value::kReal;
    v.d = std::strtod(text.c_str(), nullptr);
    return v;
  }
  std::u16string String() {
    std::u16string s;
    ++at_;  // '"'
    while (t_[at_] != u'"') {
      char16_t c = t_[at_++];
      if (c == u'\\') {
        const char16_t e = t_[at_++];
        switch (e) {
          case u'b':
            c = 8;
            break;
          case u'f':
            c = 12;
            break;
          case u'n':
            c = 10;
            break;
          case u'r':
            c = 13;
            break;
          case u't':
            c = 9;
            break;
          case u'u':
            c = static_cast<char16_t>(
                std::stoul(std::string(t_.begin() + at_, t_.begin() + at_ + 4), nullptr, 16));
            at_ += 4;
            break;
          default:
            c = e;  // " \ /
        }
      }
      s.push_back(c);
    }
    ++at_;
    return s;
  }

  // The text being read, not owned.
  std::u16string_view t_;
  // Index of the next unread unit.
  std::size_t at_ = 0;
};

// Random values and every spelling of them.
class DocumentMaker {
 public:
  // The seed alone decides what this maker produces, so a seed reported by a failing test brings
  // its document back.
  explicit DocumentMaker(std::uint32_t seed) : rng_(Xorshift::Seeded(seed)) {}

  // A random value, and its text spelled with random white space, escapes and number texts.
  std::u16string Make(int depth) {
    std::u16string out;
    Spell(depth, out);
    return out;
  }

 private:
  // Adds at most one white space unit, in about one of four calls. Below(4) leaves out the fifth
  // element of kSpace, its closing zero.
  void Space(std::u16string& out) {
    static const char16_t kSpace[] = u" \t\n\r";
    if (rng_.Below(4) == 0) out.push_back(kSpace[rng_.Below(4)]);
  }
  void Spell(int depth, std::u16string& out) {
    Space(out);
    // At depth 0 only the kinds 0 to 7 can come up, all without members, which ends the recursion.
    // Above it 8 is an array, 9 a typed text, and 10 and 11 both an object.
    const std::uint32_t kind = depth > 0 ? rng_.Below(12) : rng_.Below(8);
    switch (kind) {
      case 0:
        out += u"null";
        break;
      case 1:
        out += rng_.Below(2) ? u"true" : u"false";
        break;
      case 2:
      case 3:
        Integer(out);
        break;
      case 4:
        Real(out);
        break;
      case 5:
      case 6:
      case 7:
        out.push_back(u'"');
        Units(out);
        out.push_back(u'"');
        break;
      case 8:
        out.push_back(u'[');
        // k counts down, so the last element is the one with k == 1 and gets no comma after it.
        for (std::uint32_t k = rng_.Below(5); k > 0; --k) {
          Spell(depth - 1, out);
          if (k > 1) out.push_back(u',');
        }
        Space(out);
        out.push_back(u']');
        break;
      case 9:
        Typed(depth, out);
        break;
      default:
        Object(depth, out);
    }
    Space(out);
  }
  // Writes up to five members. Half of the keys come from a short table that includes the words
  // typed objects use, so duplicates and keys such as "#jk" in unexpected places turn up often.
  void Object(int depth, std::u16string& out) {
    static const std::u16string kKeys[] = {u"#jk",      u"id",   u"name", u"value", u"items",
                                           u"children", u"type", u"$ref", u""};
    out.push_back(u'{');
    const std::uint32_t count = rng_.Below(6);
    for (std::uint32_t k = 0; k < count; ++k) {
      Space(out);
      out.push_back(u'"');
      if (rng_.Below(2)) {
        out += kKeys[rng_.Below(std::size(kKeys))];
      } else {
        Units(out);
      }
      out.push_back(u'"');
      Space(out);
      out.push_back(u':');
      Spell(depth - 1, out);
      if (k + 1 < count) out.push_back(u',');
    }
    Space(out);
    out.push_back(u'}');
  }
  // A typed object's exact text (or one key short of it, or one value off): from the library's own
  // writing of a node that plain JSON cannot hold.
  void Typed(int depth, std::u16string& out) {
    static const char* const kTexts[] = {
        R"({"#jk":"I2","value":5})",
        R"({"#jk":"I4","id":3,"value":5})",
        R"({"#jk":"BOOL","id":2,"value":true})",
        R"({"#jk":"R4","value":0.1})",
        R"({"#jk":"R8","value":"NaN"})",
        R"({"#jk":"U8","value":5})",
        R"({"#jk":"DATE","value":"2000-01-01"})",
        R"({"#jk":"BYTES","value":"00ff"})",
        R"({"#jk":"I2[]","value":[1,2,3]})",
        R"({"#jk":"EMPTY","name":"n"})",
        R"({"#jk":"LIST","id":9,"items":[1,2]})",
        R"({"#jk":"OBJECT","items":[{"#jk":"WSTRING","name":"#jk","value":"I2"},{"#jk":"I4","name":"value","value":5}]})",
        R"({"#jk":"WSTRING","name":"#jk","value":"I2"})",
    };
    std::string text = kTexts[rng_.Below(std::size(kTexts))];
    // The search starts at 1 to pass the opening brace. A text with an inner bracket, "I2[]"
    // included, is left unchanged: cutting {"#jk":"I2[]","value":[1,2,3]} at its last comma would
    // leave an array open, and the document must stay valid JSON.
    const bool flat = text.find_first_of("[{", 1) == std::string::npos;
    switch (flat ? rng_.Below(4) : 3) {
      // {"#jk":"I2","value":5} becomes {"#jk":"I2"}.
      case 0:  // a key short
        if (const std::size_t comma = text.rfind(','); comma != std::string::npos)
          text = text.substr(0, comma) + "}";
        break;
      // {"#jk":"I2","value":5} becomes {"#jk":"I2","value":[5]}: still valid JSON, but the value
      // is now an array.
      case 1:  // a value off
        if (const std::size_t colon = text.rfind(':'); colon != std::string::npos)
          text.insert(colon + 1, 1, '[');
        if (text.back() == '}') text.insert(text.size() - 1, 1, ']');
        break;
      default:
        break;
    }
    out += Wide(text);
    if (depth > 0 && rng_.Below(2)) {
      // As a member of an object, where "name" may not stand.
      out.insert(out.size() - text.size(), u"{\"k\":");
      out.push_back(u'}');
    }
  }
  // Half of the numbers sit at or just beyond the limits of 32 and 64 bits, where the kind of
  // number or the size of the node changes.
  void Integer(std::u16string& out) {
    static const char* const kEdges[] = {"0",
                                         "-0",
                                         "-1",
                                         "2147483647",
                                         "-2147483648",
                                         "2147483648",
                                         "-2147483649",
                                         "9223372036854775807",
                                         "-9223372036854775808",
                                         "9223372036854775808",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "-9223372036854775809",
                                         "123456789012345678901234567890"};
    if (rng_.Below(2)) {
      out += Wide(kEdges[rng_.Below(std::size(kEdges))]);
    } else {
      // The right shift by 0 to 62 bits varies the length of the number; without it nearly all
      // would have 18 or 19 digits.
      const std::int64_t v =
          static_cast<std::int64_t>(static_cast<std::uint64_t>(rng_.Next()) << 32 ^ rng_.Next()) >>
          rng_.Below(63);
      out += Wide(std::to_string(v));
    }
  }
  // Every text written here holds a point or an exponent, so TextReader::Number takes it as a real
  // and not as an integer.
  void Real(std::u16string& out) {
    char text[64];
    double d;
    // Random bits taken as a double give very large and very small magnitudes as readily as common
    // ones. Infinities and NaN are drawn again, as JSON has no number text for them.
    do {
      const std::uint64_t w = static_cast<std::uint64_t>(rng_.Next()) << 43 ^
                              static_cast<std::uint64_t>(rng_.Next()) << 21 ^ rng_.Next();
      std::memcpy(&d, &w, sizeof d);
    } while (!std::isfinite(d));
    switch (rng_.Below(5)) {
      case 0:
        std::snprintf(text, sizeof text, "%.17e", d);
        break;
      case 1:
        std::snprintf(text, sizeof text, "%.3E", d);
        break;
      case 2: {
        // Zeros of both signs in several spellings, and the edges of the type: 5e-324 is the
        // smallest double above zero, 1.7976931348623157e308 the largest finite one, and
        // 2.2250738585072011e-308 lies just under the smallest normal one.
        static const char* const kReals[] = {"-0.0",
                                             "0.0",
                                             "0e5",
                                             "-0E-3",
                                             "1.5",
                                             "1e21",
                                             "1E+2",
                                             "5e-324",
                                             "1.7976931348623157e308",
                                             "2.2250738585072011e-308",
                                             "0.1"};
        std::snprintf(text, sizeof text, "%s", kReals[rng_.Below(std::size(kReals))]);
        break;
      }
      default:
        std::snprintf(text, sizeof text, "%.*g", 1 + static_cast<int>(rng_.Below(17)), d);
        // With few digits %g may print a bare integer: 3.2 at one digit gives "3", which would be
        // read as an integer, so it becomes "3.5".
        if (!std::strpbrk(text, ".e")) std::strcat(text, ".5");
    }
    out += Wide(text);
  }
  // Units of every kind: plain, escaped in each way, non-ASCII, pairs and lone halves.
  void Units(std::u16string& out) {
    static const char* const kEscapes[] = {
        "\\\"",    "\\\\",           "\\/",     "\\b",    "\\f", "\\n", "\\r", "\\t", "\\u00e9", "\\u00E9",
        "\\u0000", "\\ud83d\\ude00", "\\uD800", "\\udfff"};
    // Up to five pieces. A lone high half may land right before a lone low one and form a pair;
    // that does no harm, since texts are compared unit by unit.
    for (std::uint32_t n = rng_.Below(6); n > 0; --n) {
      switch (rng_.Below(5)) {
        case 0:
          out += Wide(kEscapes[rng_.Below(std::size(kEscapes))]);
          break;
        case 1:
          // From 0xA0 to 0xD7FE: above the control characters and below the surrogates, so a lone
          // half comes only from an escape.
          out.push_back(static_cast<char16_t>(0xA0 + rng_.Below(0xD7FF - 0xA0)));
          break;
        case 2:
          out += u"\U0001F600";
          break;
        default:
          out.push_back(static_cast<char16_t>(u'a' + rng_.Below(26)));
      }
    }
  }

  // The only state. Each draw moves it on, so adding or reordering draws changes the documents
  // that all seeds stand for.
  Xorshift rng_;
};

// A node read from plain JSON against the value it was read from: the mapping of each kind.
void ExpectNodeOf(NodeHandle h, const Value& v, const std::string& where) {
  // where is the path of member indexes from the root, such as "root/0/2", so a failure deep in a
  // tree names its node.
  SCOPED_TRACE(where);
  const jk::NodeRecord info = Info(h);
  switch (v.kind) {
    case Value::kNull:
      EXPECT_EQ(info.type, jk::NT_EMPTY);
      break;
    case Value::kBool: {
      EXPECT_EQ(info.type, jk::NT_INT);
      EXPECT_EQ(info.size, 2);
      EXPECT_EQ(MarksOf(h), jk::JK_MARK_BOOLEAN);
      // Neither -1 nor 0, so a read that leaves it unwritten cannot pass.
      std::int16_t b = 7;
      EXPECT_TRUE(ReadAs(h, jk::NT_INT, &b));
      EXPECT_EQ(b, v.b ? -1 : 0);
      break;
    }
    case Value::kInt: {
      // An integer within 32 bits gets a node of 4 bytes, others 8: 2147483647 is narrow,
      // 2147483648 is not. It is then read into a variable of the node's own width.
      const bool narrow =
          v.i >= std::numeric_limits<std::int32_t>::min() && v.i <= std::numeric_limits<std::int32_t>::max();
      EXPECT_EQ(info.type, jk::NT_INT);
      EXPECT_EQ(info.size, narrow ? 4 : 8);
      std::int64_t i = 0;
      if (narrow) {
        std::int32_t i4 = 0;
        EXPECT_TRUE(ReadAs(h, jk::NT_INT, &i4));
        i = i4;
      } else {
        EXPECT_TRUE(ReadAs(h, jk::NT_INT, &i));
      }
      EXPECT_EQ(i, v.i);
      break;
    }
    case Value::kUint: {
      EXPECT_EQ(info.type, jk::NT_UINT);
      std::uint64_t u = 0;
      EXPECT_TRUE(ReadAs(h, jk::NT_UINT, &u));
      EXPECT_EQ(u, v.u);
      break;
    }
    case Value::kReal: {
      EXPECT_EQ(info.type, jk::NT_REAL);
      double d = 0;
      EXPECT_TRUE(ReadAs(h, jk::NT_REAL, &d));
      // By bits, so that a lost sign of -0.0 shows.
      EXPECT_EQ(std::memcmp(&d, &v.d, sizeof d), 0) << d << " for " << v.d;
      break;
    }
    case Value::kString: {
      EXPECT_EQ(info.type, jk::NT_WSTRING);
      // One unit more than the text, so even an empty string has a buffer to pass. The capacity is
      // in bytes: "ab" makes three units and 6 bytes.
      std::vector<char16_t> units(v.s.size() + 1);
      jk::NodeRecord r = Record(jk::NT_WSTRING, info.size, 1, units.data());
      r.handle = h;
      r.capacity = static_cast<std::int32_t>(2 * units.size());
      EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
      EXPECT_EQ(std::u16string(units.data(), v.s.size()), v.s);
      break;
    }
    default: {
      EXPECT_EQ(info.type, jk::NT_LIST);
      // Arrays and objects are both lists; only the mark tells them apart, which matters most for
      // [] and {}.
      EXPECT_EQ(MarksOf(h), v.kind == Value::kObject ? jk::JK_MARK_OBJECT : 0);
      // Stops here on a wrong count, before the loop asks for items that may not exist. Only this
      // call returns; the callers go on with their other members.
      ASSERT_EQ(info.count, static_cast<std::int32_t>(v.members.size()));
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        Owned m = GetItem(h, static_cast<std::int32_t>(k));
        EXPECT_EQ(NameOf(m.get()), v.names[k]);
        ExpectNodeOf(m.get(), v.members[k], where + "/" + std::to_string(k));
      }
    }
  }
}

// Whether a value holds an object whose first key is "#jk", which may be typed.
bool MayHoldTyped(const Value& v) {
  // Only the first key counts: {"id":1,"#jk":"I2"} is still compared as plain. Skipping an object
  // that proves to be plain costs some coverage but cannot cause a false failure.
  if (v.kind == Value::kObject && !v.members.empty() && v.names[0] == u"#jk") return true;
  for (const Value& m : v.members) {
    if (MayHoldTyped(m)) return true;
  }
  return false;
}

class JsonDocuments : public LibraryTest {};

// The text takes two ways: through the library into a tree, and through TextReader into a Value.
// The tree is then written compact and indented, and each writing has to read back as that same
// Value.
TEST_F(JsonDocuments, EveryDocumentWritesBackAsTheSameValueAndReadsAsThePlainMappingSays) {
  std::size_t plainDocuments = 0;
  for (std::uint32_t seed = 1; seed <= 20000; ++seed) {
    SCOPED_TRACE(seed);
    DocumentMaker maker(seed);
    const std::u16string text = maker.Make(5);
    Owned tree = FromJson(std::u16string_view(text));
    ASSERT_TRUE(tree) << GetLastError().text << "\n" << AsciiOf(text);
    const Value value = TextReader(text).Read();
    for (std::int32_t indent : {0, 2}) {
      const std::optional<std::u16string> written = ToJson(tree.get(), indent);
      ASSERT_TRUE(written) << GetLastError().text;
      EXPECT_TRUE(TextReader(*written).Read() == value) << AsciiOf(text) << "\nwritten as\n"
                                                        << AsciiOf(*written);
      // And the written text is the tree's own: read again, it writes the same.
      Owned again = FromJson(std::u16string_view(*written));
      ASSERT_TRUE(again) << GetLastError().text;
      // Compares the texts exactly, where the check above compares values, so a spelling that
      // changes from one writing to the next is caught.
      EXPECT_EQ(ToJson(again.get(), indent), written);
    }
    // A typed object may become a node of another type than a list, so ExpectNodeOf applies only
    // to documents without one.
    if (!MayHoldTyped(value)) {
      ++plainDocuments;
      ExpectNodeOf(tree.get(), value, "root");
    }
    // Expectations do not end the test, so without this one fault could be reported for thousands
    // of seeds.
    if (HasFailure()) break;
  }
  // Keeps the mapping check from running on next to nothing if the mix of generated documents
  // changes.
  EXPECT_GT(plainDocuments, 5000u);
}

// What one of the readers makes of a text: the tree, as the writer gives it, or nothing for a refusal.
std::optional<std::u16string> ReadWith(std::u16string_view text, jksd7::JsonReaders readers) {
  jk::JsonRecord r{};
  r.text = text.data();
  r.length = static_cast<std::int32_t>(text.size());
  if (jksd7::NodeFromJsonWith(&r, readers) != 1) return std::nullopt;
  Owned tree(r.handle);
  std::optional<std::u16string> written = ToJson(tree.get(), 0);
  // A failed writing would also return nothing and look like a refusal; this reports it as a
  // failure.
  EXPECT_TRUE(written) << GetLastError().text;
  return written;
}

// The text one unit away: a unit that JSON's grammar turns on put in, taken out, or put in another's
// place, somewhere.
std::u16string OneUnitAway(std::u16string text, Xorshift& rng) {
  static constexpr char16_t kUnits[] = {u'"', u'\\', u'u',  u'/',  u'b', u'D', u'8',   u'C',   u'0', u'9',
                                        u'-', u'.',  u'e',  u'E',  u'+', u',', u':',   u'{',   u'}', u'[',
                                        u']', u' ',  u'\t', u'\n', 0,    0x1F, 0xD800, 0xDC00, u'n', u't'};
  // An empty text has no position to draw and nothing to take out or replace, so it can only get a
  // unit put in.
  const std::size_t at = text.empty() ? 0 : rng.Below(static_cast<std::uint32_t>(text.size()));
  const char16_t unit = kUnits[rng.Below(std::size(kUnits))];
  switch (text.empty() ? 0 : rng.Below(3)) {
    case 0:
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), unit);
      break;
    case 1:
      text.erase(at, 1);
      break;
    default:
      // The unit drawn may equal the one it replaces, and other changes may leave valid JSON too,
      // so callers cannot count on a refusal.
      text[at] = unit;
  }
  return text;
}

TEST_F(JsonDocuments, TheQuickReaderTakesTheTextsTheCarefulOneTakesAsTheSameTrees) {
  // Every text goes through the quick reader first, and only what it refuses through RapidJSON's:
  // the two must take the same texts, valid ones and the near misses around them, as the same trees.
  std::size_t refused = 0;
  for (std::uint32_t seed = 1; seed <= 5000; ++seed) {
    SCOPED_TRACE(seed);
    const std::u16string document = DocumentMaker(seed).Make(4);
    // A generator apart from the maker's, so the changes drawn here leave the documents as they
    // are.
    Xorshift rng = Xorshift::Seeded(seed);
    for (int k = 0; k < 4; ++k) {
      // The document itself first, then three near misses, each one change away from the document
      // and not from the one before.
      const std::u16string text = k == 0 ? document : OneUnitAway(document, rng);
      const std::optional<std::u16string> quick = ReadWith(text, jksd7::JsonReaders::kQuickOnly);
      const std::optional<std::u16string> careful = ReadWith(text, jksd7::JsonReaders::kCarefulOnly);
      // Has to end the test on a difference: below, *careful is read after testing quick alone.
      ASSERT_EQ(quick.has_value(), careful.has_value()) << AsciiOf(text);
      if (quick) {
        EXPECT_EQ(*quick, *careful) << AsciiOf(text);
      } else {
        ++refused;
      }
      // Agreement is not enough for the unchanged document: two readers that both refused it would
      // agree as well.
      if (k == 0) {
        EXPECT_TRUE(quick) << AsciiOf(text);
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(refused, 1000u);  // the near misses hold many refused texts
}

TEST_F(JsonDocuments, CompactTextsWriteBackUnitForUnit) {
  // Texts spelled as the writer spells them come back as the very same text.
  const char* const kTexts[] = {
      R"({"a":1,"a":2,"":null,"b":[true,false,{"c":-0.0}],"d":"\u00E9\n"})",
      R"({"data":{"items":[{"id":1,"name":"x","tags":["a","b"]},{"id":2,"name":"y","tags":[]}]},"next":null})",
      R"([9223372036854775808,18446744073709551615,-9223372036854775808,2147483648,1.5,1e21,5e-324])",
      R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"f1","geometry":null}]})",
      R"({"$id":"x","$ref":"#/a","$schema":"s","items":[],"children":{},"value":1,"name":"n","id":0})",
      R"({"#jk":"I2","value":5,"extra":1})",
      R"({"k":{"#jk":"I2","name":"k","value":1}})",
      R"({"#jk":"OBJECT","items":[]})",
      R"({"\uD800":"\uDC00","#jk":1})",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    Owned tree = FromJson(text);
    ASSERT_TRUE(tree) << GetLastError().text;
    EXPECT_EQ(JsonOf(tree.get()), text);
  }
}

}  // namespace
}  // namespace jksd7test
