// ReadNodeDouble and ReadNodeString: the read each one asks of the library, per node type, and what
// they answer when there is nothing to read or the library refuses.
#include <algorithm>
#include <string>
#include <vector>

#include "convert/scalar_readers.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

class ScalarReaders : public RecordingTest {};

TEST_F(ScalarReaders, DoubleOfANullHandleIsZeroWithoutACall) {
  ControlOwner c;
  c->SetLocalError("earlier");
  EXPECT_EQ(ReadNodeDouble(0, c->Faults()), 0.0);
  EXPECT_EQ(jkrec_call_count(), 0);
  EXPECT_STREQ(c->ErrorText(), "earlier");
}

TEST_F(ScalarReaders, DoubleReadsAnyNodeAsAnEightByteReal) {
  ControlOwner c;
  const NodeHandle node = CreateIntNode(7);
  jkrec_reset();
  EXPECT_EQ(ReadNodeDouble(node, c->Faults()), 7.0);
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

TEST_F(ScalarReaders, FailedReadGivesZeroAndEmptyButOnlyTheDoubleRecordsTheError) {
  ControlOwner c;
  const char text[] = "abc";
  const NodeHandle node = CreateNode(NT_STRING, sizeof text, 1, text);
  c->SetLocalError("earlier");
  EXPECT_EQ(TakeBstr(ReadNodeString(node, c->Faults())), L"abc");
  jkrec_fail(OP_NODE_READ, 1, 34, "jksd7: injected");
  EXPECT_EQ(TakeBstr(ReadNodeString(node, c->Faults())), L"");
  EXPECT_STREQ(c->ErrorText(), "earlier");

  EXPECT_EQ(ReadNodeDouble(node, c->Faults()), 0.0);  // "abc" is no number
  EXPECT_EQ(c->ErrorCode(), 22);
  EXPECT_EQ(std::string(c->ErrorText()).rfind("jksd7: ", 0), 0u) << c->ErrorText();
  ReleaseNode(node);
}

TEST_F(ScalarReaders, StringOfANullHandleIsEmptyWithoutACall) {
  ControlOwner c;
  BSTR s = ReadNodeString(0, c->Faults());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TakeBstr(s), L"");
  EXPECT_EQ(jkrec_call_count(), 0);
}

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

template <typename T>
std::vector<std::uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<std::uint8_t> out;
  for (T v : values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  }
  return out;
}

std::vector<std::uint8_t> WideBytes(const std::u16string& text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::vector<std::uint8_t>(p, p + 2 * text.size());
}

TEST_F(ScalarReaders, StringSizesItsReadFromTheNode) {
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner pins code page 1252";
  // Texts longer than any buffer on the stack, ASCII and not.
  const std::u16string longAscii(300, u'a');
  const std::u16string longWide = longAscii + u"\u00e9\u4e2d";
  std::vector<std::uint8_t> longNarrow(400, 'n');
  longNarrow.back() = 0;
  const StringCase cases[] = {
      {"integer", NT_INT, 4, 1, Bytes<std::int32_t>({-12}), NT_STRING, 32, 32, L"-12"},
      {"real", NT_REAL, 8, 1, Bytes<double>({2.5}), NT_STRING, 32, 32, L"2.5"},
      {"narrow text", NT_STRING, 4, 1, {'a', 'b', 'c', 0}, NT_STRING, 4, 4, L"abc"},
      // U+4E2D has no form in code page 1252 and comes back changed.
      {"wide text", NT_WSTRING, 3, 1, Bytes<char16_t>({u'h', u'\u00e9', u'\u4e2d'}), NT_WSTRING, 3, 6,
       L"h\u00e9?"},
      {"ascii wide text", NT_WSTRING, 2, 1, Bytes<char16_t>({u'o', u'k'}), NT_WSTRING, 2, 4, L"ok"},
      {"wide text ends at its first zero", NT_WSTRING, 3, 1, Bytes<char16_t>({u'a', 0, u'b'}), NT_WSTRING, 3,
       6, L"a"},
      {"long ascii wide text", NT_WSTRING, 300, 1, WideBytes(longAscii), NT_WSTRING, 300, 600,
       std::wstring(300, L'a')},
      {"long wide text", NT_WSTRING, 302, 1, WideBytes(longWide), NT_WSTRING, 302, 604,
       std::wstring(300, L'a') + L"\u00e9?"},
      {"long narrow text", NT_STRING, 400, 1, longNarrow, NT_STRING, 400, 400, std::wstring(399, L'n')},
      {"narrow text ends at its first zero", NT_STRING, 4, 1, {'a', 0, 'c', 0}, NT_STRING, 4, 4, L"a"},
      {"integer array", NT_INT_ARRAY, 2, 3, Bytes<std::int16_t>({1, 2, 3}), NT_STRING, 2, 96, L"[1, 2, 3]"},
      {"empty node", NT_EMPTY, 0, 0, {}, NT_STRING, 0, 32, L""},
  };
  ControlOwner c;
  for (const StringCase& k : cases) {
    SCOPED_TRACE(k.name);
    const NodeHandle node = CreateNode(k.type, k.size, k.count, k.data.empty() ? nullptr : k.data.data());
    jkrec_reset();

    EXPECT_EQ(TakeBstr(ReadNodeString(node, c->Faults())), k.text);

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
    EXPECT_NE(read.data, nullptr);
    ReleaseNode(node);
  }
}

TEST_F(ScalarReaders, StringOfAListIsItsItemsText) {
  const NodeHandle list = CreateNode(NT_LIST, 0, 0, nullptr);
  ASSERT_NE(list, 0);
  for (std::int32_t v : {4, 5}) AppendItem(list, CreateIntNode(v));
  jkrec_reset();
  ControlOwner c;
  EXPECT_EQ(TakeBstr(ReadNodeString(list, c->Faults())), L"[4, 5]");
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Before<NodeRecord>(calls[1]).capacity, 64);
  ReleaseNode(list);
}

// Lists for the text tests, built straight in the library.
NodeHandle NewList() {
  return CreateNode(NT_LIST, 0, 0, nullptr);
}
NodeHandle NewText(const std::string& text) {
  return CreateNode(NT_STRING, static_cast<std::int32_t>(text.size() + 1), 1, text.c_str());
}

struct WholeTextCase {
  const char* name;
  NodeHandle node;
  std::int32_t count;  // the node's count: the first read takes 32 bytes for each (at least one)
  std::string text;
};

std::vector<WholeTextCase> WholeTextCases() {
  std::vector<WholeTextCase> cases;
  {
    const std::string a(100, 'a');
    NodeHandle list = NewList();
    AppendItem(list, NewText(a));
    cases.push_back({"one text of 100 characters", list, 1, "[" + a + "]"});
  }
  {
    NodeHandle list = NewList();
    std::string text = "[";
    for (int i = 0; i < 50; ++i) {
      std::string item(48, static_cast<char>('A' + i % 26));
      item[0] = static_cast<char>('0' + i % 10);
      AppendItem(list, NewText(item));
      text += (i ? ", " : "") + item;
    }
    cases.push_back({"50 texts of 48 characters", list, 50, text + "]"});
  }
  {
    // [[x..., [y..., [z..., []]]], 7]
    const std::string x(48, 'x'), y(48, 'y'), z(48, 'z');
    NodeHandle innermost = NewList();
    NodeHandle third = NewList();
    AppendItem(third, NewText(z));
    AppendItem(third, innermost);
    NodeHandle second = NewList();
    AppendItem(second, NewText(y));
    AppendItem(second, third);
    NodeHandle first = NewList();
    AppendItem(first, NewText(x));
    AppendItem(first, second);
    NodeHandle top = NewList();
    AppendItem(top, first);
    AppendItem(top, CreateIntNode(7));
    cases.push_back({"nested lists", top, 2, "[[" + x + ", [" + y + ", [" + z + ", []]]], 7]"});
  }
  cases.push_back({"an empty list", NewList(), 0, "[]"});
  cases.push_back({"an empty array", CreateNode(NT_INT_ARRAY, 4, 0, nullptr), 0, "[]"});
  {
    std::vector<std::uint8_t> bytes(40);
    std::string hex;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[bytes[i] >> 4];
      hex += kDigits[bytes[i] & 15];
    }
    cases.push_back({"a byte buffer of 40 bytes", CreateNode(NT_BYTES, 40, 1, bytes.data()), 1, hex});
  }
  return cases;
}

// The text form of a list, an array or a byte buffer comes whole at any length: the buffer grows,
// twice as large each time, until the text fits. Nothing is recorded.
TEST_F(ScalarReaders, StringOfListsArraysAndBytesIsWhole) {
  ControlOwner c;
  c->SetLocalError("earlier");
  for (WholeTextCase& k : WholeTextCases()) {
    SCOPED_TRACE(k.name);
    jkrec_reset();
    EXPECT_EQ(TakeBstr(ReadNodeString(k.node, c->Faults())), std::wstring(k.text.begin(), k.text.end()));
    std::vector<std::int32_t> capacities;
    for (const JkRecordedCall& call : RecordedCalls()) {
      if (call.opcode != OP_NODE_READ) continue;
      EXPECT_EQ(call.result, 1);
      EXPECT_EQ(Before<NodeRecord>(call).type, NT_STRING);
      capacities.push_back(Before<NodeRecord>(call).capacity);
    }
    ASSERT_FALSE(capacities.empty());
    EXPECT_EQ(capacities.front(), 32 * std::max(k.count, 1));
    for (std::size_t i = 1; i < capacities.size(); ++i) EXPECT_EQ(capacities[i], 2 * capacities[i - 1]);
    EXPECT_GT(capacities.back(), static_cast<std::int32_t>(k.text.size()));
    const auto length = static_cast<std::int32_t>(k.text.size());
    EXPECT_LE(capacities.back(), std::max(capacities.front(), 2 * (length + 4)))
        << "grown no more than needed";
    ReleaseNode(k.node);
  }
  EXPECT_STREQ(c->ErrorText(), "earlier");
}

// A text that cannot be read at all gives empty text and records nothing, as for any node; one that
// the library gave cut, but refuses to give into a larger buffer, records the library's error.
TEST_F(ScalarReaders, StringThatCannotBeHadWholeIsEmpty) {
  ControlOwner c;
  NodeHandle list = NewList();
  AppendItem(list, NewText(std::string(100, 'a')));

  c->SetLocalError("earlier");
  jkrec_fail(OP_NODE_READ, 1, 34, "jksd7: injected first");
  EXPECT_EQ(TakeBstr(ReadNodeString(list, c->Faults())), L"");
  EXPECT_STREQ(c->ErrorText(), "earlier");

  jkrec_reset();
  jkrec_fail(OP_NODE_READ, 2, 12, "jksd7: injected second");
  EXPECT_EQ(TakeBstr(ReadNodeString(list, c->Faults())), L"") << "no part of the text";
  EXPECT_EQ(c->ErrorCode(), 12);
  EXPECT_STREQ(c->ErrorText(), "jksd7: injected second");
  ReleaseNode(list);
}

}  // namespace
}  // namespace jk::test
