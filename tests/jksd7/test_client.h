// Helpers for the core library's tests: typed wrappers around jk_call, an owner that releases a
// handle, and a fixture that proves every test gives back all its nodes and slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/packed_time.h"
#include "base/protocol.h"
#include "jksd7/library.h"
#include "tests/jksd7/library_calls.h"

namespace jksd7test {

// The last failure as a test compares it: its code, and a copy of its text that no longer depends
// on the buffer it was read into.
struct LastError {
  std::int32_t code;
  std::string text;
};

inline LastError GetLastError() {
  char text[512];
  // Filled with a visible letter rather than zeros, so the text ends where the library puts a
  // terminator and not at a zero that was already there.
  std::memset(text, 'x', sizeof text);
  jk::ErrorRecord r{};
  r.text = text;
  r.textCapacity = sizeof text;
  EXPECT_EQ(Call(jk::OP_LAST_ERROR, &r), 1);
  return {r.code, text};
}

inline std::int32_t LastCode() {
  return GetLastError().code;
}

// Owns one reference.
class Owned {
 public:
  Owned() = default;
  explicit Owned(NodeHandle h) : h_(h) {}
  // The source is left at 0, so of the two destructors only one gives the reference back.
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, 0)) {}
  Owned& operator=(Owned&& o) noexcept {
    Reset();
    h_ = std::exchange(o.h_, 0);
    return *this;
  }
  ~Owned() { Reset(); }
  NodeHandle get() const { return h_; }
  // Hands the reference to the caller without calling the library; whoever takes it must see that
  // it is released, or TearDown of LibraryTest counts a live node.
  NodeHandle release() { return std::exchange(h_, 0); }
  void Reset() {
    if (h_) {
      // EXPECT rather than ASSERT: a fatal check would return from here with the handle still set.
      EXPECT_EQ(Release(h_), 1);
    }
    h_ = 0;
  }
  explicit operator bool() const { return h_ != 0; }

 private:
  NodeHandle h_ = 0;
};

// The created node, or an empty owner when the create was refused.
inline Owned Create(std::int32_t type, std::int32_t size, std::int32_t count, const void* data,
                    std::int32_t id = 0) {
  jk::NodeRecord r = Record(type, size, count, data, id);
  // A junk handle going in: a create that answers 1 without writing its handle shows up when the
  // owner uses or releases it, while a refused create drops it.
  r.handle = 0xDEADBEEF;
  if (Call(jk::OP_NODE_CREATE, &r) != 1) return Owned();
  return Owned(r.handle);
}

inline Owned MakeEmpty(std::int32_t id = 0) {
  return Create(jk::NT_EMPTY, 0, 0, nullptr, id);
}
inline Owned MakeList(std::int32_t id = 0) {
  return Create(jk::NT_LIST, 0, 0, nullptr, id);
}
// With a smaller size only the low bytes are offered: MakeInt(300, 2) passes 2C 01, and
// MakeInt(300, 1) passes 2C alone, which is 44.
inline Owned MakeInt(std::int64_t v, std::int32_t size = 8, std::int32_t id = 0) {
  return Create(jk::NT_INT, size, 1, &v, id);  // little-endian: the low bytes come first
}
inline Owned MakeUInt(std::uint64_t v, std::int32_t size = 8, std::int32_t id = 0) {
  return Create(jk::NT_UINT, size, 1, &v, id);
}
inline Owned MakeReal(double v, std::int32_t id = 0) {
  return Create(jk::NT_REAL, 8, 1, &v, id);
}
inline Owned MakeReal4(float v, std::int32_t id = 0) {
  return Create(jk::NT_REAL, 4, 1, &v, id);
}
inline Owned MakeTime(jk::PackedTime t, std::int32_t id = 0) {
  return Create(jk::NT_TIME, 8, 1, &t, id);
}
// The size counts bytes with the terminator, so "abc" goes in as one element of size 4.
inline Owned MakeText(const std::string& s, std::int32_t id = 0) {
  return Create(jk::NT_STRING, static_cast<std::int32_t>(s.size() + 1), 1, s.c_str(), id);
}
// The size counts 16-bit units and leaves the terminator out, so u"abc" goes in with size 3, where
// MakeText would say 4.
inline Owned MakeWide(const std::u16string& s, std::int32_t id = 0) {
  return Create(jk::NT_WSTRING, static_cast<std::int32_t>(s.size()), 1, s.data(), id);
}

inline jk::NodeRecord Info(NodeHandle h) {
  jk::NodeRecord r{};
  r.handle = h;
  EXPECT_EQ(Call(jk::OP_NODE_INFO, &r), 1) << "info of " << h;
  return r;
}

inline jk::PositionRecord Position(NodeHandle parent, std::int32_t mode, std::int32_t index,
                                   NodeHandle item = 0) {
  jk::PositionRecord r{};
  r.handle = parent;
  r.mode = mode;
  r.index = index;
  r.item = item;
  return r;
}

// A negative index appends; 0 and up insert at that index. The raw result comes back so that a
// test can expect a refusal, and the caller still owns its own reference to the item.
inline std::int32_t InsertItem(NodeHandle list, NodeHandle item, std::int32_t index = -1) {
  jk::PositionRecord r =
      index < 0 ? Position(list, jk::POS_APPEND, 0, item) : Position(list, jk::POS_INDEX, index, item);
  return Call(jk::OP_ITEM_INSERT, &r);
}
inline std::int32_t InsertChild(NodeHandle parent, NodeHandle child, std::int32_t index = -1) {
  jk::PositionRecord r =
      index < 0 ? Position(parent, jk::POS_APPEND, 0, child) : Position(parent, jk::POS_INDEX, index, child);
  return Call(jk::OP_CHILD_INSERT, &r);
}
// A successful get brings a new reference, which the returned owner gives back; a refusal gives an
// empty owner and no test failure.
inline Owned GetItem(NodeHandle list, std::int32_t index) {
  jk::PositionRecord r = Position(list, jk::POS_INDEX, index);
  if (Call(jk::OP_ITEM_GET, &r) != 1) return Owned();
  return Owned(r.item);
}

inline std::int32_t SetId(NodeHandle h, std::int32_t id) {
  jk::IdRecord r{};
  r.handle = h;
  r.id = id;
  return Call(jk::OP_NODE_SET_ID, &r);
}

inline Owned Resolve(NodeHandle from, const char* path) {
  jk::PathRecord r{from, path, 0};
  if (Call(jk::OP_PATH_RESOLVE, &r) != 1) return Owned();
  return Owned(r.target);
}

// The node's text form read as narrow text with a roomy buffer.
inline std::string ReadText(NodeHandle h, std::int32_t capacity = 4096) {
  // One zero byte beyond the capacity told to the library, so the string below ends inside the
  // buffer even when a read fills all of it.
  std::vector<char> buf(static_cast<std::size_t>(capacity) + 1, 0);
  jk::NodeRecord r = Record(jk::NT_STRING, 0, 0, buf.data());
  r.handle = h;
  r.capacity = capacity;
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1) << "text read of " << h;
  return std::string(buf.data());
}

template <typename T>
bool ReadAs(NodeHandle h, std::int32_t type, T* out) {
  // The size asked for and the capacity are both sizeof(T), so T must be as wide as the value
  // wanted: an std::int32_t asks for 4 bytes.
  jk::NodeRecord r = Record(type, sizeof(T), 1, out);
  r.handle = h;
  r.capacity = sizeof(T);
  return Call(jk::OP_NODE_READ, &r) == 1;
}

// Every test of the library starts and ends with no live nodes and no live slots.
// Every operation that takes a node handle, called with `h`, must fail with EINVAL and `text`.
inline void ExpectRefusedEverywhere(NodeHandle h, const std::string& text) {
  std::int64_t value = 0;
  // Runs straight after the call it judges, because another failing call on this thread would
  // replace the last error.
  auto check = [&](const char* what, std::int32_t result) {
    EXPECT_EQ(result, 0) << what;
    LastError e = GetLastError();
    EXPECT_EQ(e.code, jk::JK_EINVAL) << what;
    EXPECT_EQ(e.text, text) << what;
  };
  check("addref", AddRef(h));
  check("release", Release(h));
  // The rest of each record is well formed, so the handle is what the call has to refuse.
  jk::NodeRecord n = Record(jk::NT_INT, 8, 1, &value);
  n.handle = h;
  check("assign", Call(jk::OP_NODE_ASSIGN, &n));
  n.capacity = 8;
  check("read", Call(jk::OP_NODE_READ, &n));
  jk::NodeRecord info{};
  info.handle = h;
  check("info", Call(jk::OP_NODE_INFO, &info));
  jk::IdRecord id{h, 5, 0};
  check("set id", Call(jk::OP_NODE_SET_ID, &id));
  jk::PathRecord path{h, "", 0};
  check("path", Call(jk::OP_PATH_RESOLVE, &path));
  // The refused path must not hand out a target, since nobody here would release it.
  EXPECT_EQ(path.target, 0u);
  Owned item = MakeEmpty();
  jk::PositionRecord p = Position(h, jk::POS_APPEND, 0, item.get());
  check("item insert", Call(jk::OP_ITEM_INSERT, &p));
  check("child insert", Call(jk::OP_CHILD_INSERT, &p));
  p = Position(h, jk::POS_INDEX, 0);
  check("item get", Call(jk::OP_ITEM_GET, &p));
  check("item remove", Call(jk::OP_ITEM_REMOVE, &p));
  // As the item of an insert, into a good list.
  Owned list = MakeList();
  // Here the handle is the item and not the parent, so only the code is compared, and the list
  // must stay empty.
  p = Position(list.get(), jk::POS_APPEND, 0, h);
  EXPECT_EQ(Call(jk::OP_ITEM_INSERT, &p), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
  EXPECT_EQ(Info(list.get()).count, 0);
}

// Counts live nodes and slots around each test. A fatal failure in SetUp skips the test's body.
// TearDown runs after the body's locals are gone but before the fixture's members are destroyed,
// so an Owned kept as a member of a derived fixture must be reset before this TearDown, or it
// counts as a leak.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(jksd7::LiveCount(0), 0) << "nodes left over before the test";
    ASSERT_EQ(jksd7::LiveCount(1), 0) << "slots left over before the test";
  }
  void TearDown() override {
    EXPECT_EQ(jksd7::LiveCount(0), 0) << "the test leaked nodes";
    EXPECT_EQ(jksd7::LiveCount(1), 0) << "the test leaked slots";
  }
};

}  // namespace jksd7test
