// ReadNodeDouble and ReadNodeString: the read each one asks of the library, per node type, and what
// they answer when there is nothing to read or the library refuses.
#include <string>
#include <vector>

#include "convert/scalar_readers.h"
#include "core/call_core.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

// The readers are called directly on bare handles. A control is made only where the double reader
// needs one to record errors in, or where a test watches the error slot.
class ScalarReaders : public RecordingTest {};

TEST_F(ScalarReaders, DoubleOfANullHandleIsZeroWithoutACall) {
  ControlOwner c;
  c->SetLocalError("earlier");
  EXPECT_EQ(ReadNodeDouble(*c, 0), 0.0);
  EXPECT_EQ(jkrec_call_count(), 0);
  EXPECT_STREQ(c->ErrorText(), "earlier");
}

// The node's own type is not asked for: a 4-byte integer is read straight as an 8-byte real, and
// the library converts it.
TEST_F(ScalarReaders, DoubleReadsAnyNodeAsAnEightByteReal) {
  ControlOwner c;
  const NodeHandle node = CreateIntNode(7);
  jkrec_reset();
  EXPECT_EQ(ReadNodeDouble(*c, node), 7.0);
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  const auto in = Before<NodeRecord>(calls[0]);
  EXPECT_EQ(calls[0].opcode, OP_NODE_READ);
  EXPECT_EQ(in.handle, node);
  EXPECT_EQ(in.type, NT_REAL);
  EXPECT_EQ(in.size, 8);
  EXPECT_EQ(in.count, 1);
  EXPECT_EQ(in.capacity, 8);
  ReleaseNode(node);
}

// ReadNodeString takes no control, so it has nowhere to record a failure, while ReadNodeDouble
// records it in the control it is given.
TEST_F(ScalarReaders, FailedReadGivesZeroAndEmptyButOnlyTheDoubleRecordsTheError) {
  ControlOwner c;
  const char text[] = "abc";
  const NodeHandle node = CreateNode(NT_STRING, sizeof text, 1, text);
  c->SetLocalError("earlier");
  EXPECT_EQ(TakeBstr(ReadNodeString(node)), L"abc");
  jkrec_fail(OP_NODE_READ, 1, 34, "jksd7: injected");
  EXPECT_EQ(TakeBstr(ReadNodeString(node)), L"");
  EXPECT_STREQ(c->ErrorText(), "earlier");

  EXPECT_EQ(ReadNodeDouble(*c, node), 0.0);  // "abc" is no number
  EXPECT_EQ(c->ErrorCode(), 22);
  // SetLocalError leaves 22 as well, so the code alone would not show that the slot changed.
  // Searching backwards from position 0 makes this a test for the prefix.
  EXPECT_EQ(std::string(c->ErrorText()).rfind("jksd7: ", 0), 0u) << c->ErrorText();
  ReleaseNode(node);
}

// The result is an allocated empty string, not a null BSTR, so callers can treat it like any other
// answer.
TEST_F(ScalarReaders, StringOfANullHandleIsEmptyWithoutACall) {
  BSTR s = ReadNodeString(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TakeBstr(s), L"");
  EXPECT_EQ(jkrec_call_count(), 0);
}

// A node to create, then the read expected for it. Sizes are per item, and for wide text they
// count 2-byte units, while readCapacity is in bytes.
struct StringCase {
  const char* name;
  std::int32_t type;
  std::int32_t size;
  std::int32_t count;
  std::vector<std::uint8_t> data;
  // The read asked for:
  std::int32_t readType;
  std::int32_t readSize;
  std::int32_t readCapacity;
  std::wstring text;
};

// Joins the values' bytes without gaps: the int16 values 1, 2, 3 give 6 bytes, which matches size
// 2 times count 3.
template <typename T>
std::vector<std::uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<std::uint8_t> out;
  for (T v : values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  }
  return out;
}

// The info call decides the read. Text keeps its own size, so 3 wide units need 6 bytes; other
// items get 32 bytes each, so 3 integers need 96. An empty node is still read, with no buffer.
TEST_F(ScalarReaders, StringSizesItsReadFromTheNode) {
  // The expected wide text depends on this code page: the e with acute accent exists in it and
  // survives, while U+4E2D turns into a question mark.
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner pins code page 1252";
  const StringCase cases[] = {
      {"integer", NT_INT, 4, 1, Bytes<std::int32_t>({-12}), NT_STRING, 32, 32, L"-12"},
      {"real", NT_REAL, 8, 1, Bytes<double>({2.5}), NT_STRING, 32, 32, L"2.5"},
      {"narrow text", NT_STRING, 4, 1, {'a', 'b', 'c', 0}, NT_STRING, 4, 4, L"abc"},
      // U+4E2D has no form in code page 1252 and comes back changed.
      {"wide text", NT_WSTRING, 3, 1, Bytes<char16_t>({u'h', u'\u00e9', u'\u4e2d'}), NT_WSTRING, 3, 6,
       L"h\u00e9?"},
      {"integer array", NT_INT_ARRAY, 2, 3, Bytes<std::int16_t>({1, 2, 3}), NT_STRING, 2, 96, L"[1, 2, 3]"},
      {"empty node", NT_EMPTY, 0, 0, {}, NT_STRING, 0, 0, L""},
  };
  for (const StringCase& k : cases) {
    SCOPED_TRACE(k.name);
    // The data pointer of an empty vector need not be null, so null is passed explicitly.
    const NodeHandle node = CreateNode(k.type, k.size, k.count, k.data.empty() ? nullptr : k.data.data());
    jkrec_reset();

    EXPECT_EQ(TakeBstr(ReadNodeString(node)), k.text);

    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
    EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, node);
    EXPECT_EQ(calls[1].opcode, OP_NODE_READ);
    const auto read = Before<NodeRecord>(calls[1]);
    EXPECT_EQ(read.handle, node);
    EXPECT_EQ(read.type, k.readType);
    EXPECT_EQ(read.size, k.readSize);
    EXPECT_EQ(read.count, k.count);
    EXPECT_EQ(read.capacity, k.readCapacity);
    EXPECT_EQ(read.data == nullptr, k.readCapacity == 0);
    ReleaseNode(node);
  }
}

// The list is built through raw records, and the create call fills in its handle.
TEST_F(ScalarReaders, StringOfAListIsItsItemsText) {
  NodeRecord list{};
  list.type = NT_LIST;
  ASSERT_NE(CallCore(0, OP_NODE_CREATE, &list), 0);
  for (std::int32_t v : {4, 5}) {
    const NodeHandle item = CreateIntNode(v);
    PositionRecord insert{};
    insert.handle = list.handle;
    insert.mode = POS_APPEND;
    insert.item = item;
    ASSERT_NE(CallCore(0, OP_ITEM_INSERT, &insert), 0);
    ReleaseNode(item);
  }
  jkrec_reset();
  EXPECT_EQ(TakeBstr(ReadNodeString(list.handle)), L"[4, 5]");
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  // Two items at 32 bytes each. The whole list comes from one read, with no separate calls for its
  // items.
  EXPECT_EQ(Before<NodeRecord>(calls[1]).capacity, 64);
  ReleaseNode(list.handle);
}

}  // namespace
}  // namespace jk::test
