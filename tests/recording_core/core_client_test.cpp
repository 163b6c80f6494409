// The typed client: the record each function fills, what comes back, and the references a NodeRef
// holds, against the recording build of the library.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_client.h"
#include "tests/recording_core/recorded_calls.h"
#include "tests/recording_core/recording_api.h"

namespace jk {
namespace {

extern "C" __declspec(dllimport) std::int32_t jk_live_count(std::int32_t what);

using test::After;
using test::Before;
using test::OnlyCall;
using test::RecordedOpcodes;

class CoreClient : public ::testing::Test {
 protected:
  void SetUp() override {
    core::Info(0);  // the first call loads the library and announces the version
    jkrec_reset();
  }
  void TearDown() override {
    jkrec_reset();
    EXPECT_EQ(jk_live_count(0), 0) << "nodes outlived the test";
    EXPECT_EQ(jk_live_count(1), 0) << "slots outlived the test";
  }

  static NodeRef NewInt(std::int32_t value, std::int32_t id = 0) {
    return core::Create(id, {NT_INT, sizeof value, 1}, &value);
  }
};

TEST_F(CoreClient, ANodeRefGivesItsOneReferenceBackOnce) {
  NodeRef a = NewInt(1);
  ASSERT_TRUE(a);
  jkrec_reset();
  NodeRef b = std::move(a);  // moving hands the reference on, without a call
  EXPECT_FALSE(a);
  EXPECT_TRUE(RecordedOpcodes().empty());

  NodeRef c = NewInt(2);
  jkrec_reset();
  c = std::move(b);  // the reference c held goes first
  EXPECT_EQ(RecordedOpcodes(), std::vector<std::uint32_t>{OP_NODE_RELEASE});
  EXPECT_EQ(jk_live_count(0), 1);

  jkrec_reset();
  NodeRef shared = core::AddRef(c.Get());  // two references on one node, each given back
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared.Get(), c.Get());
  shared.Release();
  EXPECT_FALSE(shared);
  EXPECT_EQ(jk_live_count(0), 1);
  const NodeHandle detached = c.Detach();
  EXPECT_FALSE(c);
  EXPECT_EQ(jk_live_count(0), 1);
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_ADDREF, OP_NODE_RELEASE}));
  NodeRef adopted(detached);
}

TEST_F(CoreClient, FillsEachRecordAsTheProtocolSays) {
  NodeRef list = core::Create(9, {NT_LIST, 0, 0}, nullptr);
  NodeRef item = NewInt(5, 3);
  ASSERT_TRUE(list && item);
  const std::int32_t value = 42;
  char text[16] = {};
  const char path[] = "3";
  NodeRef held;  // what a case gets with a reference, given back after its check
  std::optional<std::uint64_t> epoch;
  std::u16string_view json;
  const std::u16string_view jsonText = u"[7]";
  const std::u16string_view name = u"tags";
  char16_t units[8] = {};
  std::optional<core::NameFacts> facts;
  struct Case {
    const char* name;
    std::function<void()> call;
    std::uint32_t opcode;
    std::function<void(const JkRecordedCall&)> check;
  };
  const Case cases[] = {
      {"Assign",
       [&] {
         core::Assign(item.Get(), 3, {NT_INT, 4, 1}, &value);
       },
       OP_NODE_ASSIGN,
       [&](const JkRecordedCall& c) {
         const auto r = Before<NodeRecord>(c);
         EXPECT_EQ(r.handle, item.Get());
         EXPECT_EQ(r.id, 3);
         EXPECT_EQ(r.type, NT_INT);
         EXPECT_EQ(r.size, 4);
         EXPECT_EQ(r.count, 1);
         EXPECT_EQ(r.data, &value);
       }},
      {"Read",
       [&] {
         core::Read(item.Get(), {NT_STRING, 0, 1}, text, sizeof text);
       },
       OP_NODE_READ,
       [&](const JkRecordedCall& c) {
         const auto r = Before<NodeRecord>(c);
         EXPECT_EQ(r.handle, item.Get());
         EXPECT_EQ(r.type, NT_STRING);
         EXPECT_EQ(r.data, text);
         EXPECT_EQ(r.capacity, static_cast<std::int32_t>(sizeof text));
       }},
      {"SetId", [&] { core::SetId(item.Get(), 3); }, OP_NODE_SET_ID,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<IdRecord>(c).handle, item.Get());
         EXPECT_EQ(Before<IdRecord>(c).id, 3);
       }},
      {"InsertItem", [&] { core::InsertItem(list.Get(), core::FromArgument(-1, POS_APPEND), item.Get()); },
       OP_ITEM_INSERT,
       [&](const JkRecordedCall& c) {
         const auto r = Before<PositionRecord>(c);
         EXPECT_EQ(r.handle, list.Get());
         EXPECT_EQ(r.mode, POS_APPEND);
         EXPECT_EQ(r.index, 0);
         EXPECT_EQ(r.item, item.Get());
       }},
      {"InsertChild", [&] { core::InsertChild(list.Get(), core::FromArgument(0, POS_APPEND), item.Get()); },
       OP_CHILD_INSERT,
       [&](const JkRecordedCall& c) {
         const auto r = Before<PositionRecord>(c);
         EXPECT_EQ(r.mode, POS_INDEX);
         EXPECT_EQ(r.index, 0);
         EXPECT_EQ(r.item, item.Get());
       }},
      {"ResolvePath", [&] { held = core::ResolvePath(list.Get(), path); }, OP_PATH_RESOLVE,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<PathRecord>(c).handle, list.Get());
         EXPECT_STREQ(c.path, "3");
       }},
      {"PathEpoch", [&] { epoch = core::PathEpoch(); }, OP_PATH_EPOCH,
       [&](const JkRecordedCall& c) {
         EXPECT_NE(c.argument, 0u);
         EXPECT_EQ(epoch, After<std::uint64_t>(c));
       }},
      {"GetItem", [&] { held = core::GetItem(list.Get(), 0); }, OP_ITEM_GET,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<PositionRecord>(c).mode, POS_INDEX);
         EXPECT_EQ(Before<PositionRecord>(c).index, 0);
       }},
      {"RemoveMember", [&] { core::RemoveMember(list.Get(), core::FromArgument(-1, POS_LAST)); },
       OP_ITEM_REMOVE,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<PositionRecord>(c).handle, list.Get());
         EXPECT_EQ(Before<PositionRecord>(c).mode, POS_LAST);
       }},
      {"ReplaceItems",
       [&] {
         const NodeHandle items[] = {item.Get(), item.Get()};
         core::ReplaceItems(list.Get(), 6, items, 2);
       },
       OP_ITEMS_REPLACE,
       [&](const JkRecordedCall& c) {
         const auto r = Before<ItemsRecord>(c);
         EXPECT_EQ(r.list, list.Get());
         EXPECT_EQ(r.first, 6);
         EXPECT_EQ(r.count, 2);
         EXPECT_EQ(c.run[0], item.Get());
         EXPECT_EQ(c.run[1], item.Get());
         EXPECT_EQ(c.run[2], 0u);
       }},
      {"Info", [&] { core::Info(list.Get()); }, OP_NODE_INFO,
       [&](const JkRecordedCall& c) { EXPECT_EQ(Before<NodeRecord>(c).handle, list.Get()); }},
      {"NodeToJson", [&] { core::NodeToJson(item.Get(), 2, json); }, OP_NODE_TO_JSON,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<JsonRecord>(c).handle, item.Get());
         EXPECT_EQ(Before<JsonRecord>(c).indent, 2);
         const auto r = After<JsonRecord>(c);
         EXPECT_EQ(json.data(), r.text);
         EXPECT_EQ(json.size(), static_cast<std::size_t>(r.length));
       }},
      {"NodeFromJson", [&] { held = core::NodeFromJson(jsonText); }, OP_NODE_FROM_JSON,
       [&](const JkRecordedCall& c) {
         const auto r = Before<JsonRecord>(c);
         EXPECT_EQ(r.text, jsonText.data());
         EXPECT_EQ(r.length, 3);
         EXPECT_EQ(held.Get(), After<JsonRecord>(c).handle);
       }},
      {"SetName", [&] { core::SetName(item.Get(), name); }, OP_NODE_SET_NAME,
       [&](const JkRecordedCall& c) {
         const auto r = Before<NameRecord>(c);
         EXPECT_EQ(r.handle, item.Get());
         EXPECT_EQ(r.name, name.data());
         EXPECT_EQ(r.length, 4);
         EXPECT_EQ(r.marks, 0);
       }},
      {"GetName", [&] { facts = core::GetName(item.Get(), units, 3); }, OP_NODE_GET_NAME,
       [&](const JkRecordedCall& c) {
         const auto r = Before<NameRecord>(c);
         EXPECT_EQ(r.handle, item.Get());
         EXPECT_EQ(r.name, units);
         EXPECT_EQ(r.capacity, 3);
         ASSERT_TRUE(facts);
         EXPECT_EQ(facts->length, After<NameRecord>(c).length);
         EXPECT_EQ(facts->length, 4);
         EXPECT_EQ(std::u16string(units), u"ta");
       }},
      // The list holds the item twice since ReplaceItems.
      {"MemberByName", [&] { held = core::MemberByName(list.Get(), name, 1); }, OP_MEMBER_BY_NAME,
       [&](const JkRecordedCall& c) {
         const auto r = Before<NameFindRecord>(c);
         EXPECT_EQ(r.handle, list.Get());
         EXPECT_EQ(r.name, name.data());
         EXPECT_EQ(r.length, 4);
         EXPECT_EQ(r.index, 1);
         EXPECT_EQ(held.Get(), After<NameFindRecord>(c).member);
         EXPECT_EQ(held.Get(), item.Get());
       }},
      {"LastError", [&] { core::LastError(text, sizeof text); }, OP_LAST_ERROR,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<ErrorRecord>(c).flags, 0);
         EXPECT_EQ(Before<ErrorRecord>(c).text, text);
         EXPECT_EQ(Before<ErrorRecord>(c).textCapacity, static_cast<std::int32_t>(sizeof text));
       }},
      {"LastError unprefixed", [&] { core::LastError(text, sizeof text, JK_ERROR_UNPREFIXED_SUBJECT); },
       OP_LAST_ERROR,
       [&](const JkRecordedCall& c) {
         EXPECT_EQ(Before<ErrorRecord>(c).flags, JK_ERROR_UNPREFIXED_SUBJECT);
         EXPECT_EQ(Before<ErrorRecord>(c).text, text);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    jkrec_reset();
    k.call();
    const JkRecordedCall call = OnlyCall();
    EXPECT_EQ(call.opcode, k.opcode);
    EXPECT_EQ(call.result, 1);
    k.check(call);
    held.Release();
  }
}

TEST_F(CoreClient, AnswersWhatTheLibraryHandsOut) {
  NodeRef list = core::Create(9, {NT_LIST, 0, 0}, nullptr);
  {
    NodeRef item = NewInt(5, 3);
    ASSERT_TRUE(core::InsertItem(list.Get(), core::AtIndex(0), item.Get()));
  }
  const std::optional<core::NodeInfo> info = core::Info(list.Get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, 9);
  EXPECT_EQ(info->type, NT_LIST);
  EXPECT_EQ(info->count, 1);
  EXPECT_EQ(info->children, 0);

  // The item and the path's target come with a reference of their own.
  NodeRef item = core::GetItem(list.Get(), 0);
  NodeRef found = core::ResolvePath(list.Get(), "3");
  ASSERT_TRUE(item && found);
  EXPECT_EQ(found.Get(), item.Get());
  list.Release();
  std::int32_t value = 0;
  EXPECT_TRUE(core::Read(item.Get(), {NT_INT, 4, 1}, &value, sizeof value));
  EXPECT_EQ(value, 5);

  const std::optional<core::Slot> slot = core::AllocSlot(77);
  ASSERT_TRUE(slot);
  EXPECT_NE(slot->token, 0);
  EXPECT_NE(slot->memory, nullptr);
  const std::optional<core::Slot> opened = core::OpenSlot(slot->token);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->memory, slot->memory);
  EXPECT_TRUE(core::CloseSlot(slot->token));
  ASSERT_TRUE(core::AllocSlot(77));
  EXPECT_TRUE(core::EndSlotOwner(77));

  // The epoch the library writes: an id changed moves it, a child appended does not.
  const std::optional<std::uint64_t> epoch = core::PathEpoch();
  ASSERT_TRUE(epoch);
  NodeRef child = NewInt(6);
  ASSERT_TRUE(core::InsertChild(item.Get(), core::FromArgument(-1, POS_APPEND), child.Get()));
  EXPECT_EQ(core::PathEpoch(), epoch);
  ASSERT_TRUE(core::SetId(child.Get(), 4));
  const std::optional<std::uint64_t> moved = core::PathEpoch();
  ASSERT_TRUE(moved);
  EXPECT_GT(*moved, *epoch);
}

TEST_F(CoreClient, RefusalsGiveNothing) {
  char text[64] = {};
  EXPECT_FALSE(core::Info(0));
  EXPECT_EQ(core::LastError(text, sizeof text), 22);
  EXPECT_STREQ(text, "jksd7: null node handle");
  EXPECT_FALSE(core::ResolvePath(0, ""));
  EXPECT_FALSE(core::GetItem(0, 0));
  EXPECT_FALSE(core::AddRef(0));
  EXPECT_FALSE(core::OpenSlot(0));
  jkrec_fail(OP_PATH_EPOCH, 1, 22, "jksd7: unknown operation");
  EXPECT_FALSE(core::PathEpoch());
  jkrec_fail(OP_NODE_CREATE, 1, 12, "jksd7: injected");
  EXPECT_FALSE(NewInt(1));
  EXPECT_EQ(core::LastError(text, sizeof text), 12);
  EXPECT_STREQ(text, "jksd7: injected");

  std::u16string_view json = u"kept";
  EXPECT_FALSE(core::NodeToJson(0, 0, json));
  EXPECT_EQ(json, u"kept");
  EXPECT_FALSE(core::NodeFromJson(u"[1,\n2"));
  EXPECT_EQ(core::LastError(text, sizeof text), 22);
  EXPECT_STREQ(text, "jksd7: JSON: expected ',' or ']' at line 2, column 2");
}

TEST_F(CoreClient, NamesAndMarksNodesAndFindsMembersByName) {
  NodeRef list = core::Create(0, {NT_LIST, 0, 0}, nullptr);
  NodeRef a = NewInt(1), b = NewInt(2);
  std::int16_t yes = -1;
  NodeRef flag = core::Create(0, {NT_INT, 2, 1}, &yes);
  for (const NodeRef* x : {&a, &b, &flag, &a})
    ASSERT_TRUE(core::InsertItem(list.Get(), core::AtIndex(9), x->Get()));
  ASSERT_TRUE(core::SetName(a.Get(), u"x"));
  ASSERT_TRUE(core::SetName(flag.Get(), u"x", JK_MARK_BOOLEAN));
  ASSERT_TRUE(core::SetName(list.Get(), u"", JK_MARK_OBJECT));
  char16_t units[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(core::GetName(flag.Get(), units, 4)->marks, JK_MARK_BOOLEAN);
  EXPECT_EQ(std::u16string(units), u"x");
  EXPECT_EQ(core::GetName(list.Get(), units, 4)->marks, JK_MARK_OBJECT);
  EXPECT_EQ(core::GetName(list.Get(), units, 4)->length, 0);
  EXPECT_EQ(units[0], 0);
  // Members of a name in member order: a, flag, a again.
  EXPECT_EQ(core::MemberByName(list.Get(), u"x", 0).Get(), a.Get());
  EXPECT_EQ(core::MemberByName(list.Get(), u"x", 1).Get(), flag.Get());
  EXPECT_EQ(core::MemberByName(list.Get(), u"x", 2).Get(), a.Get());
  EXPECT_EQ(core::MemberByName(list.Get(), u"", 0).Get(), b.Get());
  char error[64] = {};
  EXPECT_FALSE(core::MemberByName(list.Get(), u"x", 3));
  EXPECT_EQ(core::LastError(error, sizeof error), 3);
  EXPECT_FALSE(core::MemberByName(list.Get(), u"X", 0));
  EXPECT_EQ(core::LastError(error, sizeof error), 3);
  // A boolean mark on a 4-byte integer is refused and changes nothing.
  EXPECT_FALSE(core::SetName(b.Get(), u"y", JK_MARK_BOOLEAN));
  EXPECT_EQ(core::LastError(error, sizeof error), 22);
  EXPECT_EQ(core::GetName(b.Get(), nullptr, 0)->length, 0);
  // A put clears the marks and keeps the name.
  ASSERT_TRUE(core::Assign(flag.Get(), 0, {NT_INT, 2, 1}, &yes));
  EXPECT_EQ(core::GetName(flag.Get(), units, 4)->marks, 0);
  EXPECT_EQ(std::u16string(units), u"x");
  EXPECT_FALSE(core::SetName(a.Get(), std::u16string_view(u"x", std::size_t{kMaxNameUnits} + 1)));
  EXPECT_EQ(core::LastError(error, sizeof error), 12);
}

TEST_F(CoreClient, HandsATreeOverAsJsonAndBack) {
  NodeRef tree = core::NodeFromJson(u"[1,{\"#jk\":\"I2\",\"id\":7,\"value\":3},\"\u00e9\",{\"k\":true}]");
  ASSERT_TRUE(tree);
  EXPECT_EQ(jk_live_count(0), 6);  // the list, its four items and the object's member
  std::u16string_view text;
  ASSERT_TRUE(core::NodeToJson(tree.Get(), 0, text));
  EXPECT_EQ(text, u"[1,{\"#jk\":\"I2\",\"id\":7,\"value\":3},\"\u00e9\",{\"k\":true}]");
  // A view longer than the largest text is refused, not cut to another text.
  EXPECT_FALSE(core::NodeFromJson(std::u16string_view(text.data(), std::size_t{kMaxJsonUnits} + 1)));
  char error[64] = {};
  EXPECT_EQ(core::LastError(error, sizeof error), 12);
}

}  // namespace
}  // namespace jk
