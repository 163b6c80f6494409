// The call-recording, fault-injecting build of jksd7.dll: the real core library with a recorder in
// front of its entry point. Tests drive it through recording_api.h.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "jksd7/library.h"

#define JKREC_EXPORT extern "C" __declspec(dllexport)
#include "tests/recording_core/recording_api.h"

namespace {

using namespace jk;

// How many bytes of record each opcode takes; 0 for the opcodes that take the handle itself.
std::size_t RecordSize(std::uint32_t opcode) {
  switch (opcode) {
    case OP_NODE_CREATE:
    case OP_NODE_ASSIGN:
    case OP_NODE_READ:
      return sizeof(NodeRecord);
    case OP_NODE_INFO:
      return kNodeInfoBlockSize;
    case OP_ITEM_GET:
    case OP_ITEM_INSERT:
    case OP_ITEM_REMOVE:
    case OP_CHILD_INSERT:
      return sizeof(PositionRecord);
    case OP_LAST_ERROR:
    case OP_LAST_ERROR_W:
      return sizeof(ErrorRecord);
    case OP_PATH_RESOLVE:
      return sizeof(PathRecord);
    case OP_ITEMS_GET:
    case OP_ITEMS_APPEND:
    case OP_ITEMS_REPLACE:
    case OP_NODES_RELEASE:
      return sizeof(ItemsRecord);
    case OP_SLOT_ALLOC:
    case OP_SLOT_OPEN:
      return sizeof(SlotRecord);
    case OP_SLOT_CLOSE:
    case OP_SLOT_END_OWNER:
      return sizeof(std::int32_t);
    case OP_NODE_SET_ID:
      return sizeof(IdRecord);
    case OP_PATH_EPOCH:
      return sizeof(std::uint64_t);
    case OP_NODE_TO_JSON:
    case OP_NODE_FROM_JSON:
      return sizeof(JsonRecord);
    case OP_NODE_SET_NAME:
    case OP_NODE_GET_NAME:
      return sizeof(NameRecord);
    case OP_MEMBER_BY_NAME:
      return sizeof(NameFindRecord);
    case OP_MEMBER_FACTS_BY_NAME:
      return sizeof(MemberFactsRecord);
    case OP_CLIENT_VERSION:
      return sizeof(VersionRecord);
    default:
      return 0;
  }
}

struct Fault {
  std::uint32_t opcode;
  std::int32_t remaining;  // calls of opcode still to pass before the failing one
  std::int32_t code;
  std::string text;
};

struct Recorder {
  std::mutex lock;
  std::vector<JkRecordedCall> log;
  std::vector<Fault> faults;
};

Recorder& TheRecorder() {
  static Recorder r;
  return r;
}

void Snapshot(std::uint8_t (&out)[40], const void* record, std::size_t size) {
  std::memset(out, 0, sizeof out);
  if (record && size) std::memcpy(out, record, size);
}

// True when a pending fault claims this call; the fault is used up.
bool TakeFault(Recorder& r, std::uint32_t opcode, Fault* taken) {
  for (auto it = r.faults.begin(); it != r.faults.end(); ++it) {
    if (it->opcode != opcode) continue;
    if (it->remaining-- > 0) continue;
    *taken = *it;
    r.faults.erase(it);
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

__declspec(dllexport) jk::ModuleInfo jkmoduleinfo = {sizeof(jk::ModuleInfo), 0, jk::kLibraryVersion, 0};

__declspec(dllexport) std::int32_t jk_call(std::uint32_t flags, std::uint32_t opcode, void* record) {
  Recorder& r = TheRecorder();
  JkRecordedCall entry{};
  entry.flags = flags;
  entry.opcode = opcode;
  const bool carriesHandle = opcode == OP_NODE_ADDREF || opcode == OP_NODE_RELEASE;
  entry.argument = carriesHandle ? HandleFromArgument(record) : reinterpret_cast<std::uintptr_t>(record);
  const std::size_t size = RecordSize(opcode);
  Snapshot(entry.before, record, size);
  if (opcode == OP_PATH_RESOLVE && record) {
    const char* path = static_cast<const PathRecord*>(record)->path;
    if (path) std::strncpy(entry.path, path, sizeof entry.path - 1);
  }

  Fault fault;
  bool inject;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    inject = TakeFault(r, opcode, &fault);
  }
  if (inject) {
    jksd7::SetLastError(fault.code, fault.text.c_str());
    entry.result = 0;
  } else {
    entry.result = jksd7::Call(flags, opcode, record);
  }
  Snapshot(entry.after, record, size);
  if ((opcode == OP_ITEMS_GET || opcode == OP_ITEMS_APPEND || opcode == OP_ITEMS_REPLACE ||
       opcode == OP_NODES_RELEASE) &&
      record) {
    const auto* run = static_cast<const ItemsRecord*>(record);
    // What was given, or (for a get) what came back.
    const std::int32_t n = opcode == OP_ITEMS_GET ? (entry.result ? run->done : 0) : run->count;
    for (std::int32_t i = 0; run->items && i < n && i < 16; ++i) entry.run[i] = run->items[i];
  }

  std::lock_guard<std::mutex> guard(r.lock);
  r.log.push_back(entry);
  return entry.result;
}

__declspec(dllexport) std::int32_t jk_live_count(std::int32_t what) {
  return jksd7::LiveCount(what);
}

}  // extern "C"

JKREC_API void jkrec_reset() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  r.log.clear();
  r.faults.clear();
}

JKREC_API std::int32_t jkrec_call_count() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<std::int32_t>(r.log.size());
}

JKREC_API std::int32_t jkrec_get_call(std::int32_t i, JkRecordedCall* out) {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!out || i < 0 || static_cast<std::size_t>(i) >= r.log.size()) return 0;
  *out = r.log[static_cast<std::size_t>(i)];
  return 1;
}

JKREC_API void jkrec_fail(std::uint32_t opcode, std::int32_t nth, std::int32_t code, const char* text) {
  if (nth < 1) return;
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  r.faults.push_back({opcode, nth - 1, code, text ? text : ""});
}
