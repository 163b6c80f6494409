#include "jksd7/path_resolve.h"

#include <cstring>
#include <string>

#include "base/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/member_lookup.h"
#include "jksd7/node_table.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {
namespace {

struct Segment {
  bool hasId = false;
  std::int32_t id = 0;
  bool hasName = false;
  std::u16string name;
  bool hasPick = false;
  std::uint32_t pick = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits filling [p, end), of a value no larger than `limit`.
bool ParseDecimal(const char* p, const char* end, std::uint64_t limit, std::uint64_t* out) {
  if (p == end) return false;
  std::uint64_t v = 0;
  for (; p != end; ++p) {
    if (!IsDigit(*p)) return false;
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > limit) return false;
  }
  *out = v;
  return true;
}

// One to eight hexadecimal digits filling [p, end).
bool ParseHex(const char* p, const char* end, std::uint64_t* out) {
  if (p == end || end - p > 8) return false;
  std::uint64_t v = 0;
  for (; p != end; ++p) {
    const int h = HexValue(*p);
    if (h < 0) return false;
    v = v * 16 + static_cast<std::uint64_t>(h);
  }
  *out = v;
  return true;
}

bool HasHexPrefix(const char* p, const char* end) {
  return end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

// ASCII letters, digits and -._~ stand for themselves in a name; every other byte is %XX.
bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// The UTF-8 bytes of a name, well formed (no overlong forms, no surrogates, nothing past
// U+10FFFF), appended to *out as UTF-16.
bool AppendUtf8(const std::string& bytes, std::u16string* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned lead = b[i];
    std::uint32_t cp;
    std::size_t more;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
      cp = lead;
      more = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      cp = lead & 0x1F;
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      cp = lead & 0x0F;
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      cp = lead & 0x07;
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const unsigned c = b[i + k];
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += more + 1;
    if (cp >= 0x10000) {
      out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

// A name term: 'name', its UTF-8 bytes percent-encoded but for the unreserved characters.
bool ParseName(const char* p, const char* end, std::u16string* name) {
  if (end - p < 2 || p[0] != '\'' || end[-1] != '\'') return false;
  std::string bytes;
  for (const char* q = p + 1; q != end - 1;) {
    if (IsUnreserved(*q)) {
      bytes.push_back(*q++);
      continue;
    }
    if (*q != '%' || end - 1 - q < 3) return false;
    const int h = HexValue(q[1]), l = HexValue(q[2]);
    if (h < 0 || l < 0) return false;
    bytes.push_back(static_cast<char>(h * 16 + l));
    q += 3;
  }
  name->clear();
  return AppendUtf8(bytes, name);
}

bool ParseTerm(const char* p, const char* end, Segment* s) {
  if (p != end && *p == '\'') {
    // A name selects among the members as an id does, not beside one.
    if (s->hasName || s->hasId || !ParseName(p, end, &s->name)) return false;
    s->hasName = true;
    return true;
  }
  if (end - p >= 2 && p[0] == 'X' && p[1] == '=') {
    // The index qualifier is decimal only: the moves of a reference edit it as a decimal number, so
    // every path that resolves stays one they can edit.
    std::uint64_t n;
    if (s->hasPick || !ParseDecimal(p + 2, end, 0x7FFFFFFF, &n)) return false;
    s->hasPick = true;
    s->pick = static_cast<std::uint32_t>(n);
    return true;
  }
  if (s->hasId || s->hasName) return false;
  const bool negative = p != end && *p == '-';
  const char* digits = negative ? p + 1 : p;
  std::uint64_t v;
  if (HasHexPrefix(digits, end)) {
    if (negative || !ParseHex(digits + 2, end, &v)) return false;
  } else if (!ParseDecimal(digits, end, negative ? 0x80000000ull : 0x7FFFFFFFull, &v)) {
    return false;
  }
  s->hasId = true;
  s->id = negative ? static_cast<std::int32_t>(0 - static_cast<std::uint32_t>(v))
                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return true;
}

bool ParseSegment(const char* p, const char* end, Segment* s) {
  s->hasId = s->hasName = s->hasPick = false;
  s->id = 0;
  s->pick = 0;
  for (;;) {
    const char* comma = p;
    while (comma != end && *comma != ',') ++comma;
    if (!ParseTerm(p, comma, s)) return false;
    if (comma == end) return true;
    p = comma + 1;
  }
}

}  // namespace

std::int32_t PathResolve(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PathRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  NodeIndex start;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(r->handle, &start, &shard)) return Fail(*e);
  if (!r->path) return Fail(err::kNullPath);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.TakeShared(ShardBit(shard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->handle, start)) return Fail(*e);
    // One pass: each segment is followed as it is read; once the path has led nowhere the rest is
    // still read, since a syntax error anywhere is reported as such.
    NodeIndex current = start;
    bool found = true;
    Segment s;  // one for every segment: a name's text keeps its memory
    for (const char* p = r->path;;) {
      const char* end = p;
      while (*end != 0 && *end != '/') ++end;
      if (end != p) {
        if (!ParseSegment(p, end, &s)) return Fail(err::kPathSyntax);
        if (found) {
          NodeIndex next;
          MemberKey key;
          if (s.hasId) {
            key.kind = MemberKey::Kind::kId;
            key.id = s.id;
          } else if (s.hasName) {
            key.kind = MemberKey::Kind::kName;
            key.name = s.name;
          }
          const Pick pick = PickMember(table, locks, current, key, s.pick, &next);
          if (pick == Pick::kRetry) return kRetry;
          if (pick == Pick::kNone) {
            found = false;
          } else {
            if (!locks.TakeSharedOf(next)) return kRetry;
            current = next;
          }
        }
      }
      if (*end == 0) break;
      p = end + 1;
    }
    if (!found) return Fail(err::kNoSuchNode);
    if (const ErrorKind* e = table.AddRef(current)) return Fail(*e);
    r->target = table.HandleOf(current);
    return 1;
  });
}

std::int32_t PathEpoch(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const std::uint64_t epoch = NodeTable::Instance().PathEpoch();
  std::memcpy(record, &epoch, sizeof epoch);
  return 1;
}

}  // namespace jksd7
