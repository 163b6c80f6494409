// Trees as JSON text and back: the exact text of every kind of node, round trips of random trees
// checked node by node, the plain mapping of JSON values, malformed and out-of-range texts with their
// errors, deep and wide documents, and the per-thread text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/jksd7/json_client.h"
#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

// The value of a node as stored: numbers and bytes read as their own type, text as 16-bit text.
std::vector<std::uint8_t> ValueOf(NodeHandle h, const jk::NodeRecord& info) {
  // The type is copied because narrow text is asked for as wide text below, so the record may name
  // another type than the one the node has.
  std::int32_t type = info.type;
  std::int32_t bytes;
  // Neither kind has a value to read, so both give an empty vector and compare equal here. A
  // list's items are compared as members by ExpectSameTree instead.
  if (type == jk::NT_EMPTY || type == jk::NT_LIST) return {};
  if (type == jk::NT_STRING || type == jk::NT_WSTRING) {
    type = jk::NT_WSTRING;
    // For text the size counts characters without the terminator, so one more 16-bit unit is
    // allowed for it: three characters need 2 * (3 + 1) = 8 bytes.
    bytes = 2 * (info.size + 1);
  } else if (type == jk::NT_BYTES) {
    bytes = info.size;
  } else {
    // For numbers and times the size is the width of one element and the count is how many there
    // are: an I2[] of three elements takes 2 * 3 = 6 bytes.
    bytes = info.size * info.count;
  }
  // The two spare bytes keep the buffer from being empty for an array or byte string of length 0.
  // Zero filling makes bytes the read leaves untouched equal in both vectors, so whole vectors can
  // be compared.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes) + 2, 0);
  jk::NodeRecord r = Record(type, info.size, info.count, out.data());
  r.handle = h;
  // The capacity is the exact size in bytes, without the two spare ones, so a value longer than
  // the record's size and count promise does not go unnoticed into the padding.
  r.capacity = bytes;
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  return out;
}

// Members are numbered from 0 with a list's items first and the children after them, so for a list
// of two items and one child "X=2" is the child. ExpectSameTree counts on this numbering.
Owned Member(NodeHandle h, std::int32_t k) {
  const std::string path = "X=" + std::to_string(k);
  return Resolve(h, path.c_str());
}

// Both trees alike in every id, name, mark, type, size, count, value, item, child and order; how many
// nodes.
std::size_t ExpectSameTree(NodeHandle a, NodeHandle b) {
  // Each entry owns both of its handles, so a pair waiting on the stack stays usable until it is
  // popped and compared.
  struct Pair {
    Owned a, b;
  };
  // The walk keeps its own stack instead of recursing, because the trees compared here can be
  // 100,000 levels deep and would need a call frame for each level.
  std::vector<Pair> stack;
  // The empty path resolves to the node itself. That gives an owned handle for each root, so roots
  // and members can go through the same loop while the caller keeps its own handles.
  stack.push_back({Resolve(a, ""), Resolve(b, "")});
  std::size_t nodes = 0;
  while (!stack.empty()) {
    Pair p = std::move(stack.back());
    stack.pop_back();
    ++nodes;
    const jk::NodeRecord x = Info(p.a.get()), y = Info(p.b.get());
    EXPECT_EQ(x.id, y.id) << "node " << nodes;
    EXPECT_EQ(NameOf(p.a.get()), NameOf(p.b.get())) << "node " << nodes;
    EXPECT_EQ(MarksOf(p.a.get()), MarksOf(p.b.get())) << "node " << nodes;
    EXPECT_EQ(x.type, y.type) << "node " << nodes;
    EXPECT_EQ(x.size, y.size) << "node " << nodes;
    EXPECT_EQ(x.count, y.count) << "node " << nodes;
    EXPECT_EQ(x.children, y.children) << "node " << nodes;
    // Past this point both values are read with the same sizes and members are paired by index,
    // which means nothing once the shapes differ. The expectations above have already recorded the
    // failure, so the walk ends with the count so far. A differing id, name or mark does not end
    // it.
    if (x.type != y.type || x.size != y.size || x.count != y.count || x.children != y.children) return nodes;
    if (x.type == jk::NT_REAL || x.type == jk::NT_REAL_ARRAY) {
      // NaN reads back as a NaN, whatever its payload; every other real to the bit.
      const std::vector<std::uint8_t> va = ValueOf(p.a.get(), x), vb = ValueOf(p.b.get(), y);
      // A single real has a count of 1 and takes the same loop as an array.
      for (std::int32_t i = 0; i < x.count; ++i) {
        double da, db;
        if (x.size == 8) {
          std::memcpy(&da, &va[8 * i], 8);
          std::memcpy(&db, &vb[8 * i], 8);
        } else {
          // Four-byte reals are widened only to test for NaN and to print them. The comparison
          // below uses the stored bytes, so the widening has no part in the result.
          float fa, fb;
          std::memcpy(&fa, &va[4 * i], 4);
          std::memcpy(&fb, &vb[4 * i], 4);
          da = fa;
          db = fb;
        }
        if (std::isnan(da)) {
          EXPECT_TRUE(std::isnan(db)) << "node " << nodes;
        } else {
          // Bytes are compared rather than values because 0.0 == -0.0 holds as numbers while their
          // sign bits differ. If only the second value is a NaN, its bytes differ from those of
          // the number and this fails too.
          EXPECT_EQ(std::memcmp(&va[x.size * i], &vb[x.size * i], x.size), 0)
              << "node " << nodes << " " << da;
        }
      }
    } else {
      EXPECT_EQ(ValueOf(p.a.get(), x), ValueOf(p.b.get(), y)) << "node " << nodes;
    }
    // The count means items only for a list. For an array it is the number of elements, which are
    // not nodes and have already been compared as part of the value.
    const std::int32_t members = (x.type == jk::NT_LIST ? x.count : 0) + x.children;
    // Members are pushed last to first so that member 0 is popped next. Nodes are thus visited in
    // the order of the text, and the number in a failure message can be counted off in it.
    for (std::int32_t k = members - 1; k >= 0; --k)
      stack.push_back({Member(p.a.get(), k), Member(p.b.get(), k)});
  }
  return nodes;
}

// The text a value reads back to and is written as once more.
void ExpectStable(NodeHandle h, const std::string& text) {
  // Text to tree, tree against the original, then tree to text again: the last step catches a
  // difference that the comparison of nodes would not see. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  Owned back = FromJson(text);
  ASSERT_TRUE(back) << text << ": " << GetLastError().text;
  ExpectSameTree(h, back.get());
  EXPECT_EQ(JsonOf(back.get()), text);
}

class Json : public LibraryTest {};

// The node is given as a function so that it is built while the test runs, inside the fixture, and
// not when the table is initialised. Lambdas without captures convert to this pointer. The text
// serves both as the expected output and as the input for reading back.
struct TextCase {
  const char* name;
  Owned (*make)();
  const char* json;
};

// A byte string is one value whose size is its length, hence the count of 1; an empty list gives a
// size of 0. The vector only has to last for the call, since the node is used after it is gone.
Owned Bytes(std::initializer_list<std::uint8_t> b, std::int32_t id = 0) {
  const std::vector<std::uint8_t> v(b);
  return Create(jk::NT_BYTES, static_cast<std::int32_t>(v.size()), 1, v.data(), id);
}
// The element width comes from T and the kind from the type argument, and nothing here checks that
// they agree. std::int16_t with NT_INT_ARRAY makes an I2[], for example, while a float needs
// NT_REAL_ARRAY.
template <typename T>
Owned Array(std::int32_t type, std::vector<T> v) {
  return Create(type, sizeof(T), static_cast<std::int32_t>(v.size()), v.data());
}
// The children are 4-byte integers without an id, so they are written as bare numbers. Each
// child's own handle goes at the end of its turn and the parent keeps the node; the parent is
// taken by value and handed back, so calls can be nested.
Owned WithChildren(Owned parent, std::initializer_list<std::int32_t> children) {
  for (std::int32_t c : children) {
    Owned child = MakeInt(c, 4);
    EXPECT_EQ(InsertChild(parent.get(), child.get()), 1);
  }
  return parent;
}

// A node is written bare when reading the bare text gives the same node back: 7 reads as a 4-byte
// integer, so a plain I4 is just 7. A 2-byte 3 would come back as I4, so it needs the object
// naming its type. An id or children force that object too, as bare text has no place for them.
// Ids of 0 are left out.
const TextCase kTexts[] = {
    {"I4 plain", [] { return MakeInt(7, 4); }, "7"},
    {"I4 negative", [] { return MakeInt(-2147483648ll, 4); }, "-2147483648"},
    {"I4 with an id", [] { return MakeInt(7, 4, 200); }, R"({"#jk":"I4","id":200,"value":7})"},
    {"I2", [] { return MakeInt(3, 2, 7); }, R"({"#jk":"I2","id":7,"value":3})"},
    {"I1 min", [] { return MakeInt(-128, 1); }, R"({"#jk":"I1","value":-128})"},
    {"I8 min", [] { return MakeInt(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
    {"U8 max", [] { return MakeUInt(~std::uint64_t{0}); }, "18446744073709551615"},
    {"U1", [] { return MakeUInt(255, 1, -1); }, R"({"#jk":"U1","id":-1,"value":255})"},
    {"R8 with a fraction", [] { return MakeReal(2.5); }, "2.5"},
    {"R8 whole", [] { return MakeReal(1.0); }, "1.0"},
    {"R8 -0", [] { return MakeReal(-0.0); }, "-0.0"},
    {"R8 large", [] { return MakeReal(1e21); }, "1e21"},
    {"R8 0.1", [] { return MakeReal(0.1); }, "0.1"},
    {"R8 smallest", [] { return MakeReal(std::numeric_limits<double>::denorm_min()); }, "5e-324"},
    {"R8 largest", [] { return MakeReal(std::numeric_limits<double>::max()); }, "1.7976931348623157e308"},
    {"R8 NaN", [] { return MakeReal(std::numeric_limits<double>::quiet_NaN()); },
     R"({"#jk":"R8","value":"NaN"})"},
    {"R8 -Infinity", [] { return MakeReal(-std::numeric_limits<double>::infinity()); },
     R"({"#jk":"R8","value":"-Infinity"})"},
    {"R8 with an id", [] { return MakeReal(3.0, 9); }, R"({"#jk":"R8","id":9,"value":3.0})"},
    {"R4 0.1", [] { return MakeReal4(0.1f); }, R"({"#jk":"R4","value":0.1})"},
    {"R4 -0", [] { return MakeReal4(-0.0f); }, R"({"#jk":"R4","value":-0.0})"},
    {"R4 1e20", [] { return MakeReal4(1e20f); }, R"({"#jk":"R4","value":1e20})"},
    {"R4 1e-7", [] { return MakeReal4(1e-7f); }, R"({"#jk":"R4","value":1e-7})"},
    {"R4 Infinity", [] { return MakeReal4(std::numeric_limits<float>::infinity()); },
     R"({"#jk":"R4","value":"Infinity"})"},
    {"DATE date and time", [] { return MakeTime(0x50775D8006D06014ull); },
     R"({"#jk":"DATE","value":"2012-04-27T12:00:00"})"},
    {"DATE from an OLE date", [] { return MakeTime(jk::PackTime(41026.043090277778)); },
     R"({"#jk":"DATE","value":"2012-04-27T01:02:03"})"},
    {"DATE microseconds",
     [] { return MakeTime(jk::MicrosecondsToPackedTime(734619 * jk::kMicrosecondsPerDay + 3723000045ll)); },
     R"({"#jk":"DATE","value":"2012-04-27T01:02:03.000045"})"},
    {"DATE date alone", [] { return MakeTime(0xFFFFFFFFF8472013ull); },
     R"({"#jk":"DATE","value":"2000-01-01"})"},
    {"DATE time alone",
     [] {
       // Splitting the unset time gives fields without a date. Setting only the time of day then
       // makes a time alone: 43200000000 microseconds are 12 hours, and the 45 more show as
       // .000045.
       jk::PackedFields f = jk::SplitPackedTime(jk::PACKED_TIME_UNSET);
       f.timeOfDay = 43200000000ull + 45;
       return MakeTime(jk::JoinPackedTime(f));
     },
     R"({"#jk":"DATE","value":"12:00:00.000045"})"},
    {"DATE unset", [] { return MakeTime(jk::PACKED_TIME_UNSET); }, R"({"#jk":"DATE","value":""})"},
    {"DATE no calendar time", [] { return MakeTime(0x0123456789ABCDEFull); },
     R"({"#jk":"DATE","value":81985529216486895})"},
    {"BYTES",
     [] {
       return Bytes({0x00, 0xab, 0x10, 0xff});
     },
     R"({"#jk":"BYTES","value":"00ab10ff"})"},
    {"BYTES none", [] { return Bytes({}, 3); }, R"({"#jk":"BYTES","id":3,"value":""})"},
    {"STRING", [] { return MakeText("abc \xe9"); }, "{\"#jk\":\"STRING\",\"value\":\"abc \\u00E9\"}"},
    {"STRING of no bytes", [] { return Create(jk::NT_STRING, 0, 1, nullptr); },
     R"({"#jk":"STRING","value":null})"},
    {"STRING with a zero byte", [] { return Create(jk::NT_STRING, 4, 1, "a\0b"); },
     "{\"#jk\":\"STRING\",\"value\":\"a\\u0000b\"}"},
    {"WSTRING", [] { return MakeWide(u"say \"hi\"\n\\"); }, R"("say \"hi\"\n\\")"},
    {"WSTRING pair", [] { return MakeWide(u"\U0001F600"); }, "\"\\uD83D\\uDE00\""},
    {"WSTRING lone surrogate", [] { return MakeWide(u"a\xD800"); }, R"("a\uD800")"},
    {"WSTRING lone surrogates with an id", [] { return MakeWide(u"\xDC00\n\xD83D", 2); },
     R"({"#jk":"WSTRING","id":2,"value":"\uDC00\n\uD83D"})"},
    {"WSTRING with an id", [] { return MakeWide(u"x", 5); }, R"({"#jk":"WSTRING","id":5,"value":"x"})"},
    {"EMPTY", [] { return MakeEmpty(); }, "null"},
    {"EMPTY with an id", [] { return MakeEmpty(5); }, R"({"#jk":"EMPTY","id":5})"},
    {"I2[]",
     [] {
       return Array<std::int16_t>(jk::NT_INT_ARRAY, {-1, 2, 32767});
     },
     R"({"#jk":"I2[]","value":[-1,2,32767]})"},
    {"U4[] empty", [] { return Array<std::uint32_t>(jk::NT_UINT_ARRAY, {}); },
     R"({"#jk":"U4[]","value":[]})"},
    {"R8[]",
     [] {
       return Array<double>(jk::NT_REAL_ARRAY, {1.0, 0.5, -std::numeric_limits<double>::infinity()});
     },
     R"({"#jk":"R8[]","value":[1.0,0.5,"-Infinity"]})"},
    {"R4[]",
     [] {
       return Array<float>(jk::NT_REAL_ARRAY, {0.1f, 2.0f});
     },
     R"({"#jk":"R4[]","value":[0.1,2.0]})"},
    {"DATE[]",
     [] {
       return Array<std::uint64_t>(jk::NT_TIME_ARRAY, {0xFFFFFFFFF8472013ull, jk::PACKED_TIME_UNSET});
     },
     R"({"#jk":"DATE[]","value":["2000-01-01",""]})"},
    {"the issue's list",
     [] {
       // The three handles end with this function while the list keeps the nodes. Only the third
       // needs a typed object, for both its 2-byte width and its id.
       Owned list = MakeList();
       Owned a = MakeInt(1, 4), b = MakeWide(u"a"), c = MakeInt(3, 2, 7);
       InsertItem(list.get(), a.get());
       InsertItem(list.get(), b.get());
       InsertItem(list.get(), c.get());
       return list;
     },
     R"([1,"a",{"#jk":"I2","id":7,"value":3}])"},
    {"empty list", [] { return MakeList(); }, "[]"},
    {"children",
     [] {
       // Without children this node would be written as a bare 1.
       return WithChildren(MakeInt(1, 4), {2, 3});
     },
     R"({"#jk":"I4","value":1,"children":[2,3]})"},
    {"empty node with children", [] { return WithChildren(MakeEmpty(), {2}); },
     R"({"#jk":"EMPTY","children":[2]})"},
    {"list with an id, items and children",
     [] {
       // The child goes in before the item, yet the expected text has items before children: the
       // order of the keys is fixed and does not follow the order of insertion.
       Owned list = WithChildren(MakeList(4), {9});
       Owned item = MakeEmpty();
       InsertItem(list.get(), item.get());
       return list;
     },
     R"({"#jk":"LIST","id":4,"items":[null],"children":[9]})"},
};

// Each row is checked in both directions, first the node against the text and then the text
// against the node. A wrong text fails only its row, but a node that could not be built ends the
// test.
TEST_F(Json, WritesEachKindOfNodeAndReadsItBackTheSame) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.name);
    Owned node = c.make();
    ASSERT_TRUE(node);
    EXPECT_EQ(JsonOf(node.get()), c.json);
    ExpectStable(node.get(), c.json);
  }
}

// The inner node has a width, an id and a child, so each key of a typed object gets a line. The
// empty list beside it stays on one line as [].
TEST_F(Json, IndentPutsEachMemberOnALineOfItsOwn) {
  Owned node = WithChildren(MakeInt(5, 2, 3), {1});
  Owned list = MakeList();
  InsertItem(list.get(), node.get());
  Owned empty = MakeList();
  InsertItem(list.get(), empty.get());
  EXPECT_EQ(JsonOf(list.get(), 2),
            "[\n  {\n    \"#jk\": \"I2\",\n    \"id\": 3,\n    \"value\": 5,\n    \"children\": [\n      1\n"
            "    ]\n  },\n  []\n]");
  const std::string one = JsonOf(list.get(), 1);
  // Those six units are the bracket, a newline, one space, the brace, a newline and the first of
  // the two spaces before the first key. They show that one level costs one space here and not
  // two.
  EXPECT_EQ(one.substr(0, 6), "[\n {\n ");
  Owned back = FromJson(one);
  ASSERT_TRUE(back);
  ExpectSameTree(list.get(), back.get());
  // The zeroed record is filled by hand to pass an indent below 0. It is refused with an error of
  // its own, not treated as 0, which is the compact form.
  jk::JsonRecord r{};
  r.handle = list.get();
  r.indent = -1;
  EXPECT_EQ(Call(jk::OP_NODE_TO_JSON, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: negative indent");
}

TEST_F(Json, IndentationStopsGrowingSoDeepTreesCostLinearly) {
  // A chain of 10,000 lists: at indent 1 each line would carry its depth in spaces.
  constexpr int kLevels = 10000;
  // Brackets only, so any space found in the indented text is indentation.
  std::string nested(kLevels, '[');
  nested.append(kLevels, ']');
  Owned chain = FromJson(nested);
  ASSERT_TRUE(chain) << GetLastError().text;
  // The three indents meet the limit of 256 in different ways. At 1 it is reached exactly after
  // 256 levels, at 3 in the middle of a step (85 levels give 255, the next would give 258), and at
  // 1000 on the first level.
  for (std::int32_t indent : {1, 3, 1000}) {
    SCOPED_TRACE(indent);
    const std::optional<std::u16string> text = ToJson(chain.get(), indent);
    ASSERT_TRUE(text) << GetLastError().text;
    // Each of the 2 * kLevels - 1 lines: a bracket, a newline and at most 256 units of indentation.
    EXPECT_LE(text->size(), static_cast<std::size_t>(2 * kLevels) * (2 + 256));
    // The run restarts at each unit that is not a space, so the longest run is the widest
    // indentation. Without the limit, indent 1 would reach 9,999 spaces on the innermost line and
    // about 100 million in the whole text.
    std::size_t widest = 0, run = 0;
    for (char16_t c : *text) {
      run = c == u' ' ? run + 1 : 0;
      widest = std::max(widest, run);
    }
    EXPECT_EQ(widest, 256u) << "the deepest lines are indented 256 units";
    // Shallow lines keep their indentation of a level each.
    const std::u16string start = u"[\n" + std::u16string(std::min(indent, 256), u' ') + u"[\n";
    // For indents 1 and 3 the second line has that many spaces, while for 1000 it already has the
    // limit of 256.
    EXPECT_EQ(text->substr(0, start.size()), start);
    Owned back = FromJson(std::u16string_view(*text));
    ASSERT_TRUE(back) << GetLastError().text;
    // Written compactly the tree gives the brackets it came from, so cutting the indentation short
    // loses no level.
    EXPECT_EQ(JsonOf(back.get()), nested);
  }
}

TEST_F(Json, TheWorkedExampleReadsAndWritesAsDocumented) {
  const char* const text = R"([1,{"#jk":"I2","id":7,"value":3,"children":[2.5,null]},"abc"])";
  Owned tree = FromJson(text);
  ASSERT_TRUE(tree) << GetLastError().text;
  EXPECT_EQ(JsonOf(tree.get()), text);
  EXPECT_EQ(JsonOf(tree.get(), 2),
            "[\n  1,\n  {\n    \"#jk\": \"I2\",\n    \"id\": 7,\n    \"value\": 3,\n    \"children\": [\n"
            "      2.5,\n      null\n    ]\n  },\n  \"abc\"\n]");
  Owned second = Member(tree.get(), 1);
  const jk::NodeRecord info = Info(second.get());
  EXPECT_EQ(info.id, 7);
  EXPECT_EQ(info.type, jk::NT_INT);
  EXPECT_EQ(info.size, 2);
  EXPECT_EQ(info.children, 2);
  // The path goes to the second item and then to its first member. That node is an integer with no
  // items, so its member 0 is its first child, the 2.5.
  Owned real = Resolve(tree.get(), "X=1/X=0");
  EXPECT_EQ(ReadText(real.get()), "2.5");
}

TEST_F(Json, ReadsPlainJsonValuesAsTheirNaturalTypes) {
  // The text here is what ReadText gives, not JSON: 1e2 is "100" without a fraction, and true is
  // "-1".
  struct Plain {
    const char* json;
    std::int32_t type, size;
    const char* text;  // the value's text form
  };
  // An integer takes the first type that holds it: 4 bytes signed, 8 bytes signed, 8 bytes
  // unsigned, then a real. So 2147483648, one past the 4-byte range, takes 8 bytes,
  // 9223372036854775808 becomes unsigned, and 18446744073709551616 becomes a real. -0 is a real
  // because an integer cannot keep its sign. A fraction or an exponent makes a real even of a
  // whole value, and true and false become 2-byte integers.
  const Plain cases[] = {
      {"2147483647", jk::NT_INT, 4, "2147483647"},
      {"-2147483648", jk::NT_INT, 4, "-2147483648"},
      {"2147483648", jk::NT_INT, 8, "2147483648"},
      {"-2147483649", jk::NT_INT, 8, "-2147483649"},
      {"9223372036854775807", jk::NT_INT, 8, "9223372036854775807"},
      {"9223372036854775808", jk::NT_UINT, 8, "9223372036854775808"},
      {"18446744073709551615", jk::NT_UINT, 8, "18446744073709551615"},
      {"18446744073709551616", jk::NT_REAL, 8, "18446744073709551616"},
      {"-9223372036854775809", jk::NT_REAL, 8, "-9223372036854775808"},
      {"-0", jk::NT_REAL, 8, "-0"},
      {"1.5", jk::NT_REAL, 8, "1.5"},
      {"1e2", jk::NT_REAL, 8, "100"},
      {"true", jk::NT_INT, 2, "-1"},
      {"false", jk::NT_INT, 2, "0"},
      {"\"x\\u00e9\"", jk::NT_WSTRING, 2, "x\xe9"},
      {" null ", jk::NT_EMPTY, 0, ""},
  };
  for (const Plain& c : cases) {
    SCOPED_TRACE(c.json);
    Owned node = FromJson(c.json);
    ASSERT_TRUE(node) << GetLastError().text;
    const jk::NodeRecord info = Info(node.get());
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(ReadText(node.get()), c.text);
  }
}

// `before`, `zeros` zeros, then `after`: the long number texts.
std::string ZerosBetween(std::string_view before, std::size_t zeros, std::string_view after) {
  std::string s(before);
  s.append(zeros, '0');
  s += after;
  return s;
}

// The 8-byte real a node holds, read as stored.
double RealOf(NodeHandle h) {
  // Starts at 0 so that a failed read returns a defined number beside the failed expectation. It
  // is also used on an R8[] of one element, which is read here as a single real.
  double d = 0;
  jk::NodeRecord r = Record(jk::NT_REAL, 8, 1, &d);
  r.handle = h;
  r.capacity = 8;
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  return d;
}
// Comparing bits tells -0.0 from 0.0, which == does not. Copying the bytes is the defined way to
// see them; reading through a cast pointer would break the aliasing rules.
std::uint64_t BitsOf(double d) {
  std::uint64_t w;
  std::memcpy(&w, &d, 8);
  return w;
}

TEST_F(Json, ReadsEveryNumberTextToItsNearestReal) {
  // Real syntax, or integers beyond 64 bits: the nearest 8-byte real, ties to even, to the bit; too
  // small for a subnormal, a zero of the text's sign.
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Real {
    std::string json;
    double value;
  };
  // 9007199254740993 is 2^53 + 1, halfway between two reals, and goes to the even one, ...992; a
  // single nonzero digit far behind the point tips it to ...994. The smallest subnormal's half is
  // about 2.47e-324, so 2e-324 is zero and 3e-324 is not. The texts with 400 zeros have exponents
  // that cancel them and equal 1.0, so neither the length nor the exponent alone decides the size.
  const Real cases[] = {
      {"1.11111111111111111e-342", 0.0},
      {ZerosBetween("0.", 348, "1"), 0.0},
      {ZerosBetween("0.", 347, "1"), 0.0},
      {ZerosBetween("-0.", 400, "1"), -0.0},
      {"0e-23", 0.0},
      {"0e-28", 0.0},
      {"-0e-60", -0.0},
      {"0e400", 0.0},
      {"-0e400", -0.0},
      {"0.0e99999", 0.0},
      {"0e-99999999999999999999", 0.0},
      {ZerosBetween("1", 400, "e-400"), 1.0},
      {ZerosBetween("0.", 400, "1e401"), 1.0},
      {"1e-324", 0.0},
      {"2e-324", 0.0},
      {"-2e-324", -0.0},
      {"3e-324", kMin},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", kMin},
      {"4.9406564584124654e-324", kMin},
      {"2.2250738585072011e-308", 2.2250738585072009e-308},
      {"2.2250738585072012e-308", 2.2250738585072014e-308},
      {"1.7976931348623157e308", kMax},
      {"1.7976931348623158e308", kMax},
      {"179769313486231580793728971405301e276", kMax},
      {"1e23", 1e23},
      {"-1.439999976451246", -1.439999976451246},
      {"9007199254740993.0", 9007199254740992.0},
      {"9007199254740993.000000000000000000000000000001", 9007199254740994.0},
      {"9007199254740995.0", 9007199254740996.0},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"1E2", 100.0},
      {"1e+2", 100.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {ZerosBetween("1", 308, ""), 1e308},
  };
  for (const Real& c : cases) {
    SCOPED_TRACE(c.json);
    Owned node = FromJson(c.json);
    ASSERT_TRUE(node) << GetLastError().text;
    const jk::NodeRecord info = Info(node.get());
    EXPECT_EQ(info.type, jk::NT_REAL);
    EXPECT_EQ(info.size, 8);
    EXPECT_EQ(BitsOf(RealOf(node.get())), BitsOf(c.value)) << RealOf(node.get());
    // In an array and in the typed form, the same; the typed form writes reals with a fraction or an
    // exponent, and takes no other text for them.
    Owned list = FromJson(ZerosBetween("[", 0, c.json) + ']');
    ASSERT_TRUE(list) << GetLastError().text;
    // A list's only item is its member 0, so this reads the number as an element where the check
    // above read it as a whole document.
    Owned item = Member(list.get(), 0);
    EXPECT_EQ(BitsOf(RealOf(item.get())), BitsOf(c.value));
    Owned typed = FromJson(ZerosBetween(R"({"#jk":"R8[]","value":[)", 0, c.json) + "]}");
    ASSERT_TRUE(typed) << GetLastError().text;
    // A text such as 18446744073709551616 has no point or exponent. Inside R8[] it is not what the
    // writer would give, so the object is read as a plain one, a list node. With ".0" behind it
    // the same digits make a real array.
    const bool realText = std::string_view(c.json).find_first_of(".eE") != std::string_view::npos;
    EXPECT_EQ(Info(typed.get()).type, realText ? jk::NT_REAL_ARRAY : jk::NT_LIST);
    // In the other case the node is a list and holds no real that could be read.
    if (realText) {
      EXPECT_EQ(BitsOf(RealOf(typed.get())), BitsOf(c.value));
    }
  }
  // Zeros with exponents write back as the zeros they are.
  Owned zeros = FromJson("[0e-23,-0e-60,0e400]");
  ASSERT_TRUE(zeros);
  // The exponent of a zero carries nothing and is dropped, but the sign is kept.
  EXPECT_EQ(JsonOf(zeros.get()), "[0.0,-0.0,0.0]");
}

TEST_F(Json, RefusesExactlyTheNumbersWhoseNearestRealIsPastTheLargest) {
  // The limit lies between 1.7976931348623158e308, which still rounds to the largest real, and
  // ...159e308. The other rows reach past it by different routes: 18e307 is 1.8e308, a 1 with 309
  // zeros has no exponent at all, and 400 zeros behind the point with e711 make 10^310. So the
  // value is judged, not the exponent as written.
  const std::string refused[] = {
      "1.8e308",
      "18e307",
      "10e308",
      "100e307",
      "1.7976931348623159e308",
      "-1.7976931348623159e308",
      "1e309",
      ZerosBetween("1", 309, ""),
      ZerosBetween("0.", 400, "1e711"),
      "1e99999999999999999999",
  };
  for (const std::string& json : refused) {
    SCOPED_TRACE(json);
    // The bracket puts each number at column 2, so one expected message fits them all. It also
    // means that a list is under way when the number is refused.
    std::string array(1, '[');
    array += json;
    array += ']';
    EXPECT_FALSE(FromJson(array));
    const LastError e = GetLastError();
    EXPECT_EQ(e.code, 34);
    EXPECT_EQ(e.text, "jksd7: JSON: a number beyond the range of reals at line 1, column 2");
    // The list begun for the bracket must be gone as well. The count is for the whole library, so
    // no other node may be alive in this test.
    EXPECT_EQ(jksd7::LiveCount(0), 0);
  }
}

TEST_F(Json, WritesEachRealWithTheFewestDigitsThatReadBack) {
  struct Written {
    double value;
    const char* json;
  };
  // Besides the digits, these rows pin where the form changes: 1e20 is written out with ".0" and
  // 1e21 with an exponent, 0.000001 is written out and 1e-7 is not. A whole value keeps a fraction
  // or an exponent, since as an integer it would read back as another type.
  const Written cases[] = {
      {1e23, "1e23"},
      {-1.439999976451246, "-1.439999976451246"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1e21, "1e21"},
      {1e20, "100000000000000000000.0"},
      {123456.789, "123456.789"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {1e-6, "0.000001"},
      {-0.00001234, "-0.00001234"},
      {0.3, "0.3"},
      {1.0 / 3, "0.3333333333333333"},
      {-12.0, "-12.0"},
      {0.0, "0.0"},
      {1.2345e100, "1.2345e100"},
  };
  for (const Written& c : cases) {
    SCOPED_TRACE(c.json);
    Owned node = MakeReal(c.value);
    EXPECT_EQ(JsonOf(node.get()), c.json);
    ExpectStable(node.get(), c.json);
  }
}

TEST_F(Json, LoneSurrogateEscapesOfEitherHalfReadAsTheirUnits) {
  // The units are what the node must hold, while the written text is UTF-8 in which a proper pair
  // stands as one 4-byte character and a lone half as an escape.
  struct Lone {
    const char* json;
    std::u16string units;
    const char* written;
  };
  // Some literals are split because \x takes in as many hex digits as follow: in one piece, the b
  // after \xDBFF would become part of the number. An escaped backslash before ud800 leaves plain
  // letters, not a surrogate. Of two high halves before a low one only the second forms a pair,
  // and a low half before a high one forms none.
  const Lone cases[] = {
      {R"("\ud800")", u"\xD800", R"("\uD800")"},
      {R"("a\udbffb")",
       u"a\xDBFF"
       u"b",
       R"("a\uDBFFb")"},
      {R"("\ude00\ud83d")", u"\xDE00\xD83D", R"("\uDE00\uD83D")"},
      {R"("\udc00")", u"\xDC00", R"("\uDC00")"},
      {R"("a\udfffb")",
       u"a\xDFFF"
       u"b",
       R"("a\uDFFFb")"},
      {R"("\udc00\udc00")", u"\xDC00\xDC00", R"("\uDC00\uDC00")"},
      {R"("\ud800\u0041\"")",
       u"\xD800"
       u"A\"",
       R"("\uD800A\"")"},
      {R"("\ud800\ud800\udc00")", u"\xD800\U00010000", "\"\\uD800\xF0\x90\x80\x80\""},
      {R"("\\ud800")", u"\\ud800", R"("\\ud800")"},
      {R"("\\\ud800")", u"\\\xD800", R"("\\\uD800")"},
      {R"("\\\\ud800\\")", u"\\\\ud800\\", R"("\\\\ud800\\")"},
      {R"("\"\ud800\"")", u"\"\xD800\"", R"("\"\uD800\"")"},
      {R"("\ud83d\ude00")", u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
  };
  for (const Lone& c : cases) {
    SCOPED_TRACE(c.json);
    Owned node = FromJson(c.json);
    ASSERT_TRUE(node) << GetLastError().text;
    const jk::NodeRecord info = Info(node.get());
    ASSERT_EQ(info.type, jk::NT_WSTRING);
    // This has to stop the test on failure, because the buffer below is sized from the expected
    // units and read with the node's size.
    ASSERT_EQ(info.size, static_cast<std::int32_t>(c.units.size()));
    std::vector<char16_t> units(c.units.size() + 1);
    jk::NodeRecord r = Record(jk::NT_WSTRING, info.size, 1, units.data());
    r.handle = node.get();
    // The capacity is in bytes and includes the terminator: two units need 2 * 3 = 6.
    r.capacity = static_cast<std::int32_t>(2 * units.size());
    ASSERT_EQ(Call(jk::OP_NODE_READ, &r), 1);
    EXPECT_EQ(std::u16string(units.data(), c.units.size()), c.units);
    // Written back as well-formed UTF-16, its lone halves as escapes.
    const std::optional<std::u16string> text = ToJson(node.get());
    ASSERT_TRUE(text);
    std::u16string expected;
    // This small decoder knows only ASCII and 4-byte sequences. A character of two or three bytes
    // in the table would be taken for a 4-byte one and read wrongly, so the expected texts must
    // not hold any.
    for (const char* p = c.written; *p;) {  // UTF-8 of the expected text to UTF-16
      const unsigned char b = static_cast<unsigned char>(*p);
      if (b < 0x80) {
        expected.push_back(b);
        ++p;
      } else {
        // F0 9F 98 80 gives 0x1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D make
        // 0xD83D and whose lower ten bits 0x200 make 0xDE00.
        const char32_t cp = (b & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        expected.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        expected.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        p += 4;
      }
    }
    EXPECT_EQ(AsciiOf(*text), AsciiOf(expected));
    Owned back = FromJson(std::u16string_view(*text));
    ASSERT_TRUE(back) << GetLastError().text;
    // Reading the written text must give the same units again, which shows that the escapes chosen
    // for lone halves are not joined with their neighbours.
    ExpectSameTree(node.get(), back.get());
  }
}

// Objects that are not, key for key and value for value, the text the writer gives some node: the
// plain objects they are, written back as they came.
const char* const kPlainObjects[] = {
    R"({"#jk":"I4","value":1,"size":4})",
    R"({"#jk":"I4","value":1,"type":"I2"})",
    R"({"value":1})",
    R"({"#jk":"I3","value":1})",
    R"({"#jk":"I4"})",
    R"({"#jk":"LIST","value":[]})",
    R"({"#jk":"I4","items":[]})",
    R"({"#jk":"EMPTY","value":null})",
    R"({"#jk":"I4","value":1.5})",
    R"({"#jk":"I4","value":"1"})",
    R"({"#jk":"I4","value":[1]})",
    R"({"#jk":"I4[]","value":1})",
    R"({"#jk":"I4[]","value":[[1]]})",
    R"({"#jk":"I4","value":{}})",
    R"({"type":7,"value":1})",
    R"({"id":"7","type":"I4","value":1})",
    R"({"#jk":"LIST","items":{}})",
    R"({"#jk":"BYTES","value":"abc"})",
    R"({"#jk":"BYTES","value":"zz"})",
    R"({"#jk":"DATE","value":"2012-02-30"})",
    R"({"#jk":"DATE","value":"2012-04-27 12:00:00"})",
    R"({"#jk":"R8","value":"nan"})",
    R"({"#jk":"I2","value":true})",
    R"({"#jk":"I1","value":128})",
    R"({"#jk":"I1","value":-129})",
    R"({"#jk":"U2","value":-1})",
    R"({"#jk":"U4[]","value":[1,4294967296]})",
    R"({"#jk":"I8","value":9223372036854775808})",
    R"({"#jk":"R4","value":3.5e38})",
    R"({"#jk":"WSTRING","value":[65536]})",
    R"({"#jk":"STRING","value":[256]})",
    R"({"#jk":"DATE","value":-1})",
    R"({"#jk":"I4","id":2147483648,"value":1})",
    R"({"children":[3,{"value":"ab","type":"BYTES"}],"value":[1,2],"id":4,"type":"I2[]"})",
    R"({"#jk":"I2","value":3,"id":4})",
    R"({"#jk":"BYTES","value":"ABcd"})",
    R"({"#jk":"I4","value":7})",
    R"({"#jk":"I8","value":2147483648})",
    R"({"#jk":"R8","value":1.5})",
    R"({"#jk":"WSTRING","value":"x"})",
    R"({"#jk":"EMPTY"})",
    R"({"#jk":"LIST","items":[]})",
    R"({"#jk":"BOOL","value":true})",
    R"({"#jk":"I4","id":0,"value":1})",
    R"({"#jk":"I4","name":"","value":1})",
    R"({"#jk":"I4","id":1,"value":1,"children":[]})",
    R"({"#jk":"I2","value":1.0})",
    R"({"#jk":"R8","id":1,"value":2})",
    R"({"#jk":"R4","value":0.10000000149011612})",
    R"({"#jk":"DATE","value":"2012-04-27T12:00:00.000000"})",
    R"({"#jk":"WSTRING","value":[97,55296]})",
    R"({"#jk":"STRING","value":[97]})",
    R"({"#jk":"BOOL","id":1,"value":0})",
    R"({"#jk":"OBJECT","items":[1]})",
    R"({"#jk":"OBJECT","items":[]})",
    R"({"x":{"#jk":"I2","name":"x","value":1}})",
    R"({"#jk":"I2","value":1,"#jk":"I2"})",
    R"({"#jk":"I2","id":5,"value":1,"id":5})",
    R"({"type":"Feature","geometry":{"type":"Point","coordinates":[102.0,0.5]},"properties":{}})",
    R"({"$schema":"https://json-schema.org/draft/2020-12/schema","$id":"x","$ref":"#/y","type":"object"})",
};

// A near miss is no error. {"#jk":"I4","value":7} is well formed, but the writer gives that node
// as a bare 7, and 128 does not fit an I1, so both are kept as objects with the members they have.
// Accepting either as a typed node would change the text on the way back, which the last check
// would show.
TEST_F(Json, ObjectsThatAreNotTheWritersTypedTextAreThePlainObjectsTheyAre) {
  for (const char* text : kPlainObjects) {
    SCOPED_TRACE(text);
    Owned node = FromJson(text);
    ASSERT_TRUE(node) << GetLastError().text;
    EXPECT_EQ(Info(node.get()).type, jk::NT_LIST);
    // Arrays and objects are both list nodes, and this mark is what makes the writer use braces
    // and keys.
    EXPECT_EQ(MarksOf(node.get()), jk::JK_MARK_OBJECT);
    EXPECT_EQ(JsonOf(node.get()), text);
  }
}

// The code tells the kinds of failure apart: 22 for malformed text and 34 for a number that is
// well formed but too large.
struct Refusal {
  const char* json;
  std::int32_t code;
  const char* text;
};

// Lines and columns count from 1. In "[1,\n2,\n  3 4]" the 4 is the fifth character of the third
// line. A syntax error names the place where reading stopped, which may be one past the end, while
// a bad escape and a number out of range name their own start. In [01] the 0 is a whole number, so
// the fault is the missing comma before the 1.
const Refusal kRefusals[] = {
    {"", 22, "jksd7: JSON: no value at line 1, column 1"},
    {"  \n ", 22, "jksd7: JSON: no value at line 2, column 2"},
    {"[1,\n2,\n  3 4]", 22, "jksd7: JSON: expected ',' or ']' at line 3, column 5"},
    {"{\"type\" 1}", 22, "jksd7: JSON: expected ':' at line 1, column 9"},
    {"{\"#jk\":\"I4\" \"value\":1}", 22, "jksd7: JSON: expected ',' or '}' at line 1, column 13"},
    {"{type:1}", 22, "jksd7: JSON: expected a key in quotes at line 1, column 2"},
    {"1 2", 22, "jksd7: JSON: text after the value at line 1, column 3"},
    {"nul", 22, "jksd7: JSON: invalid value at line 1, column 4"},
    {"[1,]", 22, "jksd7: JSON: invalid value at line 1, column 4"},
    {"\"abc", 22, "jksd7: JSON: a string without its closing quote at line 1, column 5"},
    {"\"\\x\"", 22, "jksd7: JSON: invalid escape or control character in a string at line 1, column 2"},
    {"\"\\u12G4\"", 22, "jksd7: JSON: expected four hex digits after \\u at line 1, column 2"},
    {"1.", 22, "jksd7: JSON: expected a digit after the decimal point at line 1, column 3"},
    {"1e", 22, "jksd7: JSON: expected a digit in the exponent at line 1, column 3"},
    {"1e400", 34, "jksd7: JSON: a number beyond the range of reals at line 1, column 1"},
    {"[0, 1.8e308]", 34, "jksd7: JSON: a number beyond the range of reals at line 1, column 5"},
    {"1.5.3", 22, "jksd7: JSON: text after the value at line 1, column 4"},
    {"[01]", 22, "jksd7: JSON: expected ',' or ']' at line 1, column 3"},
    {"[-]", 22, "jksd7: JSON: invalid value at line 1, column 3"},
    {"[1-2]", 22, "jksd7: JSON: expected ',' or ']' at line 1, column 3"},
    {R"({"#jk":"I4","value":1e400})", 34,
     "jksd7: JSON: a number beyond the range of reals at line 1, column 21"},
};

TEST_F(Json, RefusesMalformedAndOutOfRangeTextWithItsPlaceAndLeavesNoNode) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.json);
    EXPECT_FALSE(FromJson(c.json));
    const LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    // Several of these texts fail after nodes have been made: [0, 1.8e308] already has its list
    // and first item. Those have to be released along with the failed read.
    EXPECT_EQ(jksd7::LiveCount(0), 0);
  }
  // A zero unit inside the text is no end of it.
  const std::u16string zero(u"[1]\0 ", 5);
  // The length is given explicitly, as the literal would otherwise end at its zero unit. The text
  // is five units long, and column 4 is the zero itself.
  EXPECT_FALSE(FromJson(std::u16string_view(zero)));
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: text after the value at line 1, column 4");
}

TEST_F(Json, RefusesBadRecordsAndTextsBeyondTheLargestText) {
  jk::JsonRecord r{};
  // One fault at a time: first a negative length with a good text, then a good length with no
  // text.
  r.length = -1;
  r.text = u"1";
  EXPECT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: negative length, or null text");
  r.text = nullptr;
  r.length = 1;
  EXPECT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 0);
  EXPECT_EQ(LastCode(), 22);
  // Refused before a unit is read.
  r.text = u"1";
  // The text really holds one unit, so this works only because the length is compared with the
  // limit before anything is read. Scanning first would run past the literal.
  r.length = jk::kMaxJsonUnits + 1;
  EXPECT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 0);
  EXPECT_EQ(GetLastError().code, 12);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: text longer than 1073741823 characters");
  r = {};
  r.text = nullptr;
  r.length = 0;
  // Null text of length 0 is a valid record for an empty text, so the complaint is about the
  // missing value and not about the record.
  EXPECT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: no value at line 1, column 1");
  r = {};
  // A number that names no node and the null handle have separate messages, so a caller can tell a
  // stale handle from one that was not set.
  r.handle = 12345;
  EXPECT_EQ(Call(jk::OP_NODE_TO_JSON, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: invalid or stale node handle");
  r.handle = 0;
  EXPECT_EQ(Call(jk::OP_NODE_TO_JSON, &r), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null node handle");
}

TEST_F(Json, BytesWhoseTextPassesTheLargestTextAreRefused) {
  // 0x20000000 bytes are 0x40000000 hex digits, one more than a text may hold.
  std::vector<std::uint8_t> bytes;
  // The buffer takes 512 MiB. A machine that cannot provide it skips the test, so a lack of memory
  // is not reported as a fault of the writer.
  try {
    bytes.assign(0x20000000, 0xab);
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no memory for the buffer";
  }
  Owned node = Create(jk::NT_BYTES, static_cast<std::int32_t>(bytes.size()), 1, bytes.data());
  if (!node) GTEST_SKIP() << "no memory for the node";
  bytes = {};
  EXPECT_FALSE(ToJson(node.get()));
  EXPECT_EQ(GetLastError().code, 12);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: text longer than 1073741823 characters");
}

// A random tree of every type and width: ids, sizes, order, children, nested lists, times, bytes,
// narrow and wide text, reals at their edges, names and marks, and objects whose members spell, or
// nearly spell, the text of a typed object.
class TreeMaker {
 public:
  // The seed alone decides the tree, so the seed shown by a failing test is enough to make it
  // again. The draws come one after another from one generator, and an added or removed draw
  // changes the rest of the tree for every seed.
  explicit TreeMaker(std::uint32_t seed) : rng_(Xorshift::Seeded(seed)) {}

  // The depth falls by one with each level and at 0 only a leaf without members is made, which
  // ends the recursion. Members are added after the name and marks are set, and they are made by
  // this same function.
  Owned Make(int depth) {
    // A lookalike is a list too. If the next line does not replace it, it has its name and marks
    // drawn afresh and may get further items, so the trees also hold lookalikes with extra members
    // or without the object mark.
    Owned n = depth > 0 && rng_.Below(8) == 0 ? Lookalike(depth) : Leaf();
    if (depth > 0 && rng_.Below(2) == 0) n = MakeList(Id());
    NameAndMark(n.get());
    const jk::NodeRecord info = Info(n.get());
    // The type is looked at again rather than assumed, since Leaf can return a list as well.
    if (depth > 0 && info.type == jk::NT_LIST) {
      for (std::uint32_t k = rng_.Below(6); k > 0; --k) {
        Owned item = Make(depth - 1);
        EXPECT_EQ(InsertItem(n.get(), item.get()), 1);
      }
    }
    // Children are not tied to the type: a number, a text or a list may have them.
    if (depth > 0 && rng_.Below(4) == 0) {
      for (std::uint32_t k = rng_.Below(4); k > 0; --k) {
        Owned child = Make(depth - 1);
        EXPECT_EQ(InsertChild(n.get(), child.get()), 1);
      }
    }
    return n;
  }

 private:
  // Now and then a name (typed objects' keys among them) and the marks the node's type takes.
  void NameAndMark(NodeHandle h) {
    static const std::u16string kNames[] = {
        u"a",     u"#jk",      u"id",   u"name",       u"value",
        u"items", u"children", u"type", u"\xE9\x4E2D", std::u16string(u"\xD800z", 2)};
    const jk::NodeRecord info = Info(h);
    std::int32_t marks = 0;
    // The boolean mark is drawn only for 2-byte integers and the object mark only for lists. Other
    // nodes pass 0, as a mark on a type that does not take it would make the call below fail.
    if (info.type == jk::NT_INT && info.size == 2 && rng_.Below(2)) marks = jk::JK_MARK_BOOLEAN;
    if (info.type == jk::NT_LIST && rng_.Below(2)) marks = jk::JK_MARK_OBJECT;
    const std::u16string name = rng_.Below(3) == 0 ? kNames[rng_.Below(std::size(kNames))] : u"";
    EXPECT_EQ(SetName(h, name, marks), 1);
  }

  // An object whose first member is "#jk" naming a type, then some of a typed object's keys in
  // order (now and then out of it), each with a value of the kind the key takes or another.
  Owned Lookalike(int depth) {
    static const std::u16string kTypes[] = {u"I2",     u"I4",     u"I8",    u"R8",      u"BOOL",
                                            u"OBJECT", u"LIST",   u"EMPTY", u"WSTRING", u"U8",
                                            u"I2[]",   u"STRING", u"DATE",  u"X"};
    static const std::u16string kKeys[] = {u"id", u"name", u"value", u"items", u"children"};
    Owned object = MakeList();
    EXPECT_EQ(SetName(object.get(), u"", jk::JK_MARK_OBJECT), 1);
    // A key in an object is the name of its member node, so each value is named and then put in as
    // an item.
    auto add = [&](Owned member, const std::u16string& key) {
      EXPECT_EQ(SetName(member.get(), key), 1);
      EXPECT_EQ(InsertItem(object.get(), member.get()), 1);
    };
    add(MakeWide(kTypes[rng_.Below(std::size(kTypes))]), u"#jk");
    // Going through the keys in the writer's order makes many of these objects exact or nearly
    // exact typed text. About one key in six is drawn at random instead, which gives keys out of
    // order and keys that occur twice.
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      if (rng_.Below(2)) continue;
      const std::u16string& key = kKeys[rng_.Below(6) == 0 ? rng_.Below(std::size(kKeys)) : k];
      Owned value;
      switch (rng_.Below(4)) {
        case 0:
          value = MakeInt(rng_.Below(3), 4);
          break;
        case 1:
          value = MakeWide(rng_.Below(2) ? u"n" : u"");
          break;
        case 2:
          value = Leaf();
          break;
        default:
          value = MakeList();
          for (std::uint32_t i = rng_.Below(4); i > 0; --i) {
            // Lookalike is called only with a depth of at least 1, so this does not go below 0.
            Owned item = Make(depth - 1);
            EXPECT_EQ(InsertItem(value.get(), item.get()), 1);
          }
      }
      add(std::move(value), key);
    }
    return object;
  }

  // Half of the ids are 0, the value the writer leaves out, so that bare forms stay common. The
  // last case covers the whole 32-bit range, negative ids included.
  std::int32_t Id() {
    switch (rng_.Below(4)) {
      case 0:
      case 1:
        return 0;
      case 2:
        return static_cast<std::int32_t>(rng_.Below(100));
      default:
        return static_cast<std::int32_t>(rng_.Next() << 1 ^ rng_.Next());
    }
  }
  std::uint64_t Word() {
    return static_cast<std::uint64_t>(rng_.Next()) << 40 ^ rng_.Next() << 16 ^ rng_.Next();
  }
  // The patterns are plain bits that Leaf uses for integers and reals of any width, taking the
  // first bytes in memory. On a little-endian machine 0x80000000 is thus the least 4-byte integer
  // and also the 4-byte -0.0, and at 8 bytes an ordinary positive integer.
  std::uint64_t Edgy() {
    static const std::uint64_t kEdges[] = {0,
                                           1,
                                           0x7FFFFFFFFFFFFFFFull,
                                           0x8000000000000000ull,
                                           0xFFFFFFFFFFFFFFFFull,
                                           0x7FF0000000000000ull,  // infinity
                                           0x7FF8000000000000ull,  // NaN
                                           0x0000000000000001ull,  // smallest subnormal
                                           0x7FEFFFFFFFFFFFFFull,  // largest real
                                           0x3FB999999999999Aull,  // 0.1
                                           0x7F7FFFFF,             // largest 4-byte real
                                           0x00000001,             // smallest 4-byte subnormal
                                           0x80000000};
    return rng_.Below(3) == 0 ? kEdges[rng_.Below(std::size(kEdges))] : Word();
  }
  std::uint64_t Time() {
    switch (rng_.Below(5)) {
      case 0:
        return jk::PACKED_TIME_UNSET;
      case 1:
        return Word();  // rarely a calendar time: written as its integer
      case 2: {
        jk::PackedFields f = jk::SplitPackedTime(jk::PACKED_TIME_UNSET);
        // The remainder keeps the time within one day, so it is a valid time without a date.
        f.timeOfDay = Word() % jk::kMicrosecondsPerDay;
        return jk::JoinPackedTime(f);
      }
      default: {
        // From 0100-01-01 on, to the microsecond; some dates alone.
        const std::int64_t day = 36159 + static_cast<std::int64_t>(rng_.Below(3615000));
        std::int64_t us = day * jk::kMicrosecondsPerDay;
        if (rng_.Below(2)) us += static_cast<std::int64_t>(Word() % jk::kMicrosecondsPerDay);
        jk::PackedTime t = jk::MicrosecondsToPackedTime(us);
        // Midnight and no time at all are different packed values: one is written with T00:00:00
        // and the other as the date alone. Half of the times that fall on midnight are turned into
        // the second kind, so both occur.
        if (us % jk::kMicrosecondsPerDay == 0 && rng_.Below(2)) {
          jk::PackedFields f = jk::SplitPackedTime(t);
          f.timeOfDay = jk::kTimeOfDayUnset;
          t = jk::JoinPackedTime(f);
        }
        return t;
      }
    }
  }

  Owned Leaf() {
    static const std::int32_t kWidths[] = {1, 2, 4, 8};
    const std::int32_t id = Id();
    // The length for arrays, bytes and texts is mostly 0 to 3, which makes empty ones frequent,
    // and in one case of five it goes up to 39.
    const std::uint32_t n = rng_.Below(5) == 0 ? rng_.Below(40) : rng_.Below(4);
    switch (rng_.Below(12)) {
      case 0:
        return MakeEmpty(id);
      case 1:
      case 2: {
        const std::int32_t width = kWidths[rng_.Below(4)];
        const std::uint64_t v = Edgy();
        return Create(rng_.Below(2) ? jk::NT_INT : jk::NT_UINT, width, 1, &v, id);
      }
      case 3: {
        const std::int32_t width = rng_.Below(2) ? 4 : 8;
        const std::uint64_t v = Edgy();
        return Create(jk::NT_REAL, width, 1, &v, id);
      }
      case 4: {
        const std::uint64_t t = Time();
        return MakeTime(t, id);
      }
      case 5: {
        // Adding 0 to 3 counts on the codes of the four array types following one another,
        // starting with NT_INT_ARRAY.
        const std::int32_t type = jk::NT_INT_ARRAY + static_cast<std::int32_t>(rng_.Below(4));
        const std::int32_t width = type == jk::NT_TIME_ARRAY   ? 8
                                   : type == jk::NT_REAL_ARRAY ? (rng_.Below(2) ? 4 : 8)
                                                               : kWidths[rng_.Below(4)];
        std::vector<std::uint64_t> words(n);
        for (auto& w : words) w = type == jk::NT_TIME_ARRAY ? Time() : Edgy();
        std::vector<std::uint8_t> data(n * static_cast<std::size_t>(width));
        // The values are drawn as 8-byte words and packed to the width: three elements of width 2
        // land at offsets 0, 2 and 4. With no elements the loop does not run, so the empty vectors
        // are not indexed.
        for (std::uint32_t i = 0; i < n; ++i) std::memcpy(&data[i * width], &words[i], width);
        return Create(type, width, static_cast<std::int32_t>(n), data.data(), id);
      }
      case 6: {
        std::vector<std::uint8_t> b(n);
        for (auto& x : b) x = rng_.Byte();
        return Create(jk::NT_BYTES, static_cast<std::int32_t>(n), 1, b.data(), id);
      }
      case 7: {
        // Narrow text of every byte but the undefined ones, now and then one more zero byte.
        std::string s;
        for (std::uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char>(1 + rng_.Below(255)));
        if (rng_.Below(8) == 0) s.push_back(0);
        // A narrow text of no bytes at all is not the same as an empty one. It is written as null
        // where the other is "", and the text drawn above is dropped.
        if (rng_.Below(10) == 0) return Create(jk::NT_STRING, 0, 1, nullptr, id);
        return MakeText(s, id);
      }
      case 8:
      case 9: {
        // Wide text with quotes, controls, pairs, and now and then a lone surrogate.
        static const char16_t kUnits[] = {u'a', u'"', u'\\', u'\n', 0, 0x1F, 0xE9, 0x20AC, 0xFFFF, 0xD83D};
        std::u16string s;
        for (std::uint32_t i = 0; i < n; ++i) {
          const char16_t c = kUnits[rng_.Below(std::size(kUnits))];
          s.push_back(c);
          // Three times out of four the high half gets its low half and forms a proper pair;
          // otherwise it stays alone or meets whatever unit is drawn next.
          if (c == 0xD83D && rng_.Below(4)) s.push_back(0xDE00);
        }
        return MakeWide(s, id);
      }
      case 10:
        return MakeList(id);
      default: {
        const std::int32_t v = static_cast<std::int32_t>(rng_.Next());
        return MakeInt(v, 4, id);
      }
    }
  }

  Xorshift rng_;
};

TEST_F(Json, RandomTreesOfEveryTypeReadBackNodeByNode) {
  // The counts guard the test itself. If a change to the generator made the trees tiny or stopped
  // producing lookalikes, the comparisons would still pass, and only the limits at the end would
  // fail.
  std::size_t nodes = 0, escapes = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    TreeMaker maker(seed);
    Owned tree = maker.Make(5);
    for (std::int32_t indent : {0, 3}) {
      const std::optional<std::u16string> text = ToJson(tree.get(), indent);
      ASSERT_TRUE(text) << GetLastError().text;
      Owned back = FromJson(std::u16string_view(*text));
      ASSERT_TRUE(back) << GetLastError().text << "\n" << AsciiOf(*text);
      nodes += ExpectSameTree(tree.get(), back.get());
      // The text itself is compared, not a printable form of it, so lone surrogates and the layout
      // of the indented form have to match unit for unit.
      EXPECT_EQ(ToJson(back.get(), indent), text);
      // The pattern has no white space and so can match only the compact text. It finds an object
      // written in the long form, with its members as named items, because its first member is a
      // text named "#jk" and its plain form could be taken for a typed node.
      if (indent == 0) {
        const std::string ascii = AsciiOf(*text);
        for (std::size_t at = ascii.find(R"({"#jk":"OBJECT","items":[{"#jk":"WSTRING","name":"#jk")");
             at != std::string::npos;
             at = ascii.find(R"({"#jk":"OBJECT","items":[{"#jk":"WSTRING","name":"#jk")", at + 1))
          ++escapes;
      }
    }
  }
  EXPECT_GT(nodes, 10000u) << "trees of some size";
  EXPECT_GT(escapes, 20u) << "objects written as typed ones' escapes";
}

TEST_F(Json, RealsReadBackToTheBit) {
  Xorshift rng = Xorshift::Seeded(7);
  std::vector<double> doubles;
  std::vector<float> floats;
  // Random bits spread over the whole range of exponents, where random values would crowd into a
  // few. Infinities and NaNs are left out, as this test is about digits. The loop counts only the
  // doubles, so the number of floats differs a little and is taken from its vector.
  while (doubles.size() < 20000) {
    const std::uint64_t w = static_cast<std::uint64_t>(rng.Next()) << 43 ^
                            static_cast<std::uint64_t>(rng.Next()) << 21 ^ rng.Next();
    double d;
    std::memcpy(&d, &w, 8);
    if (std::isfinite(d)) doubles.push_back(d);
    const std::uint32_t v = rng.Next() ^ rng.Next() << 11;
    float f;
    std::memcpy(&f, &v, 4);
    if (std::isfinite(f)) floats.push_back(f);
  }
  Owned d = Create(jk::NT_REAL_ARRAY, 8, static_cast<std::int32_t>(doubles.size()), doubles.data());
  Owned f = Create(jk::NT_REAL_ARRAY, 4, static_cast<std::int32_t>(floats.size()), floats.data());
  for (NodeHandle h : {d.get(), f.get()}) {
    const std::optional<std::u16string> text = ToJson(h);
    ASSERT_TRUE(text);
    Owned back = FromJson(std::u16string_view(*text));
    ASSERT_TRUE(back) << GetLastError().text;
    // The walk compares each array at its own width, so a 4-byte real has to come back to the same
    // four bytes from digits that are just enough for a float.
    ExpectSameTree(h, back.get());
  }
}

TEST_F(Json, ReadsAndWritesHundredThousandLevels) {
  constexpr int kLevels = 100000;
  // Plain arrays nested.
  std::string nested(kLevels, '[');
  nested.append(kLevels, ']');
  {
    // The block releases this tree before the second part, whose count at the end must cover only
    // the two chains.
    Owned deep = FromJson(nested);
    ASSERT_TRUE(deep) << GetLastError().text;
    // Each pair of brackets is one list node.
    EXPECT_EQ(jksd7::LiveCount(0), kLevels);
    EXPECT_EQ(JsonOf(deep.get()), nested);
  }
  // A chain of children, each level a node object and its children array.
  Owned top = MakeInt(0, 2);
  {
    NodeHandle at = top.get();
    for (int i = 1; i < kLevels; ++i) {
      // The width of 2 bytes makes each node a typed object, the innermost included, though it has
      // no children to force that form.
      Owned child = MakeInt(i % 100, 2);
      ASSERT_EQ(InsertChild(at, child.get()), 1);
      at = child.get();  // its parent holds it
    }
  }
  const std::optional<std::u16string> text = ToJson(top.get());
  ASSERT_TRUE(text);
  Owned back = FromJson(std::u16string_view(*text));
  ASSERT_TRUE(back) << GetLastError().text;
  // The original chain and the one read back are both alive, with kLevels nodes each.
  EXPECT_EQ(jksd7::LiveCount(0), 2 * kLevels);
  ExpectSameTree(top.get(), back.get());
}

TEST_F(Json, RefusesNestingPastItsLimitWithoutACrash) {
  // The brackets are not closed, yet the error must be about depth: it is raised at the bracket
  // that passes the limit, before the missing ends can be noticed.
  std::string nested(1000001, '[');
  EXPECT_FALSE(FromJson(nested));
  EXPECT_EQ(GetLastError().code, 12);
  EXPECT_EQ(GetLastError().text, "jksd7: JSON: nesting deeper than 1000000 levels at line 1, column 1000001");
  // Now the text is well formed, so depth is the only reason left to refuse it.
  nested.append(1000001, ']');
  EXPECT_FALSE(FromJson(nested));
  EXPECT_EQ(GetLastError().code, 12);
}

TEST_F(Json, ReadsAndWritesWideDocuments) {
  constexpr int kWidth = 100000;
  std::string items = "[";
  std::string children = R"({"#jk":"EMPTY","children":[)";
  for (int i = 0; i < kWidth; ++i) {
    const std::string sep = i ? "," : "";
    items += sep + std::to_string(i * 7);
    // The ids start at 1 because an id of 0 would not be written back, and the values wrap at
    // 65536 to stay within a U2. Otherwise the text would not come back the same.
    children += sep + R"({"#jk":"U2","id":)" + std::to_string(i + 1) + R"(,"value":)" +
                std::to_string(i % 65536) + "}";
  }
  items += "]";
  children += "]}";
  for (const std::string& text : {items, children}) {
    Owned node = FromJson(text);
    ASSERT_TRUE(node) << GetLastError().text;
    // The extra node is the list or the empty node that holds the others.
    EXPECT_EQ(jksd7::LiveCount(0), kWidth + 1);
    EXPECT_EQ(JsonOf(node.get()), text);
    Owned last = Resolve(node.get(), "X=99999");
    ASSERT_TRUE(last);
    // The same path reaches the last item of the list and the last child of the empty node, which
    // has no items before its children. The values are 99999 * 7 = 699993 and 99999 - 65536 =
    // 34463.
    EXPECT_EQ(ReadText(last.get()), text == items ? "699993" : "34463");
  }
}

TEST_F(Json, EachThreadKeepsItsOwnText) {
  Owned a = MakeWide(u"first");
  Owned b = MakeWide(u"second");
  // The record's text points to memory the library keeps for this thread. It is deliberately not
  // copied here, so that the last line reads it after the other thread has written its own.
  jk::JsonRecord mine{};
  mine.handle = a.get();
  ASSERT_EQ(Call(jk::OP_NODE_TO_JSON, &mine), 1);
  std::u16string theirs;
  std::thread other([&] {
    jk::JsonRecord r{};
    r.handle = b.get();
    // The other thread copies its text before it ends, as the pointer is to that thread's own
    // text. If the call fails the string stays empty, and the comparison after the join reports
    // it.
    if (Call(jk::OP_NODE_TO_JSON, &r) == 1) theirs.assign(r.text, static_cast<std::size_t>(r.length));
  });
  // Joining first makes the other thread's string complete and visible here without a lock.
  other.join();
  EXPECT_EQ(theirs, u"\"second\"");
  EXPECT_EQ(std::u16string(mine.text, static_cast<std::size_t>(mine.length)), u"\"first\"");
}

}  // namespace
}  // namespace jksd7test
