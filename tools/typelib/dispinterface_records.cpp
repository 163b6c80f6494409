#include "tools/typelib/dispinterface_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace jk {
namespace {

// The parts of the type library file format that the rewrite reads or changes. Integers are
// little-endian, as the file and every target of this tool have them.
struct FileHeader {
  std::int32_t magic;  // "MSFT"
  std::int32_t formatVersion;
  std::int32_t libraryGuid;
  std::int32_t lcid;
  std::int32_t lcid2;
  std::int32_t varFlags;  // low four bits: SYSKIND; kHelpDllFlag: one more word after the header
  std::int32_t version;
  std::int32_t libFlags;
  std::int32_t typeInfoCount;  // then this many offsets into the type information table
  std::int32_t reserved1[10];
  std::int32_t dispatchReference;  // HREFTYPE of IDispatch, or -1
  std::int32_t importInfoCount;
};
static_assert(sizeof(FileHeader) == 0x54);
static_assert(offsetof(FileHeader, magic) == 0x00);
static_assert(offsetof(FileHeader, varFlags) == 0x14);
static_assert(offsetof(FileHeader, typeInfoCount) == 0x20);
static_assert(offsetof(FileHeader, dispatchReference) == 0x4C);

// One entry of the segment directory that follows the type information offsets; the first entry
// is the type information table.
struct Segment {
  std::int32_t offset;
  std::int32_t length;
  std::int32_t reserved[2];
};
static_assert(sizeof(Segment) == 16);
static_assert(offsetof(Segment, offset) == 0);
static_assert(offsetof(Segment, length) == 4);

struct TypeInfoRecord {
  std::int32_t typeKind;  // low four bits: TYPEKIND
  std::int32_t reserved1[5];
  std::int32_t elements;  // functions in the low half, variables in the high half
  std::int32_t reserved2[12];
  std::int16_t implTypes;
  std::int16_t vtableSize;  // bytes
  std::int32_t instanceSize;
  std::int32_t implemented;  // a dispinterface's implemented-interface record, or -1
  std::int32_t reserved3[3];
};
static_assert(sizeof(TypeInfoRecord) == 100);
static_assert(offsetof(TypeInfoRecord, typeKind) == 0);
static_assert(offsetof(TypeInfoRecord, elements) == 24);
static_assert(offsetof(TypeInfoRecord, implTypes) == 76);
static_assert(offsetof(TypeInfoRecord, vtableSize) == 78);
static_assert(offsetof(TypeInfoRecord, implemented) == 84);

constexpr std::int32_t kMagic = 0x5446534D;
constexpr std::int32_t kHelpDllFlag = 0x100;
constexpr std::int32_t kKindDispatch = 4;  // TKIND_DISPATCH
constexpr std::int32_t kSysWin32 = 1;      // SYS_WIN32
constexpr std::int32_t kSysWin64 = 3;      // SYS_WIN64
constexpr std::size_t kSegments = 15;

template <typename T>
bool Load(const std::vector<char>& file, std::size_t at, T* out) {
  if (at > file.size() || file.size() - at < sizeof(T)) return false;
  std::memcpy(out, file.data() + at, sizeof(T));
  return true;
}

template <typename T>
void Store(std::vector<char>& file, std::size_t at, const T& value) {
  std::memcpy(file.data() + at, &value, sizeof(T));
}

bool Fail(std::string* why, const char* reason) {
  *why = reason;
  return false;
}

}  // namespace

bool RewriteDispinterfaceRecords(const std::wstring& path, std::string* why) {
  std::vector<char> file;
  {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return Fail(why, "cannot open the type library");
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(why, "cannot read the type library");
  }

  FileHeader header;
  if (!Load(file, 0, &header) || header.magic != kMagic) return Fail(why, "not a type library file");
  const std::int32_t sysKind = header.varFlags & 0xF;
  if (sysKind != kSysWin32 && sysKind != kSysWin64) return Fail(why, "unexpected system kind");
  const std::int16_t pointerSize = sysKind == kSysWin64 ? 8 : 4;
  if (header.dispatchReference == -1) return Fail(why, "the library does not reference IDispatch");
  if (header.typeInfoCount < 0) return Fail(why, "bad type information count");

  std::size_t at = sizeof(FileHeader) + (header.varFlags & kHelpDllFlag ? sizeof(std::int32_t) : 0);
  const std::size_t offsets = at;
  at += static_cast<std::size_t>(header.typeInfoCount) * sizeof(std::int32_t);
  Segment table;
  if (!Load(file, at, &table) || file.size() - at < kSegments * sizeof(Segment) || table.offset < 0 ||
      table.length < 0) {
    return Fail(why, "bad segment directory");
  }

  int rewritten = 0;
  for (std::int32_t i = 0; i < header.typeInfoCount; ++i) {
    std::int32_t offset;
    if (!Load(file, offsets + static_cast<std::size_t>(i) * sizeof offset, &offset) || offset < 0 ||
        static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(sizeof(TypeInfoRecord)) >
            table.length) {
      return Fail(why, "bad type information offset");
    }
    const std::size_t recordAt = static_cast<std::size_t>(table.offset) + static_cast<std::size_t>(offset);
    TypeInfoRecord record;
    if (!Load(file, recordAt, &record)) return Fail(why, "type information past the end of the file");
    if ((record.typeKind & 0xF) != kKindDispatch) continue;
    if (record.implTypes != 1) return Fail(why, "a dispinterface without IDispatch as its base");
    const std::int32_t functions = record.elements & 0xFFFF;
    record.vtableSize = static_cast<std::int16_t>(functions * pointerSize);
    record.implemented = -1;
    Store(file, recordAt, record);
    ++rewritten;
  }
  if (rewritten == 0) return Fail(why, "no dispinterface in the library");

  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) return Fail(why, "cannot write the type library");
  return true;
}

}  // namespace jk
