// The root scalar properties against the call-recording core library: the exact calls and records,
// the values read back, and the failure paths.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

using ::testing::ElementsAre;

// Adds nothing to the base fixture: the tests create their controls locally, some of them one per
// loop pass, so that every case starts from a known root, id and error. These controls go out of
// scope before TearDown runs.
class RootScalars : public RecordingTest {};

// Reads node as (type, size) straight from the library, as raw bytes.
std::vector<std::uint8_t> ReadBytes(NodeHandle node, std::int32_t type, std::int32_t size) {
  // Goes around the control's getters, so a setter is not checked by code that shares its
  // assumptions. The read is itself a library call, so callers copy the log first. If it fails,
  // the test is marked failed and the buffer is returned as it stands.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  EXPECT_TRUE(core::Read(node, {type, size, 1}, bytes.data(), size));
  return bytes;
}

// Copies the object's bytes in the machine's own order, the form in which the library hands values
// back: int32 -5 becomes FB FF FF FF on a little-endian machine. It suits only plain types without
// padding.
template <typename T>
std::vector<std::uint8_t> BytesOf(const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  return std::vector<std::uint8_t>(p, p + sizeof value);
}

// A failed query marks the test failed and yields a default record, so the caller can go on
// without touching an empty optional.
core::NodeInfo Info(NodeHandle node) {
  const std::optional<core::NodeInfo> info = core::Info(node);
  EXPECT_TRUE(info.has_value());
  return info.value_or(core::NodeInfo{});
}

TEST_F(RootScalars, FreshControlAnswersZeroWithoutCallingTheLibrary) {
  ControlOwner c;
  EXPECT_EQ(c->GetInt(), 0);
  EXPECT_EQ(c->GetInt64(), 0);
  EXPECT_EQ(c->GetDouble(), 0.0);
  BSTR text = c->GetString();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(TakeBstr(text), L"");
  EXPECT_EQ(c->GetType(), 0);
  EXPECT_EQ(c->GetSize(), 0);
  EXPECT_EQ(c->GetNItems(), 0);
  EXPECT_EQ(c->GetNChildren(), 0);
  EXPECT_EQ(c->GetId(), 0);
  EXPECT_EQ(c->RootNode(), 0u);
  EXPECT_EQ(c->ref.RefNode(), 0u);
  EXPECT_EQ(c->ref.RefPath(), "");
  EXPECT_FALSE(c->IsModified());
  c.Destroy();
  EXPECT_EQ(jkrec_call_count(), 0);
}

// One root setter with the type and size its create record must carry. The success test and the
// failing-create test share these cases, so a setter added to the list is covered by both.
struct PutCase {
  const char* name;
  std::function<void(TestControl&)> put;
  std::int32_t type;
  std::int32_t size;
  std::vector<std::uint8_t> value;  // the node's value read back as (type, size)
};

// The Int64 value needs 41 bits, so a setter that cut it to 4 bytes would fail the comparison.
// "abc" is 4 bytes with its terminator.
std::vector<PutCase> PutCases() {
  return {
      {"Int", [](TestControl& c) { c.SetInt(-5); }, NT_INT, 4, BytesOf<std::int32_t>(-5)},
      {"Int64", [](TestControl& c) { c.SetInt64(0x123456789AB); }, NT_INT, 8,
       BytesOf<std::int64_t>(0x123456789AB)},
      {"Double", [](TestControl& c) { c.SetDouble(2.5); }, NT_REAL, 8, BytesOf(2.5)},
      {"String", [](TestControl& c) { c.SetString("abc"); }, NT_STRING, 4, {'a', 'b', 'c', 0}},
  };
}

TEST_F(RootScalars, PutCreatesTheNodeWithTheControlsIdAndReplacesTheRoot) {
  for (const PutCase& pc : PutCases()) {
    SCOPED_TRACE(pc.name);
    ControlOwner c;
    c->SetInt(0);
    c->SetId(9);
    const NodeHandle oldRoot = c->RootNode();
    c->SetModifiedFlag(FALSE);
    jkrec_reset();

    pc.put(*c);

    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].opcode, OP_NODE_CREATE);
    const auto in = Before<NodeRecord>(calls[0]);
    EXPECT_EQ(in.handle, 0u);
    EXPECT_EQ(in.id, 9);
    EXPECT_EQ(in.type, pc.type);
    EXPECT_EQ(in.size, pc.size);
    EXPECT_EQ(in.count, 1);
    EXPECT_NE(in.data, nullptr);
    const NodeHandle created = After<NodeRecord>(calls[0]).handle;
    ASSERT_NE(created, 0u);
    EXPECT_EQ(calls[1].opcode, OP_NODE_RELEASE);
    EXPECT_EQ(calls[1].argument, oldRoot);

    EXPECT_EQ(c->RootNode(), created);
    EXPECT_EQ(c->ref.RefNode(), created);
    EXPECT_EQ(c->ref.RefPath(), "");
    EXPECT_TRUE(c->IsModified());
    EXPECT_EQ(ReadBytes(created, pc.type, pc.size), pc.value);
    EXPECT_EQ(Info(created).id, 9);
  }
}

// With a null root there is nothing to give back, so the release that follows every create in the
// test above must be absent.
TEST_F(RootScalars, FirstPutReleasesNothing) {
  ControlOwner c;
  c->SetInt(5);
  EXPECT_THAT(RecordedOpcodes(), ElementsAre(OP_NODE_CREATE));
}

// Null text still makes a node, so the control has a root afterwards. Size 0 with a null pointer
// sets it apart from text that is only a terminator, and GetString answers an empty string for it.
TEST_F(RootScalars, StringFromNullTextCreatesAStringNodeWithoutData) {
  ControlOwner c;
  c->SetString(nullptr);
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  const auto in = Before<NodeRecord>(calls[0]);
  EXPECT_EQ(in.type, NT_STRING);
  EXPECT_EQ(in.size, 0);
  EXPECT_EQ(in.count, 1);
  EXPECT_EQ(in.data, nullptr);
  EXPECT_NE(c->RootNode(), 0u);
  EXPECT_EQ(TakeBstr(c->GetString()), L"");
}

// Each getter makes one read at its own width, without asking for the node's type first. The root
// is a 4-byte integer, so the Int64 case also shows that -7 keeps its sign when widened to 8
// bytes.
TEST_F(RootScalars, IntegerGettersReadTheRootAtTheirWidth) {
  struct Case {
    const char* name;
    std::function<std::int64_t(TestControl&)> get;
    std::int32_t size;
  };
  const Case cases[] = {
      {"Int", [](TestControl& c) { return c.GetInt(); }, 4},
      {"Int64", [](TestControl& c) { return c.GetInt64(); }, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlOwner c;
    c->SetInt(-7);
    jkrec_reset();
    EXPECT_EQ(k.get(*c), -7);
    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, OP_NODE_READ);
    const auto in = Before<NodeRecord>(calls[0]);
    EXPECT_EQ(in.handle, c->RootNode());
    EXPECT_EQ(in.type, NT_INT);
    EXPECT_EQ(in.size, k.size);
    EXPECT_EQ(in.count, 1);
    EXPECT_EQ(in.capacity, k.size);
    EXPECT_NE(in.data, nullptr);
  }
}

// The getters leave conversion to the library: the text "42" reads as a number, and numbers read
// as text. 1099511627776 is 2 to the power of 40, so it comes through only at 8 bytes.
TEST_F(RootScalars, GettersConvertWhatTheRootHolds) {
  ControlOwner c;
  c->SetString("42");
  EXPECT_EQ(c->GetInt(), 42);
  EXPECT_EQ(c->GetInt64(), 42);
  EXPECT_EQ(c->GetDouble(), 42.0);
  c->SetDouble(2.5);
  EXPECT_EQ(TakeBstr(c->GetString()), L"2.5");
  EXPECT_EQ(c->GetInt(), 2);  // half to even
  c->SetInt64(1099511627776);
  EXPECT_EQ(c->GetInt64(), 1099511627776);
  EXPECT_EQ(TakeBstr(c->GetString()), L"1099511627776");
}

// The root is a string with one child, so Size 4, NItems 1 and NChildren 1 describe the same node.
// None of the answers is cached: each getter makes its own info call.
TEST_F(RootScalars, DescriptionsComeFromOneInfoCallEach) {
  ControlOwner c;
  c->SetString("abc");
  const NodeHandle child = CreateIntNode(1);
  ASSERT_TRUE(core::InsertChild(c->RootNode(), {POS_APPEND, 0}, child));
  // Gives up the test's own handle. The root still reports one child below, so the insertion does
  // not depend on this handle staying open.
  ReleaseNode(child);

  struct Case {
    const char* name;
    std::function<std::int32_t(TestControl&)> get;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"Type", [](TestControl& x) { return x.GetType(); }, NT_STRING},
      {"Size", [](TestControl& x) { return x.GetSize(); }, 4},
      {"NItems", [](TestControl& x) { return x.GetNItems(); }, 1},
      {"NChildren", [](TestControl& x) { return x.GetNChildren(); }, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    jkrec_reset();
    EXPECT_EQ(k.get(*c), k.expected);
    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
    EXPECT_EQ(Before<NodeRecord>(calls[0]).handle, c->RootNode());
  }
}

// Int and Int64 share the type NT_INT and differ only in size, 4 against 8, so a caller needs both
// values to tell them apart.
TEST_F(RootScalars, TypeAndSizeFollowTheLastPut) {
  ControlOwner c;
  c->SetInt(5);
  EXPECT_EQ(c->GetType(), NT_INT);
  EXPECT_EQ(c->GetSize(), 4);
  c->SetInt64(5);
  EXPECT_EQ(c->GetType(), NT_INT);
  EXPECT_EQ(c->GetSize(), 8);
  c->SetDouble(5);
  EXPECT_EQ(c->GetType(), NT_REAL);
  EXPECT_EQ(c->GetSize(), 8);
}

// A numeric or descriptive getter that fails makes exactly one more call, to fetch the library's
// error, and then answers 0. An answer of 0 is therefore ambiguous until the error is looked at.
TEST_F(RootScalars, FailingGetterAnswersZeroAndRecordsTheLibrarysError) {
  struct Case {
    const char* name;
    // Double serves as the common return type, so that one table can hold integer and real getters
    // alike.
    std::function<double(TestControl&)> get;
    std::uint32_t opcode;
  };
  const Case cases[] = {
      {"Int", [](TestControl& c) { return c.GetInt(); }, OP_NODE_READ},
      {"Int64", [](TestControl& c) { return static_cast<double>(c.GetInt64()); }, OP_NODE_READ},
      {"Double", [](TestControl& c) { return c.GetDouble(); }, OP_NODE_READ},
      {"Type", [](TestControl& c) { return c.GetType(); }, OP_NODE_INFO},
      {"Size", [](TestControl& c) { return c.GetSize(); }, OP_NODE_INFO},
      {"NItems", [](TestControl& c) { return c.GetNItems(); }, OP_NODE_INFO},
      {"NChildren", [](TestControl& c) { return c.GetNChildren(); }, OP_NODE_INFO},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlOwner c;
    c->SetInt(3);
    jkrec_reset();
    jkrec_fail(k.opcode, 1, 34, "jksd7: injected range error");
    EXPECT_EQ(k.get(*c), 0.0);
    EXPECT_EQ(c->ErrorCode(), 34);
    EXPECT_STREQ(c->ErrorText(), "jksd7: injected range error");
    const auto calls = RecordedCalls();
    // ErrorCode and ErrorText have already run by now, so a count of two also shows that they
    // answer from what the control stored, not from the library.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, k.opcode);
    EXPECT_EQ(calls[1].opcode, OP_LAST_ERROR);
    // The control supplies the text buffer and its capacity, and the library fills it.
    const auto query = Before<ErrorRecord>(calls[1]);
    EXPECT_NE(query.text, nullptr);
    EXPECT_EQ(query.textCapacity, 512);
  }
}

// GetString needs an info call and then a read, and either may fail. Unlike the numeric getters it
// neither fetches nor records the error, so its caller sees only an empty string.
TEST_F(RootScalars, FailingStringGetAnswersEmptyAndLeavesTheErrorSlot) {
  for (std::uint32_t opcode : {OP_NODE_INFO, OP_NODE_READ}) {
    SCOPED_TRACE(opcode);
    ControlOwner c;
    c->SetInt(3);
    // Plants an error so that a slot left alone can be told from one overwritten. The 22 checked
    // below is the code this call leaves, not the injected 34.
    c->SetLocalError("earlier");
    jkrec_reset();
    jkrec_fail(opcode, 1, 34, "jksd7: injected");
    EXPECT_EQ(TakeBstr(c->GetString()), L"");
    EXPECT_EQ(c->ErrorCode(), 22);
    EXPECT_STREQ(c->ErrorText(), "earlier");
    for (std::uint32_t op : RecordedOpcodes()) EXPECT_NE(op, OP_LAST_ERROR);
  }
}

TEST_F(RootScalars, FailingCreateKeepsRootReferenceAndModifiedFlag) {
  for (const PutCase& pc : PutCases()) {
    SCOPED_TRACE(pc.name);
    ControlOwner c;
    c->SetInt(1);
    const NodeHandle root = c->RootNode();
    c->SetModifiedFlag(FALSE);
    jkrec_reset();
    jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: injected out of memory");

    pc.put(*c);

    EXPECT_THAT(RecordedOpcodes(), ElementsAre(OP_NODE_CREATE, OP_LAST_ERROR));
    EXPECT_EQ(c->RootNode(), root);
    EXPECT_EQ(c->ref.RefNode(), root);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(c->ErrorCode(), 12);
    EXPECT_STREQ(c->ErrorText(), "jksd7: injected out of memory");
    EXPECT_EQ(c->GetInt(), 1);
  }
}

// Errors stick: a later success does not clear them. The code tells that some earlier call failed,
// not whether the latest one did.
TEST_F(RootScalars, SuccessAfterFailureKeepsTheError) {
  ControlOwner c;
  jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: injected");
  c->SetInt(1);
  ASSERT_EQ(c->ErrorCode(), 12);
  c->SetInt(2);
  EXPECT_EQ(c->GetInt(), 2);
  EXPECT_EQ(c->ErrorCode(), 12);
  EXPECT_STREQ(c->ErrorText(), "jksd7: injected");
}

// Without a root the 7 is dropped: GetId stays 0, and the node created next gets id 0. Only the
// modified flag changes.
TEST_F(RootScalars, IdPutWithoutRootKeepsTheIdButMarksModified) {
  ControlOwner c;
  c->SetId(7);
  EXPECT_EQ(jkrec_call_count(), 0);
  EXPECT_EQ(c->GetId(), 0);
  EXPECT_TRUE(c->IsModified());
  c->SetInt(1);
  EXPECT_EQ(Before<NodeRecord>(RecordedCalls()[0]).id, 0);
}

// The id goes to two places, the current node and the control's own copy. GetId answers from the
// copy without a call, and the next put hands it to the new root.
TEST_F(RootScalars, IdPutSetsTheRootsIdAndTheIdOfLaterRoots) {
  ControlOwner c;
  c->SetInt(1);
  c->SetModifiedFlag(FALSE);
  jkrec_reset();
  c->SetId(7);
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, OP_NODE_SET_ID);
  EXPECT_EQ(Before<IdRecord>(calls[0]).handle, c->RootNode());
  EXPECT_EQ(Before<IdRecord>(calls[0]).id, 7);
  EXPECT_TRUE(c->IsModified());
  EXPECT_EQ(Info(c->RootNode()).id, 7);

  jkrec_reset();
  EXPECT_EQ(c->GetId(), 7);
  EXPECT_EQ(jkrec_call_count(), 0);
  c->SetDouble(1.5);
  // Index 0 is the create; the release of the old root comes after it.
  EXPECT_EQ(Before<NodeRecord>(RecordedCalls()[0]).id, 7);
  EXPECT_EQ(Info(c->RootNode()).id, 7);
}

// The result of the set-id call does not hold the setter back: no error is fetched, and the
// control's own id becomes 8 although the library refused.
TEST_F(RootScalars, FailingSetIdRecordsNothingAndStillChangesTheId) {
  ControlOwner c;
  c->SetInt(1);
  c->SetLocalError("earlier");
  jkrec_reset();
  jkrec_fail(OP_NODE_SET_ID, 1, 22, "jksd7: injected");
  c->SetId(8);
  EXPECT_THAT(RecordedOpcodes(), ElementsAre(OP_NODE_SET_ID));
  EXPECT_EQ(c->GetId(), 8);
  EXPECT_STREQ(c->ErrorText(), "earlier");
}

}  // namespace
}  // namespace jk::test
