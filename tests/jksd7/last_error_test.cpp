// The last error: set by every failing call, per thread, left alone by successes, read back in
// narrow and 16-bit text cut to the caller's buffer; and the boundary rules of jk_call itself.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class LastErrors : public LibraryTest {};

// Fails with EINVAL "jksd7: null node handle".
void FailWithNullHandle() {
  jk::NodeRecord r{};
  EXPECT_EQ(Call(jk::OP_NODE_INFO, &r), 0);
}

TEST_F(LastErrors, SuccessLeavesTheLastErrorAlone) {
  FailWithNullHandle();
  Owned node = MakeInt(3);
  Owned list = MakeList();
  ASSERT_EQ(InsertItem(list.get(), node.get()), 1);
  ASSERT_EQ(AddRef(node.get()), 1);
  ASSERT_EQ(Release(node.get()), 1);  // a successful release, as the control makes after failures
  ReadText(node.get());
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: null node handle");
  // Querying does not change it either.
  EXPECT_EQ(GetLastError().text, "jksd7: null node handle");
}

TEST_F(LastErrors, NarrowTextIsCutAndTerminated) {
  FailWithNullHandle();
  const std::string full = "jksd7: null node handle";
  struct Case {
    std::int32_t capacity;
    std::string text;
  } cases[] = {{512, full}, {24, full}, {23, full.substr(0, 22)}, {10, "jksd7: nu"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char buf[600];
    std::memset(buf, '#', sizeof buf);
    jk::ErrorRecord r{};
    r.code = 12345;
    r.text = buf;
    r.textCapacity = c.capacity;
    EXPECT_EQ(Call(jk::OP_LAST_ERROR, &r), 1);
    EXPECT_EQ(r.code, jk::JK_EINVAL);
    EXPECT_EQ(std::string(buf), c.text);
    for (std::size_t i = c.text.size() + 1; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << i;
  }
}

TEST_F(LastErrors, WideTextIsCutAndTerminated) {
  FailWithNullHandle();
  char16_t buf[64];
  std::fill(std::begin(buf), std::end(buf), u'#');
  jk::ErrorRecord r{};
  r.text = buf;
  r.textCapacity = 10;
  EXPECT_EQ(Call(jk::OP_LAST_ERROR_W, &r), 1);
  EXPECT_EQ(r.code, jk::JK_EINVAL);
  EXPECT_EQ(std::u16string(buf), u"jksd7: nu");
  EXPECT_EQ(buf[10], u'#');
  r.textCapacity = 64;
  EXPECT_EQ(Call(jk::OP_LAST_ERROR_W, &r), 1);
  EXPECT_EQ(std::u16string(buf), u"jksd7: null node handle");
}

TEST_F(LastErrors, NoTextBufferGivesTheCodeOnly) {
  FailWithNullHandle();
  char buf[8] = "keep";
  for (std::int32_t capacity : {0, -1, -2147483647 - 1}) {
    jk::ErrorRecord r{};
    r.text = buf;
    r.textCapacity = capacity;
    EXPECT_EQ(Call(jk::OP_LAST_ERROR, &r), 1);
    EXPECT_EQ(r.code, jk::JK_EINVAL);
    EXPECT_STREQ(buf, "keep");
  }
  jk::ErrorRecord r{};
  r.text = nullptr;
  r.textCapacity = 100;
  EXPECT_EQ(Call(jk::OP_LAST_ERROR_W, &r), 1);
  EXPECT_EQ(r.code, jk::JK_EINVAL);
}

TEST_F(LastErrors, EachThreadHasItsOwn) {
  FailWithNullHandle();
  LastError other{};
  LastError otherBefore{};
  std::thread t([&] {
    otherBefore = GetLastError();  // a new thread has had no failure
    EXPECT_EQ(Call(0x12345678, nullptr), 0);
    other = GetLastError();
  });
  t.join();
  EXPECT_EQ(otherBefore.code, 0);
  EXPECT_EQ(otherBefore.text, "");
  EXPECT_EQ(other.code, jk::JK_EINVAL);
  EXPECT_EQ(other.text, "jksd7: unknown operation");
  EXPECT_EQ(GetLastError().text, "jksd7: null node handle");
}

TEST_F(LastErrors, SetLastErrorActsLikeAFailingCall) {
  jksd7::SetLastError(jk::JK_ENOMEM, "jksd7: injected");
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_ENOMEM);
  EXPECT_EQ(e.text, "jksd7: injected");
  const std::string longText(1000, 'z');
  jksd7::SetLastError(jk::JK_ERANGE, longText.c_str());
  e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_ERANGE);
  EXPECT_EQ(e.text, longText.substr(0, 255));
  jksd7::SetLastError(jk::JK_ESRCH, nullptr);
  EXPECT_EQ(GetLastError().text, "");
}

// Fails with EINVAL "jksd7: JSON: expected ',' or ']' at line 1, column 5".
void FailWithMalformedJson() {
  const std::u16string text = u"[1,2";
  jk::JsonRecord r{};
  r.length = static_cast<std::int32_t>(text.size());
  r.text = text.data();
  EXPECT_EQ(Call(jk::OP_NODE_FROM_JSON, &r), 0);
}

TEST_F(LastErrors, FlagsAskForTheTextWithoutTheLibrarysName) {
  const std::string json = "JSON: expected ',' or ']' at line 1, column 5";
  const struct Case {
    const char* what;
    void (*fail)();
    std::int32_t flags;
    std::string text;
  } cases[] = {
      {"plain, as recorded", FailWithNullHandle, 0, "jksd7: null node handle"},
      {"plain, unprefixed", FailWithNullHandle, jk::JK_ERROR_UNPREFIXED, "null node handle"},
      {"plain, subject only", FailWithNullHandle, jk::JK_ERROR_UNPREFIXED_SUBJECT, "jksd7: null node handle"},
      {"JSON, as recorded", FailWithMalformedJson, 0, "jksd7: " + json},
      {"JSON, unprefixed", FailWithMalformedJson, jk::JK_ERROR_UNPREFIXED, json},
      {"JSON, subject only", FailWithMalformedJson, jk::JK_ERROR_UNPREFIXED_SUBJECT, json},
      {"JSON, both", FailWithMalformedJson, jk::JK_ERROR_UNPREFIXED | jk::JK_ERROR_UNPREFIXED_SUBJECT, json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fail();
    char narrow[128];
    jk::ErrorRecord r{};
    r.flags = c.flags;
    r.text = narrow;
    r.textCapacity = sizeof narrow;
    EXPECT_EQ(Call(jk::OP_LAST_ERROR, &r), 1);
    EXPECT_EQ(r.code, jk::JK_EINVAL);
    EXPECT_EQ(std::string(narrow), c.text);
    // Cut to the capacity as the whole text is, from where the asked-for text begins.
    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    r.text = wide;
    r.textCapacity = 5;
    EXPECT_EQ(Call(jk::OP_LAST_ERROR_W, &r), 1);
    EXPECT_EQ(std::u16string(wide), std::u16string(c.text.begin(), c.text.begin() + 4));
    EXPECT_EQ(wide[5], u'#');
    // The query changes nothing: the text as recorded is still there.
    EXPECT_EQ(GetLastError().text.substr(0, 7), "jksd7: ");
  }
  // A text set without the library's name is given as it is.
  jksd7::SetLastError(jk::JK_ENOMEM, "injected");
  char narrow[32];
  jk::ErrorRecord r{};
  r.flags = jk::JK_ERROR_UNPREFIXED;
  r.text = narrow;
  r.textCapacity = sizeof narrow;
  EXPECT_EQ(Call(jk::OP_LAST_ERROR, &r), 1);
  EXPECT_STREQ(narrow, "injected");
}

TEST_F(LastErrors, EveryOpcodeRefusesANullRecord) {
  const std::uint32_t opcodes[] = {
      jk::OP_CLIENT_VERSION, jk::OP_LAST_ERROR_W,   jk::OP_LAST_ERROR,   jk::OP_SLOT_ALLOC,
      jk::OP_SLOT_OPEN,      jk::OP_SLOT_CLOSE,     jk::OP_NODE_CREATE,  jk::OP_NODE_ASSIGN,
      jk::OP_NODE_INFO,      jk::OP_NODE_READ,      jk::OP_ITEM_GET,     jk::OP_ITEM_INSERT,
      jk::OP_ITEM_REMOVE,    jk::OP_CHILD_INSERT,   jk::OP_PATH_RESOLVE, jk::OP_NODE_SET_ID,
      jk::OP_NODE_TO_JSON,   jk::OP_NODE_FROM_JSON,
  };
  for (std::uint32_t op : opcodes) {
    SCOPED_TRACE(op);
    jksd7::SetLastError(0, "");
    EXPECT_EQ(Call(op, nullptr), 0);
    LastError e = GetLastError();
    EXPECT_EQ(e.code, jk::JK_EINVAL);
    EXPECT_EQ(e.text, "jksd7: null record");
  }
  // For the handle operations the argument is the handle itself: null is a null handle.
  for (std::uint32_t op : {jk::OP_NODE_ADDREF, jk::OP_NODE_RELEASE}) {
    EXPECT_EQ(Call(op, nullptr), 0);
    EXPECT_EQ(GetLastError().text, "jksd7: null node handle");
  }
}

TEST_F(LastErrors, UnknownOpcodesAreRefused) {
  std::uint8_t record[64] = {};
  for (std::uint32_t op : {0u, 1u, 0x10040002u, 0x1004001Eu, 0x10010002u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Call(op, record), 0);
    LastError e = GetLastError();
    EXPECT_EQ(e.code, jk::JK_EINVAL);
    EXPECT_EQ(e.text, "jksd7: unknown operation");
  }
  for (std::uint8_t b : record) EXPECT_EQ(b, 0);
}

TEST_F(LastErrors, FlagsAreAccepted) {
  std::int64_t v = 5;
  jk::NodeRecord r = Record(jk::NT_INT, 8, 1, &v);
  ASSERT_EQ(jksd7::Call(0xFFFFFFFFu, jk::OP_NODE_CREATE, &r), 1);
  Owned node(r.handle);
  EXPECT_EQ(jksd7::Call(0x1u, jk::OP_NODE_ADDREF, jk::HandleArgument(node.get())), 1);
  EXPECT_EQ(jksd7::Call(0x80000000u, jk::OP_NODE_RELEASE, jk::HandleArgument(node.get())), 1);
  EXPECT_EQ(ReadText(node.get()), "5");
}

}  // namespace
}  // namespace jksd7test
