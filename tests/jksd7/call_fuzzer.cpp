// libFuzzer target: random sequences of jk_call operations on a small pool of live, released and
// forged handles, decoded from the input bytes. Every reference the sequence obtains is counted and
// given back at the end; then no node and no slot may be left alive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/protocol.h"
#include "jksd7/library.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  std::int32_t Small(std::int32_t n) { return static_cast<std::int32_t>(Byte() % n); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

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

struct State {
  std::vector<jk::NodeHandle> pool;             // live, released and forged values
  std::map<jk::NodeHandle, std::int64_t> held;  // references this run holds, by handle value
  std::vector<std::int32_t> tokens;
  alignas(8) std::uint8_t data[512];  // what creates copy from and reads write into
};

jk::NodeHandle PickHandle(State& s, Input& in) {
  const std::uint8_t k = in.Byte();
  if (k < 200 && !s.pool.empty()) return s.pool[k % s.pool.size()];
  if (k < 230 && !s.pool.empty())
    return s.pool[k % s.pool.size()] ^ (static_cast<std::uint64_t>(in.Byte()) << 32);
  if (k < 250) return 0;
  return static_cast<std::uint64_t>(in.U32()) << 32 | in.U32();
}

void Remember(State& s, jk::NodeHandle h) {
  ++s.held[h];
  if (s.pool.size() < 24) {
    s.pool.push_back(h);
  } else {
    s.pool[h % s.pool.size()] = h;
  }
}

// A create or assign record whose data never lies about its length: size x count fits the buffer.
jk::NodeRecord ValueRecord(State& s, Input& in) {
  jk::NodeRecord r{};
  r.id = static_cast<std::int32_t>(in.U32());
  r.type = kTypes[in.Small(16)];
  r.size = kSizes[in.Small(8)];
  r.count = in.Small(6) - 1;
  if (in.Byte() & 1) r.size = in.Small(40);  // text lengths
  std::memset(s.data, 0, sizeof s.data);
  const std::int32_t fill = in.Small(64);
  for (std::int32_t i = 0; i < fill; ++i) s.data[i] = in.Byte();
  const std::int64_t bytes = static_cast<std::int64_t>(r.size) * r.count * (r.type == jk::NT_WSTRING ? 2 : 1);
  r.data = (in.Byte() & 7) == 0 || bytes > static_cast<std::int64_t>(sizeof s.data) ? nullptr : s.data;
  if (r.data == nullptr && bytes > static_cast<std::int64_t>(sizeof s.data)) r.count = 0;
  return r;
}

void Step(State& s, Input& in) {
  switch (in.Small(14)) {
    case 0: {
      jk::NodeRecord r = ValueRecord(s, in);
      if (jksd7::Call(0, jk::OP_NODE_CREATE, &r) == 1) Remember(s, r.handle);
      break;
    }
    case 1: {
      jk::NodeRecord r = ValueRecord(s, in);
      r.handle = PickHandle(s, in);
      jksd7::Call(0, jk::OP_NODE_ASSIGN, &r);
      break;
    }
    case 2: {
      jk::NodeRecord r{};
      r.handle = PickHandle(s, in);
      jksd7::Call(0, jk::OP_NODE_INFO, &r);
      break;
    }
    case 3: {
      jk::NodeRecord r{};
      r.handle = PickHandle(s, in);
      r.type = kTypes[in.Small(16)];
      r.size = kSizes[in.Small(8)];
      r.count = in.Small(4);
      r.capacity = in.Small(static_cast<std::int32_t>(sizeof s.data) + 1);
      if (in.Byte() == 0) r.capacity = -1;
      r.data = (in.Byte() & 15) == 0 ? nullptr : s.data;
      jksd7::Call(0, jk::OP_NODE_READ, &r);
      break;
    }
    case 4:
    case 5: {
      static constexpr std::uint32_t kOps[] = {jk::OP_ITEM_INSERT, jk::OP_CHILD_INSERT, jk::OP_ITEM_GET,
                                               jk::OP_ITEM_REMOVE};
      jk::PositionRecord r{};
      r.handle = PickHandle(s, in);
      r.mode = kModes[in.Small(4)];
      r.index = in.Small(8) - 1;
      if (in.Byte() == 0xFF) r.index = static_cast<std::int32_t>(in.U32());
      r.item = PickHandle(s, in);
      const std::uint32_t op = kOps[in.Small(4)];
      if (jksd7::Call(0, op, &r) == 1 && op == jk::OP_ITEM_GET) Remember(s, r.item);
      break;
    }
    case 6: {
      static constexpr char kAlphabet[] = "0123456789xX=,/-a \t";
      std::string path;
      const std::int32_t n = in.Small(24);
      for (std::int32_t i = 0; i < n; ++i) path.push_back(kAlphabet[in.Small(sizeof kAlphabet - 1)]);
      jk::PathRecord r{PickHandle(s, in), in.Byte() == 0 ? nullptr : path.c_str(), 0};
      if (jksd7::Call(0, jk::OP_PATH_RESOLVE, &r) == 1) Remember(s, r.target);
      break;
    }
    case 7: {
      const jk::NodeHandle h = PickHandle(s, in);
      if (jksd7::Call(0, jk::OP_NODE_ADDREF, jk::HandleArgument(h)) == 1) Remember(s, h);
      break;
    }
    case 8:
    case 9: {
      const jk::NodeHandle h = PickHandle(s, in);
      if (jksd7::Call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(h)) == 1) {
        if (--s.held[h] < 0) {
          std::fprintf(stderr, "a release succeeded without a reference of ours\n");
          std::abort();
        }
      }
      break;
    }
    case 10: {
      jk::IdRecord r{PickHandle(s, in), static_cast<std::int32_t>(in.U32()), 0};
      jksd7::Call(0, jk::OP_NODE_SET_ID, &r);
      break;
    }
    case 11: {
      jk::SlotRecord r{};
      if (s.tokens.size() < 8 && jksd7::Call(0, jk::OP_SLOT_ALLOC, &r) == 1) s.tokens.push_back(r.token);
      break;
    }
    case 12: {
      std::int32_t token = s.tokens.empty() || in.Byte() < 32 ? static_cast<std::int32_t>(in.U32())
                                                              : s.tokens[in.Byte() % s.tokens.size()];
      jk::SlotRecord r{};
      r.token = token;
      jksd7::Call(0, jk::OP_SLOT_OPEN, &r);
      if (jksd7::Call(0, jk::OP_SLOT_CLOSE, &token) == 1) {
        for (auto& t : s.tokens) {
          if (t == token) {
            t = s.tokens.back();
            s.tokens.pop_back();
            break;
          }
        }
      }
      break;
    }
    default: {
      char16_t text[70];  // room for the largest capacity below, in either width
      jk::ErrorRecord r{};
      r.text = text;
      r.textCapacity = in.Small(70) - 4;
      jksd7::Call(0, in.Byte() & 1 ? jk::OP_LAST_ERROR : jk::OP_LAST_ERROR_W, in.Byte() == 0 ? nullptr : &r);
      // Any flags with an opcode the library does not know (a known one here would make references
      // this run does not count).
      const std::uint32_t flags = in.U32();
      const std::uint32_t opcode = in.U32();
      if ((opcode & 0xFFF00000u) != 0x10000000u && jksd7::Call(flags, opcode, s.data) != 0) {
        std::fprintf(stderr, "unknown opcode %08x accepted\n", opcode);
        std::abort();
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  State s;
  Input in(data, size);
  for (int steps = 0; !in.Empty() && steps < 400; ++steps) Step(s, in);
  for (const auto& [h, n] : s.held) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (jksd7::Call(0, jk::OP_NODE_RELEASE, jk::HandleArgument(h)) != 1) {
        std::fprintf(stderr, "a counted reference could not be released\n");
        std::abort();
      }
    }
  }
  for (std::int32_t t : s.tokens) jksd7::Call(0, jk::OP_SLOT_CLOSE, &t);
  if (jksd7::LiveCount(0) != 0 || jksd7::LiveCount(1) != 0) {
    std::fprintf(stderr, "left alive: %d nodes, %d slots\n", jksd7::LiveCount(0), jksd7::LiveCount(1));
    std::abort();
  }
  return 0;
}
