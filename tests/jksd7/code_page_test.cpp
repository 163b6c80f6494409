// Narrow text under a double-byte ANSI code page (932, run with a Japanese locale): wide text becomes
// Shift-JIS, Shift-JIS becomes wide text, cuts never split a two-byte character, and JSON carries
// narrow text through the code page.
#include <windows.h>

#include <string>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class CodePage932 : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(GetACP(), 932u) << "this program is meant to run with the ja_JP locale";
  }
};

// The narrow text read with `capacity`, as far as its terminator or the capacity.
std::string ReadNarrow(NodeHandle h, std::int32_t capacity) {
  std::string buf(static_cast<std::size_t>(capacity) + 4, '#');
  jk::NodeRecord r = Record(jk::NT_STRING, 0, 1, buf.data());
  r.handle = h;
  r.capacity = capacity;
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  EXPECT_EQ(buf.substr(static_cast<std::size_t>(capacity)), "####");
  const std::size_t end = buf.find('\0');
  return buf.substr(0, end < static_cast<std::size_t>(capacity) ? end : static_cast<std::size_t>(capacity));
}

TEST_F(CodePage932, WideTextBecomesShiftJis) {
  Owned node = MakeWide(u"a\u65e5\u672c");  // a, "Japan"
  EXPECT_EQ(ReadNarrow(node.get(), 16), "a\x93\xfa\x96\x7b");
  EXPECT_EQ(ReadNarrow(node.get(), 5), "a\x93\xfa\x96\x7b");  // fits exactly
  EXPECT_EQ(ReadNarrow(node.get(), 4), "a\x93\xfa");
  EXPECT_EQ(ReadNarrow(node.get(), 3), "a");  // the second character would leave no room for the zero
  EXPECT_EQ(ReadNarrow(node.get(), 2), "a");
}

TEST_F(CodePage932, ShiftJisTextIsCutOnCharacterBoundaries) {
  Owned node = MakeText("\x93\xfa\x96\x7b");
  EXPECT_EQ(ReadNarrow(node.get(), 4), "\x93\xfa\x96\x7b");
  EXPECT_EQ(ReadNarrow(node.get(), 3), "\x93\xfa");
  EXPECT_EQ(ReadNarrow(node.get(), 2), "");
}

TEST_F(CodePage932, ShiftJisTextReadsAsWideText) {
  Owned node = MakeText("\x93\xfa\x96\x7b!");
  char16_t buf[8] = {};
  jk::NodeRecord r = Record(jk::NT_WSTRING, 0, 1, buf);
  r.handle = node.get();
  r.capacity = sizeof buf;
  ASSERT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  EXPECT_EQ(std::u16string(buf), u"\u65e5\u672c!");
}

// JSON text of one node, and the node read back from it.
std::u16string JsonOf(NodeHandle h) {
  jk::JsonRecord r{h, 0, 0, nullptr};
  EXPECT_EQ(Call(jk::OP_NODE_TO_JSON, &r), 1);
  return r.text ? std::u16string(r.text, static_cast<std::size_t>(r.length)) : std::u16string();
}

TEST_F(CodePage932, JsonCarriesShiftJisTextThroughTheCodePage) {
  struct Case {
    const char* narrow;
    std::u16string json;
  };
  const Case cases[] = {
      {"a\x93\xfa\x96\x7b", u"{\"#jk\":\"STRING\",\"value\":\"a\u65e5\u672c\"}"},
      // A lead byte without its trail byte does not come back through the code page: its bytes.
      {"a\x93", u"{\"#jk\":\"STRING\",\"value\":[97,147]}"},
  };
  for (const Case& c : cases) {
    Owned node = MakeText(c.narrow);
    const std::u16string json = JsonOf(node.get());
    EXPECT_EQ(json, c.json);
    jk::JsonRecord r{0, 0, static_cast<std::int32_t>(json.size()), json.data()};
    ASSERT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 1);
    Owned back(r.handle);
    EXPECT_EQ(ReadNarrow(back.get(), 16), c.narrow);
    EXPECT_EQ(JsonOf(back.get()), json);
  }
  // Units that the code page does give back are not the writer's text for narrow text: such an
  // object is the plain object it is (a list of its two members), and comes back as itself.
  const std::u16string units = u"{\"#jk\":\"STRING\",\"value\":[97,98]}";
  jk::JsonRecord r{0, 0, static_cast<std::int32_t>(units.size()), units.data()};
  ASSERT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 1);
  Owned object(r.handle);
  EXPECT_EQ(Info(object.get()).type, jk::NT_LIST);
  EXPECT_EQ(Info(object.get()).count, 2);
  EXPECT_EQ(JsonOf(object.get()), units);
}

}  // namespace
}  // namespace jksd7test
