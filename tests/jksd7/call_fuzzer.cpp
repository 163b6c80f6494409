// libFuzzer target: random sequences of jk_call operations on a small pool of live, released and
// forged handles, decoded from the input bytes. Every record and buffer handed to the library lies
// between guard bytes: nothing may be written around it, past the capacity it states, or at all by
// a refused call, and a refused call sets a documented error. Text nodes carry times and numbers
// near their forms and limits, paths run to thousands of segments, and chains thousands of levels
// deep are built, walked, printed and closed into cycles. Trees are written as JSON text and read
// back to the same text, and JSON-like texts are read: a refused one leaves no node. An insert or removal
// that leaves the reshape epoch where it was leaves every member where the paths of one segment found it.
// Every reference the sequence obtains is counted and given back at the end; then the library holds as many
// nodes and slots as before. Forged handles are never ones the library could have issued, and forged tokens
// are 0 or closed ones, so a given input makes the same calls with the same results in any process.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/packed_time.h"
#include "base/protocol.h"
#include "jksd7/json_text.h"
#include "jksd7/library.h"
#include "tests/jksd7/fuzz_input.h"
#include "tests/jksd7/fuzz_texts.h"
#include "tests/jksd7/guarded_block.h"

namespace {

using jksd7test::FuzzInput;
using jksd7test::GuardedBlock;

constexpr int kMaxSteps = 20000;
constexpr std::size_t kMaxDeepNodes = 12000;  // in chains, per input
constexpr std::size_t kMaxData = 4096;        // bytes of a created value
constexpr std::size_t kPoolSize = 24;

constexpr std::int32_t kTypes[] = {jk::NT_EMPTY,
                                   jk::NT_INT,
                                   jk::NT_UINT,
                                   jk::NT_REAL,
                                   jk::NT_TIME,
                                   jk::NT_INT_ARRAY,
                                   jk::NT_UINT_ARRAY,
                                   jk::NT_REAL_ARRAY,
                                   jk::NT_TIME_ARRAY,
                                   jk::NT_LIST,
                                   jk::NT_BYTES,
                                   jk::NT_STRING,
                                   jk::NT_WSTRING,
                                   5,
                                   -1,
                                   200};
constexpr std::int32_t kSizes[] = {0, 1, 2, 4, 8, 3, 16, -1};
constexpr std::int32_t kModes[] = {jk::POS_INDEX, jk::POS_LAST, jk::POS_APPEND, 0};
constexpr std::uint32_t kOpcodes[] = {
    jk::OP_CLIENT_VERSION, jk::OP_LAST_ERROR_W,   jk::OP_LAST_ERROR,
    jk::OP_SLOT_ALLOC,     jk::OP_SLOT_OPEN,      jk::OP_SLOT_CLOSE,
    jk::OP_SLOT_END_OWNER, jk::OP_NODE_ADDREF,    jk::OP_NODE_RELEASE,
    jk::OP_NODE_CREATE,    jk::OP_NODE_ASSIGN,    jk::OP_NODE_INFO,
    jk::OP_NODE_READ,      jk::OP_ITEM_GET,       jk::OP_ITEM_INSERT,
    jk::OP_ITEM_REMOVE,    jk::OP_CHILD_INSERT,   jk::OP_PATH_RESOLVE,
    jk::OP_NODE_SET_ID,    jk::OP_PATH_EPOCH,     jk::OP_ITEMS_GET,
    jk::OP_ITEMS_APPEND,   jk::OP_NODES_RELEASE,  jk::OP_ITEMS_REPLACE,
    jk::OP_NODE_TO_JSON,   jk::OP_NODE_FROM_JSON, jk::OP_NODE_SET_NAME,
    jk::OP_NODE_GET_NAME,  jk::OP_MEMBER_BY_NAME, jk::OP_MEMBER_FACTS_BY_NAME};
// Names given to nodes: those the paths' name terms look for (fuzz_texts.cpp), and others.
const std::u16string kNodeNames[] = {
    u"a", u"tags", u"\xE9", u"", std::u16string(u"\0\xD800", 2), u"A", u"a b", std::u16string(70, u'n')};
// Owner tags of slots: 0 is nobody's.
constexpr std::int32_t kOwners[] = {0, 0, 1, 2, 0x7FFFFFFF, -1};

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fault(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

bool IsKnownOpcode(std::uint32_t opcode) {
  for (std::uint32_t known : kOpcodes) {
    if (known == opcode) return true;
  }
  return false;
}

std::int32_t LastErrorCode() {
  jk::ErrorRecord r{};
  if (jksd7::Call(0, jk::OP_LAST_ERROR, &r) != 1) Fault("the error query failed");
  return r.code;
}

// A pointer value for out fields, never null, never dereferenced.
void* Garbage(FuzzInput& in) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xBAD0000000000000ull | in.U32()));
}

// Bytes of a record that a successful call may write.
struct Range {
  std::size_t offset;
  std::size_t length;
};

// A buffer the record points at, and how many of its first bytes a successful call may write.
struct Buffer {
  GuardedBlock* block;
  std::size_t writable;
};

// One call, with its record (null for none, or a handle for ADDREF/RELEASE) and buffers under guard.
// `out` lists, in order, the record's bytes that a successful call may write.
std::int32_t Invoke(std::uint32_t flags, std::uint32_t opcode, GuardedBlock* record, void* argument,
                    std::initializer_list<Range> out, std::initializer_list<Buffer> buffers) {
  if (record) record->Seal();
  for (const Buffer& b : buffers) b.block->Seal();
  const std::int32_t result = jksd7::Call(flags, opcode, record ? record->data() : argument);
  if (result != 0 && result != 1) Fault("opcode %08x answered %d", opcode, result);
  if (record) {
    if (!record->Intact(record->size())) Fault("opcode %08x wrote around its record", opcode);
    std::size_t at = 0;
    if (result == 1) {
      for (const Range& r : out) {
        if (!record->Unchanged(at, r.offset))
          Fault("opcode %08x wrote a field of its record it does not fill", opcode);
        at = r.offset + r.length;
      }
    }
    if (!record->Unchanged(at, record->size())) {
      Fault(result == 1 ? "opcode %08x wrote a field of its record it does not fill"
                        : "refused opcode %08x wrote into its record",
            opcode);
    }
  }
  for (const Buffer& b : buffers) {
    if (!b.block->Intact(result == 1 ? b.writable : 0)) {
      Fault(result == 1 ? "opcode %08x wrote past the room it was given"
                        : "refused opcode %08x wrote into a buffer",
            opcode);
    }
  }
  if (result == 0) {
    const std::int32_t code = LastErrorCode();
    if (code != jk::JK_EINVAL && code != jk::JK_ERANGE && code != jk::JK_ENOMEM && code != jk::JK_ELOOP &&
        code != jk::JK_ESRCH) {
      Fault("opcode %08x refused with the undocumented code %d", opcode, code);
    }
  }
  return result;
}

template <typename Record>
Record Read(GuardedBlock& block) {
  Record r{};
  std::memcpy(&r, block.data(), sizeof r < block.size() ? sizeof r : block.size());
  return r;
}

struct Token {
  std::int32_t value;
  std::int32_t owner;
  std::uint8_t seed;  // what the run wrote into its slot memory
};

struct State {
  std::uint32_t flags = 0;                      // of the current step; the library does not look at them
  std::vector<jk::NodeHandle> pool;             // live and released handles of this run
  std::size_t nextReplaced = 0;                 // where a full pool takes the next handle
  std::map<jk::NodeHandle, std::int64_t> held;  // references this run holds, by handle value
  std::vector<Token> tokens;                    // live slots, not opened
  std::vector<std::int32_t> closed;             // tokens of slots this run closed
  std::size_t deepNodes = 0;
};

// Handles of this run (live or released) and forged ones that no table state can make valid: null,
// generation 0, index 0, an index or a generation beyond any the library reaches.
jk::NodeHandle PickHandle(State& s, FuzzInput& in) {
  const std::uint8_t k = in.Byte();
  if (k < 200 && !s.pool.empty()) return s.pool[k % s.pool.size()];
  if (k < 215 && !s.pool.empty()) return s.pool[k % s.pool.size()] ^ 0x80000000ull;
  if (k < 230 && !s.pool.empty()) return s.pool[k % s.pool.size()] ^ (0x80000000ull << 32);
  if (k < 240) return 0;
  if (k < 250) return static_cast<jk::NodeHandle>(in.U32()) << 32;
  return in.U32();
}

void Remember(State& s, jk::NodeHandle h) {
  ++s.held[h];
  if (s.pool.size() < kPoolSize) {
    s.pool.push_back(h);
  } else {
    s.pool[s.nextReplaced++ % kPoolSize] = h;
  }
}

// A create or assign record and its data, which never lie about their length.
struct Value {
  jk::NodeRecord record{};
  std::vector<std::uint8_t> bytes;
  bool nullData = false;
};

// Type, size and count of a value or a read: mostly a shape the type allows, sometimes any.
struct Shape {
  std::int32_t type;
  std::int32_t size;
  std::int32_t count;
};

Shape RandomShape(FuzzInput& in) {
  Shape v{in.Pick(kTypes), in.Pick(kSizes), in.Small(6) - 1};
  if (in.Small(4) == 0) {
    if (in.Byte() & 1) v.size = in.Small(40);  // text lengths
    if (in.Small(16) == 0) v.count = static_cast<std::int32_t>(in.U16());
    return v;
  }
  static constexpr std::int32_t kIntWidths[] = {1, 2, 4, 8};
  static constexpr std::int32_t kRealWidths[] = {4, 8};
  const bool array = v.type >= jk::NT_INT_ARRAY && v.type <= jk::NT_TIME_ARRAY;
  const std::int32_t base = array ? v.type - jk::kArrayTypeOffset : v.type;
  if (base == jk::NT_INT || base == jk::NT_UINT) v.size = in.Pick(kIntWidths);
  if (base == jk::NT_REAL) v.size = in.Pick(kRealWidths);
  if (base == jk::NT_TIME) v.size = 8;
  if (base >= jk::NT_INT && base <= jk::NT_TIME)
    v.count = array ? (in.Small(8) ? in.Small(8) : in.Small(256)) : 1;
  if (v.type == jk::NT_BYTES || v.type == jk::NT_STRING || v.type == jk::NT_WSTRING) {
    v.size = in.Small(40) + (v.type == jk::NT_STRING ? 1 : 0);
    v.count = 1;
  }
  if (v.type == jk::NT_EMPTY || v.type == jk::NT_LIST) v.size = v.count = 0;
  return v;
}

Value RandomValue(FuzzInput& in) {
  Value v;
  jk::NodeRecord& r = v.record;
  r.handle = in.U32();  // not looked at by a create
  r.id = static_cast<std::int32_t>(in.U32());
  const Shape shape = RandomShape(in);
  r.type = shape.type;
  r.size = shape.size;
  r.count = shape.count;
  std::int64_t bytes = static_cast<std::int64_t>(r.size) * r.count * (r.type == jk::NT_WSTRING ? 2 : 1);
  if (bytes > static_cast<std::int64_t>(kMaxData)) {
    r.count = 0;
    bytes = 0;
  }
  v.bytes.assign(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, 0);
  const std::size_t fill = std::min(v.bytes.size(), static_cast<std::size_t>(in.Small(65)));
  for (std::size_t i = 0; i < fill; ++i) v.bytes[i] = in.Byte();
  jksd7test::Xorshift filler = jksd7test::FuzzNoise(in);
  for (std::size_t i = fill; i < v.bytes.size(); ++i) v.bytes[i] = filler.Byte();
  if (r.type == jk::NT_STRING && !v.bytes.empty() && in.Small(4)) v.bytes.back() = 0;
  v.nullData = (in.Byte() & 7) == 0;
  return v;
}

// Creates or assigns `v` under guard; the created handle, or 0.
jk::NodeHandle PutValue(State& s, std::uint32_t opcode, Value& v) {
  GuardedBlock data(v.bytes.data(), v.bytes.size());
  v.record.data = v.nullData ? nullptr : data.data();
  GuardedBlock record(&v.record, sizeof v.record);
  if (opcode == jk::OP_NODE_CREATE) {
    if (Invoke(s.flags, opcode, &record, nullptr, {{0, 8}}, {{&data, 0}}) != 1) return 0;
    const jk::NodeHandle h = Read<jk::NodeRecord>(record).handle;
    if (h == 0) Fault("a create succeeded with a null handle");
    return h;
  }
  Invoke(s.flags, opcode, &record, nullptr, {}, {{&data, 0}});
  return 0;
}

jk::NodeHandle Create(State& s, std::int32_t type, std::int32_t size, const void* data, std::size_t bytes,
                      std::int32_t id = 0) {
  Value v;
  v.record.id = id;
  v.record.type = type;
  v.record.size = size;
  v.record.count = type == jk::NT_EMPTY || type == jk::NT_LIST ? 0 : 1;
  v.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
  v.nullData = bytes == 0;
  return PutValue(s, jk::OP_NODE_CREATE, v);
}

// Reads a node under guard into `out` (capacity bytes); the call's result.
std::int32_t ReadNode(State& s, jk::NodeHandle h, std::int32_t type, std::int32_t size, std::int32_t count,
                      std::vector<std::uint8_t>& out, std::int32_t capacity, bool nullData = false) {
  GuardedBlock buffer(capacity > 0 ? static_cast<std::size_t>(capacity) : 0);
  jk::NodeRecord r{};
  r.handle = h;
  r.id = 0x5EED;  // not looked at by a read
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = nullData ? nullptr : buffer.data();
  r.capacity = capacity;
  GuardedBlock record(&r, sizeof r);
  const std::int32_t result =
      Invoke(s.flags, jk::OP_NODE_READ, &record, nullptr, {}, {{&buffer, buffer.size()}});
  out.assign(buffer.data(), buffer.data() + buffer.size());
  return result;
}

std::int32_t Release(State& s, jk::NodeHandle h) {
  return Invoke(s.flags, jk::OP_NODE_RELEASE, nullptr, jk::HandleArgument(h), {}, {});
}

std::int32_t Insert(State& s, std::uint32_t opcode, jk::NodeHandle parent, jk::NodeHandle item) {
  jk::PositionRecord r{parent, jk::POS_APPEND, 0, 0, 0, item};
  GuardedBlock record(&r, sizeof r);
  return Invoke(s.flags, opcode, &record, nullptr, {}, {});
}

// The reshape epoch, read under guard.
std::uint64_t PathEpoch(State& s) {
  std::uint64_t epoch = 0;
  GuardedBlock record(&epoch, sizeof epoch);
  if (Invoke(s.flags, jk::OP_PATH_EPOCH, &record, nullptr, {{0, 8}}, {}) != 1) Fault("the epoch was refused");
  return Read<std::uint64_t>(record);
}

// What paths of one segment name below a node: its first members by position, and for the id of
// each the first member with that id.
struct MemberPaths {
  std::vector<std::string> paths;
  std::vector<jk::NodeHandle> found;
};

// What the path names from the node, or 0; the node found keeps no reference of ours.
jk::NodeHandle Resolve(jk::NodeHandle from, const std::string& path) {
  jk::PathRecord r{from, path.c_str(), 0};
  if (jksd7::Call(0, jk::OP_PATH_RESOLVE, &r) != 1) return 0;
  jksd7::Call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(r.target));  // its container holds it still
  return r.target;
}

MemberPaths PathsBelow(jk::NodeHandle node) {
  MemberPaths m;
  for (int i = 0; i < 32; ++i) {
    const jk::NodeHandle member = Resolve(node, "X=" + std::to_string(i));
    if (!member) break;
    jk::NodeRecord info{};
    info.handle = member;
    if (jksd7::Call(0, jk::OP_NODE_INFO, &info) != 1) Fault("a member cannot be described");
    m.paths.push_back("X=" + std::to_string(i));
    m.paths.push_back(std::to_string(info.id));
  }
  for (const std::string& path : m.paths) m.found.push_back(Resolve(node, path));
  return m;
}

// A text node holding `text`, narrow or 16-bit; 0 when the library refuses it.
jk::NodeHandle CreateText(State& s, const std::string& text, bool wide) {
  if (!wide)
    return Create(s, jk::NT_STRING, static_cast<std::int32_t>(text.size() + 1), text.c_str(),
                  text.size() + 1);
  std::vector<char16_t> units(text.begin(), text.end());
  return Create(s, jk::NT_WSTRING, static_cast<std::int32_t>(units.size()), units.data(), units.size() * 2);
}

// The text form of a time, read with room to spare; empty when the library refuses it.
std::string TimeTextOf(State& s, jk::PackedTime t) {
  const jk::NodeHandle time = Create(s, jk::NT_TIME, 8, &t, sizeof t);
  if (!time) return std::string();  // out of memory
  std::vector<std::uint8_t> text;
  if (ReadNode(s, time, jk::NT_STRING, 0, 0, text, 64) != 1)
    Fault("time %016llx has no text", (unsigned long long)t);
  Release(s, time);
  const auto end = std::find(text.begin(), text.end(), 0);
  if (end == text.end()) Fault("the text of time %016llx is not terminated", (unsigned long long)t);
  return std::string(text.begin(), end);
}

// A time read from a text prints as a time text, which reads back as that time. Times that no text
// reads as (years 1 to 99, which have no date, from OLE dates) read back as their printed form.
void ExpectTimeRoundTrip(State& s, jk::PackedTime t) {
  const std::string printed = TimeTextOf(s, t);
  if (printed.empty()) {
    if (jk::PackedTimeHasDate(t) || jk::PackedTimeHasTime(t))
      Fault("time %016llx prints as nothing", (unsigned long long)t);
    return;  // neither date nor time
  }
  const jk::NodeHandle node = CreateText(s, printed, false);
  if (!node) return;
  std::vector<std::uint8_t> back;
  const std::int32_t result = ReadNode(s, node, jk::NT_TIME, 8, 1, back, 8);
  Release(s, node);
  jk::PackedTime again = 0;
  std::memcpy(&again, back.data(), sizeof again);
  const jk::PackedFields f = jk::SplitPackedTime(t);
  const jk::PackedFields none = jk::SplitPackedTime(jk::PACKED_TIME_UNSET);
  const bool textual =
      jk::PackedTimeHasDate(t) || (f.century == none.century && f.yearInCentury == none.yearInCentury &&
                                   f.month == none.month && f.day == none.day);
  if (result != 1 || (textual ? again != t : TimeTextOf(s, again) != printed)) {
    Fault("time %016llx prints as \"%s\", which reads back as %s %016llx", (unsigned long long)t,
          printed.c_str(), result == 1 ? "the time" : "nothing, not even", (unsigned long long)again);
  }
}

// A text node with a time or a number near its form, read as a time or a number.
void ParseText(State& s, FuzzInput& in) {
  const bool time = in.Small(2);
  std::string text = time ? jksd7test::FuzzTimeText(in) : jksd7test::FuzzNumberText(in);
  const bool wide = in.Small(3) == 0;
  if (wide && in.Small(8) == 0 && !text.empty()) text[in.Byte() % text.size()] = '\x80';  // beyond ASCII
  const jk::NodeHandle node = CreateText(s, text, wide);
  if (!node) return;
  Remember(s, node);
  struct Target {
    std::int32_t type;
    std::int32_t size;
    std::int32_t count;
  };
  static constexpr Target kTimeTargets[] = {{jk::NT_TIME, 8, 1},
                                            {jk::NT_TIME, 8, 1},
                                            {jk::NT_TIME, 4, 1},
                                            {jk::NT_TIME_ARRAY, 8, 1},
                                            {jk::NT_REAL, 8, 1}};
  static constexpr Target kNumberTargets[] = {
      {jk::NT_INT, 1, 1},  {jk::NT_INT, 2, 1},       {jk::NT_INT, 4, 1},       {jk::NT_INT, 8, 1},
      {jk::NT_UINT, 1, 1}, {jk::NT_UINT, 8, 1},      {jk::NT_REAL, 4, 1},      {jk::NT_REAL, 8, 1},
      {jk::NT_TIME, 8, 1}, {jk::NT_INT_ARRAY, 4, 1}, {jk::NT_REAL_ARRAY, 8, 2}};
  const Target& target = time ? in.Pick(kTimeTargets) : in.Pick(kNumberTargets);
  const std::int32_t width = target.type == jk::NT_TIME || target.type == jk::NT_TIME_ARRAY ? 8 : target.size;
  std::vector<std::uint8_t> out;
  const std::int32_t capacity = in.Small(8) == 0 ? in.Small(17) : width * target.count;
  if (ReadNode(s, node, target.type, target.size, target.count, out, capacity) == 1 &&
      target.type == jk::NT_TIME && capacity >= 8) {
    jk::PackedTime t;
    std::memcpy(&t, out.data(), sizeof t);
    ExpectTimeRoundTrip(s, t);
  }
}

// A node made wide: a hundred or more new members, of few ids, put among its items and children
// anywhere, so that they lie in a tree of several leaves; then some of them are looked up both ways:
// the member at a position must be the k-th of its id by path, k counted over the members before.
void Widen(State& s, FuzzInput& in) {
  const jk::NodeHandle node = PickHandle(s, in);
  jk::NodeRecord size{};
  size.handle = node;
  if (jksd7::Call(0, jk::OP_NODE_INFO, &size) == 1 && size.count + size.children > 2000) return;
  const int count = 64 + in.Small(200);
  const bool lookFirst = in.Small(2);  // with the id index made before the inserts, or after
  if (lookFirst) Resolve(node, "0");
  for (int i = 0; i < count && !in.Empty(); ++i) {
    const jk::NodeHandle member = Create(s, jk::NT_EMPTY, 0, nullptr, 0, in.Small(6));
    if (!member) return;
    jk::PositionRecord r{node, jk::POS_INDEX, 0, in.Small(256), 0, member};
    jksd7::Call(0, in.Small(2) ? jk::OP_ITEM_INSERT : jk::OP_CHILD_INSERT, &r);
    if (jksd7::Call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(member)) != 1)
      Fault("a new member's reference could not be given back");
  }
  std::vector<std::int32_t> ids;  // of the members, in member order
  for (;;) {
    const jk::NodeHandle member = Resolve(node, "X=" + std::to_string(ids.size()));
    if (!member) break;
    jk::NodeRecord info{};
    info.handle = member;
    if (jksd7::Call(0, jk::OP_NODE_INFO, &info) != 1) Fault("a member cannot be described");
    ids.push_back(info.id);
  }
  for (int probe = 0; probe < 8 && !ids.empty(); ++probe) {
    const std::size_t p = (in.Byte() * 256u + in.Byte()) % ids.size();
    const std::int32_t k = static_cast<std::int32_t>(std::count(ids.begin(), ids.begin() + p, ids[p]));
    const std::string byId = std::to_string(ids[p]) + ",X=" + std::to_string(k);
    if (Resolve(node, byId) != Resolve(node, "X=" + std::to_string(p)))
      Fault("\"%s\" is not the member at %zu", byId.c_str(), p);
  }
}

// A chain of lists thousands of levels deep, through items, children or both: walked by a path to
// its bottom, printed, and refused as a cycle when its top is put under its bottom.
void DeepChain(State& s, FuzzInput& in) {
  if (s.deepNodes >= kMaxDeepNodes) return;
  // Mostly short chains, which are cheap; now and then thousands of levels.
  const std::uint32_t depth = in.Small(4) == 0 ? 1000 + in.U16() % 4000 : 2 + in.Byte();
  const std::uint8_t shape = in.Byte();
  const bool allItems = (shape & 3) == 0;
  const jk::NodeHandle top = Create(s, jk::NT_LIST, 0, nullptr, 0);
  if (!top) return;
  Remember(s, top);
  jk::NodeHandle bottom = top;
  for (std::uint32_t level = 0; level < depth; ++level) {
    const jk::NodeHandle next = Create(s, jk::NT_LIST, 0, nullptr, 0);
    if (!next) break;
    const bool asItem = allItems || ((shape & 3) == 2 && level % 3 != 0);
    if (Insert(s, asItem ? jk::OP_ITEM_INSERT : jk::OP_CHILD_INSERT, bottom, next) != 1) {
      Fault("a new list could not be put under level %u of a chain", level);
    }
    if (level + 1 < depth) {
      if (Release(s, next) != 1) Fault("a created list could not be released");
    } else {
      Remember(s, next);  // keeps the bottom's reference
    }
    bottom = next;
    ++s.deepNodes;
  }
  if (bottom == top) return;

  // Put its top under its bottom: a cycle, found through every level.
  if (Insert(s, in.Small(2) ? jk::OP_ITEM_INSERT : jk::OP_CHILD_INSERT, bottom, top) != 0 ||
      LastErrorCode() != jk::JK_ELOOP) {
    Fault("a cycle through a chain of %u levels was not refused as one", depth);
  }

  // "X=0" at every level leads to the bottom.
  std::string path;
  for (std::uint32_t level = 0; level < depth; ++level) path += level ? "/X=0" : "X=0";
  GuardedBlock text(path.c_str(), path.size() + 1);
  jk::PathRecord r{top, reinterpret_cast<const char*>(text.data()), 0};
  GuardedBlock record(&r, sizeof r);
  if (Invoke(s.flags, jk::OP_PATH_RESOLVE, &record, nullptr, {{16, 8}}, {{&text, 0}}) != 1) {
    Fault("a path of %zu characters did not reach the bottom of its chain", path.size());
  }
  const jk::NodeHandle found = Read<jk::PathRecord>(record).target;
  if (found != bottom) Fault("a path down a chain named another node");
  Release(s, found);

  // A chain of items prints as nested brackets, cut to the room given.
  if (allItems) {
    const std::int32_t capacity =
        static_cast<std::int32_t>(in.Small(2) ? 2 * depth + 3 : in.U16() % (2 * depth + 3));
    std::vector<std::uint8_t> out;
    if (ReadNode(s, top, jk::NT_STRING, 0, 0, out, capacity) != (capacity > 0 ? 1 : 0)) {
      Fault("a chain of %u lists could not be read as text", depth);
    }
    // A text as long as the room comes without terminator; a longer one is cut to make room for it.
    std::string expected = std::string(depth + 1, '[') + std::string(depth + 1, ']');
    const std::size_t room = static_cast<std::size_t>(capacity);
    if (expected.size() > room && room > 0) expected.resize(room - 1);
    const std::size_t compared = std::min(expected.size() + 1, room);
    if (compared && std::memcmp(out.data(), expected.c_str(), compared) != 0) {
      Fault("the text of a chain of %u lists is wrong in a buffer of %d bytes", depth, capacity);
    }
  }
}

// Runs of items. A get writes handles (each then ours to give back) and facts no further than its
// `done`; an append takes none of our references; a release of references we hold gives each back,
// and one of a null handle among them is refused without keeping the others.
void ItemRun(State& s, FuzzInput& in) {
  const std::int32_t count = in.Small(24) - 1;
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  jksd7test::Xorshift filler = jksd7test::FuzzNoise(in);
  std::vector<jk::NodeHandle> handles(n);
  for (jk::NodeHandle& h : handles) h = filler.Byte();
  jk::ItemsRecord r{};
  r.count = count;
  r.done = static_cast<std::int32_t>(in.U32());
  const std::uint8_t kind = in.Small(3);
  if (kind == 2) {
    std::size_t ours = 0;
    for (const auto& [h, refs] : s.held) {
      if (ours == n) break;
      if (refs > 0 && (ours == 0 || handles[ours - 1] != h)) handles[ours++] = h;
    }
    handles.resize(ours);
    const bool forged = !handles.empty() && in.Small(4) == 0;
    if (forged) handles[in.Small(static_cast<std::uint32_t>(handles.size()))] = 0;
    r.count = static_cast<std::int32_t>(handles.size());
    r.items = handles.data();
    const std::int32_t result = jksd7::Call(s.flags, jk::OP_NODES_RELEASE, &r);
    const std::int32_t expected = static_cast<std::int32_t>(handles.size()) - (forged ? 1 : 0);
    if (result != (forged ? 0 : 1) || r.done != expected) Fault("a run of our references was not given back");
    for (jk::NodeHandle h : handles)
      if (h) --s.held[h];
    return;
  }
  GuardedBlock items(handles.data(), n * sizeof(jk::NodeHandle));
  std::vector<jk::ItemFacts> noise(n);
  for (jk::ItemFacts& f : noise) f.valueBytes = static_cast<std::int32_t>(filler.Byte());
  GuardedBlock facts(noise.data(), n * sizeof(jk::ItemFacts));
  r.list = PickHandle(s, in);
  r.items = in.Small(32) == 0 ? nullptr : reinterpret_cast<jk::NodeHandle*>(items.data());
  if (kind == 0) {
    r.first = in.Small(16) == 0 ? static_cast<std::int32_t>(in.U32()) : in.Small(20) - 1;
    r.facts = in.Small(2) ? reinterpret_cast<jk::ItemFacts*>(facts.data()) : nullptr;
    GuardedBlock record(&r, sizeof r);
    const std::size_t factsRoom = r.facts ? n * sizeof(jk::ItemFacts) : 0;
    if (Invoke(s.flags, jk::OP_ITEMS_GET, &record, nullptr, {{offsetof(jk::ItemsRecord, done), 4}},
               {{&items, n * sizeof(jk::NodeHandle)}, {&facts, factsRoom}}) != 1) {
      return;
    }
    const std::int32_t done = Read<jk::ItemsRecord>(record).done;
    if (done < 0 || done > count) Fault("a get of %d items answered %d", count, done);
    for (std::int32_t i = 0; i < done; ++i) {
      jk::NodeHandle h;
      std::memcpy(&h, items.data() + i * sizeof h, sizeof h);
      Remember(s, h);
      if (!r.facts) continue;
      jk::ItemFacts f;
      std::memcpy(&f, facts.data() + i * sizeof f, sizeof f);
      if (f.valueBytes < -1 || f.valueBytes > 8) Fault("an item's facts tell %d value bytes", f.valueBytes);
    }
    return;
  }
  for (jk::NodeHandle& h : handles) h = PickHandle(s, in);
  GuardedBlock given(handles.data(), n * sizeof(jk::NodeHandle));
  if (r.items) r.items = reinterpret_cast<jk::NodeHandle*>(given.data());
  // An append, or a replace of the node's value by the run under a new id.
  const bool replace = in.Small(2) == 0;
  if (replace) r.first = in.Small(8) == 0 ? static_cast<std::int32_t>(in.U32()) : in.Small(8);
  GuardedBlock record(&r, sizeof r);
  Invoke(s.flags, replace ? jk::OP_ITEMS_REPLACE : jk::OP_ITEMS_APPEND, &record, nullptr,
         {{offsetof(jk::ItemsRecord, done), 4}}, {{&given, 0}});
}

// The JSON text of a tree, read back: a tree whose text is the same. The text is copied, as the
// library's buffer holds it only until the thread's next write.
std::u16string JsonOf(State& s, jk::NodeHandle h, std::int32_t indent, bool* written) {
  jk::JsonRecord r{h, indent, 0, nullptr};
  GuardedBlock record(&r, sizeof r);
  *written = Invoke(s.flags, jk::OP_NODE_TO_JSON, &record, nullptr,
                    {{offsetof(jk::JsonRecord, length), 4}, {offsetof(jk::JsonRecord, text), sizeof(void*)}},
                    {}) == 1;
  if (!*written) return {};
  const jk::JsonRecord done = Read<jk::JsonRecord>(record);
  if (done.length < 0 || done.text[done.length] != 0) Fault("a JSON text without its length or terminator");
  return std::u16string(done.text, static_cast<std::size_t>(done.length));
}

// Reads text into a new tree, whose reference the run then holds; 0 when refused.
jk::NodeHandle TreeOf(State& s, const std::u16string& text) {
  GuardedBlock given(text.data(), 2 * text.size());
  jk::JsonRecord r{0, 0, static_cast<std::int32_t>(text.size()),
                   reinterpret_cast<const char16_t*>(given.data())};
  GuardedBlock record(&r, sizeof r);
  const std::int32_t nodes = jksd7::LiveCount(0);
  if (Invoke(s.flags, jk::OP_NODE_FROM_JSON, &record, nullptr, {{0, 8}}, {{&given, 0}}) != 1) {
    if (jksd7::LiveCount(0) != nodes) Fault("a refused JSON text left nodes behind");
    return 0;
  }
  const jk::NodeHandle h = Read<jk::JsonRecord>(record).handle;
  Remember(s, h);
  return h;
}

// A tree read from text writes that text again once it has been written once.
void ExpectJsonRoundTrip(State& s, const std::u16string& text, std::int32_t indent) {
  const jk::NodeHandle back = TreeOf(s, text);
  if (!back) Fault("the library's own JSON text was refused");
  bool written;
  if (JsonOf(s, back, indent, &written) != text || !written)
    Fault("a tree read from JSON wrote another text");
}

// The quick JSON reader and the careful one (json_text.h) take the same texts as the same trees: a
// text the quick one took wrongly, or refused wrongly, would read one way here and another there.
void ExpectReadersAgree(const std::u16string& text) {
  std::u16string written[2];
  bool read[2] = {};
  const jksd7::JsonReaders readers[2] = {jksd7::JsonReaders::kQuickOnly, jksd7::JsonReaders::kCarefulOnly};
  for (int k = 0; k < 2; ++k) {
    jk::JsonRecord r{0, 0, static_cast<std::int32_t>(text.size()), text.data()};
    if (jksd7::NodeFromJsonWith(&r, readers[k]) != 1) continue;
    read[k] = true;
    jk::JsonRecord w{r.handle, 0, 0, nullptr};
    if (jksd7::NodeToJson(&w) == 1) written[k].assign(w.text, static_cast<std::size_t>(w.length));
    jksd7::Call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(r.handle));
  }
  if (read[0] != read[1])
    Fault("the quick JSON reader %s a text the careful one did not", read[0] ? "took" : "refused");
  if (written[0] != written[1])
    Fault("the quick JSON reader and the careful one read a text as different trees");
}

void JsonStep(State& s, FuzzInput& in) {
  const std::int32_t indent = in.Small(4) == 0 ? in.Small(5) - 1 : 0;
  if (in.Small(2)) {
    bool written;
    const std::u16string text = JsonOf(s, PickHandle(s, in), indent, &written);
    if (written) ExpectJsonRoundTrip(s, text, indent);
    return;
  }
  bool exact;
  const std::u16string given = jksd7test::FuzzJsonText(in, &exact);
  ExpectReadersAgree(given);
  const jk::NodeHandle h = TreeOf(s, given);
  if (!h) return;
  bool written;
  const std::u16string text = JsonOf(s, h, indent, &written);
  if (written != (indent >= 0)) Fault("a tree read from JSON was written, or refused, wrongly");
  if (!written) return;
  if (exact && indent == 0 && text != given) {
    std::string both;  // the two texts, ASCII as it is and every other unit as '?'
    for (const char16_t c : given) both.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    both += " wrote ";
    for (const char16_t c : text) both.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    Fault("a JSON text in the writer's own form wrote another text: %s", both.c_str());
  }
  ExpectJsonRoundTrip(s, text, indent);
}

// A node named and marked; a name read back into a buffer of any room; a member found by name.
void NameStep(State& s, FuzzInput& in) {
  const std::u16string& name = in.Pick(kNodeNames);
  switch (in.Small(3)) {
    case 0: {
      GuardedBlock text(name.data(), name.size() * sizeof(char16_t));
      jk::NameRecord r{PickHandle(s, in),
                       in.Small(8) == 0 ? static_cast<std::int32_t>(in.U32()) : in.Small(4),
                       in.Small(16) == 0 ? -1 - in.Small(4) : static_cast<std::int32_t>(name.size()),
                       in.Small(16) == 0 ? nullptr : reinterpret_cast<char16_t*>(text.data()),
                       static_cast<std::int32_t>(in.U32()),
                       static_cast<std::int32_t>(in.U32())};
      GuardedBlock record(&r, sizeof r);
      Invoke(s.flags, jk::OP_NODE_SET_NAME, &record, nullptr, {}, {{&text, 0}});
      break;
    }
    case 1: {
      const std::int32_t capacity = in.Small(8) == 0 ? in.Small(8) - 2 : in.Small(80);
      GuardedBlock text(capacity > 0 ? static_cast<std::size_t>(capacity) * sizeof(char16_t) : 0);
      jk::NameRecord r{PickHandle(s, in),
                       static_cast<std::int32_t>(in.U32()),
                       static_cast<std::int32_t>(in.U32()),
                       in.Small(16) == 0 ? nullptr : reinterpret_cast<char16_t*>(text.data()),
                       capacity,
                       static_cast<std::int32_t>(in.U32())};
      GuardedBlock record(&r, sizeof r);
      if (Invoke(s.flags, jk::OP_NODE_GET_NAME, &record, nullptr, {{8, 8}}, {{&text, text.size()}}) != 1)
        break;
      const jk::NameRecord got = Read<jk::NameRecord>(record);
      if (got.length < 0 || got.marks < 0 || got.marks > 3) Fault("a name read with a bad length or marks");
      break;
    }
    default: {
      GuardedBlock text(name.data(), name.size() * sizeof(char16_t));
      jk::NameFindRecord r{PickHandle(s, in), in.Small(8) == 0 ? in.Small(8) - 4 : in.Small(3),
                           static_cast<std::int32_t>(name.size()),
                           reinterpret_cast<const char16_t*>(text.data()), in.U32()};
      GuardedBlock record(&r, sizeof r);
      if (Invoke(s.flags, jk::OP_MEMBER_BY_NAME, &record, nullptr, {{24, 8}}, {{&text, 0}}) == 1)
        Remember(s, Read<jk::NameFindRecord>(record).member);
      break;
    }
  }
}

void Step(State& s, FuzzInput& in) {
  s.flags = in.Small(8) == 0 ? in.U32() : 0;
  switch (in.Small(27)) {
    case 0: {
      Value v = RandomValue(in);
      const jk::NodeHandle h = PutValue(s, jk::OP_NODE_CREATE, v);
      if (h) Remember(s, h);
      break;
    }
    case 1: {
      Value v = RandomValue(in);
      v.record.handle = PickHandle(s, in);
      PutValue(s, jk::OP_NODE_ASSIGN, v);
      break;
    }
    case 2: {
      // Callers that only query may give a block of 32 bytes: INFO fills offsets 8 to 27.
      // Out fields start as noise, so that a refused call writing any of them is seen.
      jksd7test::Xorshift filler = jksd7test::FuzzNoise(in);
      std::array<std::uint8_t, sizeof(jk::NodeRecord)> bytes{};
      for (auto& b : bytes) b = filler.Byte();
      jk::NodeRecord r;
      std::memcpy(&r, bytes.data(), sizeof r);
      r.handle = PickHandle(s, in);
      GuardedBlock record(&r, in.Small(2) ? jk::kNodeInfoBlockSize : sizeof r);
      Invoke(s.flags, jk::OP_NODE_INFO, &record, nullptr, {{8, 20}}, {});
      break;
    }
    case 3: {
      const jk::NodeHandle h = PickHandle(s, in);
      const Shape shape = RandomShape(in);
      // Room for what the shape asks for, or any room.
      const std::int64_t asked = static_cast<std::int64_t>(shape.size) * shape.count;
      std::int32_t capacity = in.Small(8) == 0 ? static_cast<std::int32_t>(in.U16()) : in.Small(256) * 2;
      if (in.Small(2) && asked >= 0 && asked <= 0xFFFF)
        capacity = static_cast<std::int32_t>(asked) + in.Small(3) - 1;
      if (in.Byte() == 0) capacity = -1;
      std::vector<std::uint8_t> out;
      ReadNode(s, h, shape.type, shape.size, shape.count, out, capacity, (in.Byte() & 15) == 0);
      break;
    }
    case 4:
    case 5: {
      static constexpr std::uint32_t kOps[] = {jk::OP_ITEM_INSERT, jk::OP_CHILD_INSERT, jk::OP_ITEM_GET,
                                               jk::OP_ITEM_REMOVE};
      jk::PositionRecord r{};
      r.handle = PickHandle(s, in);
      r.mode = in.Pick(kModes);
      r.index = in.Small(8) - 1;
      // Now and then anywhere in a wide node, whose members lie in a tree of several leaves.
      if (in.Small(4) == 0) r.index = static_cast<std::int32_t>(in.Small(256));
      if (in.Byte() == 0xFF) r.index = static_cast<std::int32_t>(in.U32());
      if (in.Small(8) == 0) r.zero = static_cast<std::int32_t>(in.U32());  // never looked at
      r.item = PickHandle(s, in);
      const std::uint32_t op = in.Pick(kOps);
      GuardedBlock record(&r, sizeof r);
      if (op == jk::OP_ITEM_GET) {
        if (Invoke(s.flags, op, &record, nullptr, {{24, 8}}, {}) == 1)
          Remember(s, Read<jk::PositionRecord>(record).item);
        break;
      }
      // A change that leaves the epoch where it was leaves every member where paths found it.
      const MemberPaths before = PathsBelow(r.handle);
      const std::uint64_t epoch = PathEpoch(s);
      if (Invoke(s.flags, op, &record, nullptr, {}, {}) != 1 || PathEpoch(s) != epoch) break;
      for (std::size_t i = 0; i < before.paths.size(); ++i) {
        if (Resolve(r.handle, before.paths[i]) != before.found[i])
          Fault("\"%s\" names another node after opcode %08x, with the epoch as it was",
                before.paths[i].c_str(), op);
      }
      break;
    }
    case 7: {
      const jk::NodeHandle h = PickHandle(s, in);
      if (Invoke(s.flags, jk::OP_NODE_ADDREF, nullptr, jk::HandleArgument(h), {}, {}) == 1) Remember(s, h);
      break;
    }
    case 8:
    case 9: {
      const jk::NodeHandle h = PickHandle(s, in);
      if (Release(s, h) == 1 && --s.held[h] < 0) Fault("a release succeeded without a reference of ours");
      break;
    }
    case 10: {
      jk::IdRecord r{PickHandle(s, in), static_cast<std::int32_t>(in.U32()),
                     static_cast<std::int32_t>(in.U32())};
      GuardedBlock record(&r, sizeof r);
      Invoke(s.flags, jk::OP_NODE_SET_ID, &record, nullptr, {}, {});
      break;
    }
    case 11: {
      if (s.tokens.size() >= 8) break;
      const std::int32_t owner = in.Pick(kOwners);
      jk::SlotRecord r{static_cast<std::int32_t>(in.U32()), owner, Garbage(in)};
      GuardedBlock record(&r, sizeof r);
      if (Invoke(s.flags, jk::OP_SLOT_ALLOC, &record, nullptr, {{0, 4}, {8, 8}}, {}) != 1) break;
      const jk::SlotRecord got = Read<jk::SlotRecord>(record);
      if (got.token == 0 || got.slot == nullptr) Fault("a slot came with token 0 or no memory");
      for (const Token& t : s.tokens) {
        if (t.value == got.token) Fault("a live token was issued again");
      }
      auto* memory = static_cast<std::uint8_t*>(got.slot);
      const Token token{got.token, owner, in.Byte()};
      for (std::size_t i = 0; i < jk::kSlotMemorySize; ++i) {
        if (memory[i] != 0) Fault("a new slot's memory is not zeroed");
        memory[i] = static_cast<std::uint8_t>(token.seed + i);
      }
      s.tokens.push_back(token);
      break;
    }
    case 12: {
      // Open (and close) a live token of this run, a closed one or 0; or close one without opening.
      const std::int32_t which = in.Small(8);
      std::size_t live = s.tokens.size();
      std::int32_t value = 0;
      if (which < 5 && !s.tokens.empty()) {
        live = in.Byte() % s.tokens.size();
        value = s.tokens[live].value;
      } else if (which < 7 && !s.closed.empty()) {
        value = s.closed[in.Byte() % s.closed.size()];
      }
      if (in.Small(4) != 0) {
        jk::SlotRecord r{value, static_cast<std::int32_t>(in.U32()), Garbage(in)};
        GuardedBlock record(&r, sizeof r);
        const std::int32_t opened = Invoke(s.flags, jk::OP_SLOT_OPEN, &record, nullptr, {{8, 8}}, {});
        if (opened == 1) {
          if (live == s.tokens.size()) Fault("a token that is closed or was never issued opened");
          const auto* memory = static_cast<const std::uint8_t*>(Read<jk::SlotRecord>(record).slot);
          if (memory == nullptr) Fault("an opened slot has no memory");
          for (std::size_t i = 0; i < jk::kSlotMemorySize; ++i) {
            if (memory[i] != static_cast<std::uint8_t>(s.tokens[live].seed + i)) Fault("slot memory changed");
          }
        } else if (live != s.tokens.size()) {
          Fault("a live token of this run did not open");
        }
      }
      GuardedBlock token(&value, sizeof value);
      if (Invoke(s.flags, jk::OP_SLOT_CLOSE, &token, nullptr, {}, {}) == 1) {
        if (live == s.tokens.size()) Fault("a token that is closed or was never issued closed");
        s.closed.push_back(value);
        s.tokens[live] = s.tokens.back();
        s.tokens.pop_back();
      }
      break;
    }
    case 13: {
      // The error record, often the block of an earlier call: only `code` and the text are written.
      const bool wide = in.Small(2);
      const std::int32_t capacity = in.Small(80) - 4;
      const std::size_t width = wide ? 2 : 1;
      GuardedBlock text(capacity > 0 ? static_cast<std::size_t>(capacity) * width : 0);
      std::array<std::uint8_t, 40> bytes{};
      jksd7test::Xorshift filler = jksd7test::FuzzNoise(in);
      for (auto& b : bytes) b = filler.Byte();
      jk::ErrorRecord r{};
      std::memcpy(&r, bytes.data(), sizeof r);
      r.text = in.Small(16) == 0 ? nullptr : text.data();
      r.textCapacity = capacity;
      std::memcpy(bytes.data(), &r, sizeof r);
      GuardedBlock record(bytes.data(), in.Small(2) ? sizeof r : bytes.size());
      const bool none = in.Small(16) == 0;
      if (Invoke(s.flags, wide ? jk::OP_LAST_ERROR_W : jk::OP_LAST_ERROR, none ? nullptr : &record, nullptr,
                 {{0, 4}}, {{&text, text.size()}}) != (none ? 0 : 1)) {
        Fault("the error query was answered wrongly");
      }
      break;
    }
    case 14: {
      // Opcodes the library does not know: anywhere, or a near miss of a known one.
      std::uint32_t opcode = 0;
      switch (in.Small(4)) {
        case 0:
          opcode = in.U32();
          break;
        case 1:
          opcode = in.Pick(kOpcodes) + static_cast<std::uint32_t>(in.Small(9) - 4);
          break;
        case 2:
          opcode = in.Pick(kOpcodes) ^ (1u << in.Small(32));
          break;
        default:
          opcode = in.Pick(kOpcodes) ^ (1u << in.Small(32)) ^ (1u << in.Small(32));
          break;
      }
      if (IsKnownOpcode(opcode)) break;  // a real operation: the other steps make those with their records
      std::array<std::uint8_t, 40> bytes{};
      jksd7test::Xorshift filler = jksd7test::FuzzNoise(in);
      for (auto& b : bytes) b = filler.Byte();
      GuardedBlock record(bytes.data(), bytes.size());
      if (Invoke(s.flags, opcode, in.Small(8) == 0 ? nullptr : &record, nullptr, {}, {}) != 0 ||
          LastErrorCode() != jk::JK_EINVAL) {
        Fault("the unknown opcode %08x was not refused as a bad argument", opcode);
      }
      break;
    }
    case 15: {
      // The client's version announcement: any version is taken, and the record is only read.
      jk::VersionRecord r{in.Small(2) ? jk::kClientVersion : static_cast<std::int32_t>(in.U32())};
      GuardedBlock record(&r, sizeof r);
      const bool none = in.Small(8) == 0;
      if (Invoke(s.flags, jk::OP_CLIENT_VERSION, none ? nullptr : &record, nullptr, {}, {}) !=
          (none ? 0 : 1)) {
        Fault("the version announcement was answered wrongly");
      }
      break;
    }
    case 16:
    case 17:
      ParseText(s, in);
      break;
    case 20: {
      // An owner's unopened slots end together; owner 0 names nobody.
      std::int32_t owner = in.Pick(kOwners);
      GuardedBlock tag(&owner, sizeof owner);
      const std::int32_t before = jksd7::LiveCount(1);
      const bool none = in.Small(16) == 0;
      if (Invoke(s.flags, jk::OP_SLOT_END_OWNER, none ? nullptr : &tag, nullptr, {}, {}) !=
          (none || owner == 0 ? 0 : 1)) {
        Fault("the end of owner %d was answered wrongly", owner);
      }
      if (none || owner == 0) break;
      std::int32_t ended = 0;
      for (std::size_t i = 0; i < s.tokens.size();) {
        if (s.tokens[i].owner != owner) {
          ++i;
          continue;
        }
        s.closed.push_back(s.tokens[i].value);
        s.tokens[i] = s.tokens.back();
        s.tokens.pop_back();
        ++ended;
      }
      if (before - jksd7::LiveCount(1) != ended)
        Fault("the end of owner %d ended other slots than its own", owner);
      break;
    }
    case 18:
      DeepChain(s, in);
      break;
    case 21:
      ItemRun(s, in);
      break;
    case 22:
      Widen(s, in);
      break;
    case 23:
    case 24:
      JsonStep(s, in);
      break;
    case 25:
    case 26:
      NameStep(s, in);
      break;
    case 6:
    case 19: {
      const std::string path = jksd7test::FuzzPathText(in);
      GuardedBlock text(path.c_str(), path.size() + 1);
      jk::PathRecord r{PickHandle(s, in),
                       in.Small(32) == 0 ? nullptr : reinterpret_cast<const char*>(text.data()), in.U32()};
      GuardedBlock record(&r, sizeof r);
      if (Invoke(s.flags, jk::OP_PATH_RESOLVE, &record, nullptr, {{16, 8}}, {{&text, 0}}) == 1) {
        Remember(s, Read<jk::PathRecord>(record).target);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int32_t nodesBefore = jksd7::LiveCount(0);
  const std::int32_t slotsBefore = jksd7::LiveCount(1);
  State s;
  FuzzInput in(data, size);
  for (int steps = 0; !in.Empty() && steps < kMaxSteps; ++steps) Step(s, in);
  s.flags = 0;
  for (const auto& [h, n] : s.held) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (Release(s, h) != 1) Fault("a counted reference could not be released");
    }
  }
  for (const Token& t : s.tokens) {
    jk::SlotRecord r{t.value, 0, nullptr};
    std::int32_t token = t.value;
    if (jksd7::Call(0, jk::OP_SLOT_OPEN, &r) != 1 || jksd7::Call(0, jk::OP_SLOT_CLOSE, &token) != 1) {
      Fault("a live token of this run could not be redeemed");
    }
  }
  if (jksd7::LiveCount(0) != nodesBefore || jksd7::LiveCount(1) != slotsBefore) {
    Fault("left alive: %d nodes and %d slots more than before", jksd7::LiveCount(0) - nodesBefore,
          jksd7::LiveCount(1) - slotsBefore);
  }
  return 0;
}
