#include "jksd7/path_resolve.h"

#include <mutex>

#include "core/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/node_table.h"

namespace jksd7 {
namespace {

struct Segment {
  bool hasId = false;
  std::int32_t id = 0;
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

// An unsigned integer filling [p, end): decimal, or hex after "0x"/"0X" with at most 8 digits.
// Decimal values above `decimalLimit` are refused.
bool ParseUnsigned(const char* p, const char* end, std::uint64_t decimalLimit, std::uint64_t* out) {
  if (p == end) return false;
  std::uint64_t v = 0;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (end - p > 8) return false;
    for (; p != end; ++p) {
      const int h = HexValue(*p);
      if (h < 0) return false;
      v = v * 16 + static_cast<std::uint64_t>(h);
    }
    *out = v;
    return true;
  }
  for (; p != end; ++p) {
    if (!IsDigit(*p)) return false;
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > decimalLimit) return false;
  }
  *out = v;
  return true;
}

bool ParseTerm(const char* p, const char* end, Segment* s) {
  if (end - p >= 2 && p[0] == 'X' && p[1] == '=') {
    std::uint64_t n;
    if (s->hasPick || !ParseUnsigned(p + 2, end, 0x7FFFFFFF, &n) || n > 0x7FFFFFFF) return false;
    s->hasPick = true;
    s->pick = static_cast<std::uint32_t>(n);
    return true;
  }
  if (s->hasId) return false;
  const bool negative = p != end && *p == '-';
  const char* digits = negative ? p + 1 : p;
  const bool hex = end - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (negative && hex) return false;
  std::uint64_t v;
  if (!ParseUnsigned(digits, end, negative ? 0x80000000ull : 0x7FFFFFFFull, &v)) return false;
  s->hasId = true;
  s->id = negative ? static_cast<std::int32_t>(0 - static_cast<std::uint32_t>(v))
                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return true;
}

bool ParseSegment(const char* p, const char* end, Segment* s) {
  *s = Segment{};
  for (;;) {
    const char* comma = p;
    while (comma != end && *comma != ',') ++comma;
    if (!ParseTerm(p, comma, s)) return false;
    if (comma == end) return true;
    p = comma + 1;
  }
}

// Calls visit(segment) for each non-empty segment; false at the first syntax error or when visit
// answers false.
template <typename Visit>
bool ForEachSegment(const char* path, bool* syntaxError, Visit visit) {
  const char* p = path;
  for (;;) {
    const char* end = p;
    while (*end != 0 && *end != '/') ++end;
    if (end != p) {
      Segment s;
      if (!ParseSegment(p, end, &s)) {
        *syntaxError = true;
        return false;
      }
      if (!visit(s)) return false;
    }
    if (*end == 0) return true;
    p = end + 1;
  }
}

// The member a segment picks, if any.
bool Pick(const Node& n, const Segment& s, NodeIndex* out, const NodeTable& table) {
  std::uint32_t remaining = s.pick;
  for (const auto* members : {&n.items, &n.children}) {
    for (NodeIndex m : *members) {
      if (s.hasId && table.At(m).id != s.id) continue;
      if (remaining-- == 0) {
        *out = m;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::int32_t PathResolve(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PathRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex current;
  if (const ErrorKind* e = table.Find(r->handle, &current)) return Fail(*e);
  if (!r->path) return Fail(err::kNullPath);
  bool syntaxError = false;
  ForEachSegment(r->path, &syntaxError, [](const Segment&) { return true; });
  if (syntaxError) return Fail(err::kPathSyntax);
  const bool found = ForEachSegment(
      r->path, &syntaxError, [&](const Segment& s) { return Pick(table.At(current), s, &current, table); });
  if (!found) return Fail(err::kNoSuchNode);
  if (const ErrorKind* e = table.AddRef(current)) return Fail(*e);
  r->target = table.HandleOf(current);
  return 1;
}

}  // namespace jksd7
