#include "jksd7/node_name.h"

#include <cstring>
#include <new>

namespace jksd7 {

std::uint64_t NameHash(std::u16string_view name) {
  // FNV-1a over the units, then a finalizer that spreads every bit over the whole word: the index
  // picks slots by the top bits.
  std::uint64_t h = 0xCBF29CE484222325ull ^ name.size();
  for (char16_t u : name) h = (h ^ u) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

void SetNewNodeName(Node& n, std::u16string_view name) {
  if (name.size() > kMaxNameUnits) throw std::bad_alloc();
  NamedValue* old = IsNamed(n) ? n.value.named : nullptr;
  if (name.empty()) {
    if (!old) return;
    n.value = old->value;
    n.flags &= static_cast<std::uint8_t>(~kNamedFlag);
    ::operator delete(old);
    return;
  }
  // Everything that can fail first.
  auto* named = static_cast<NamedValue*>(::operator new(sizeof(NamedValue) + name.size() * sizeof(char16_t)));
  named->value = old ? old->value : n.value;
  named->length = static_cast<std::uint32_t>(name.size());
  named->reserved = 0;
  std::memcpy(named->Units(), name.data(), name.size() * sizeof(char16_t));
  n.value.named = named;
  n.flags |= kNamedFlag;
  ::operator delete(old);
}

void SetMarks(Node& n, std::uint8_t marks) {
  marks &= MarksAllowed(n);
  std::uint8_t flags = n.flags & static_cast<std::uint8_t>(~kMarkFlags);
  if (marks & kBooleanMark) flags |= kBooleanFlag;
  if (marks & kObjectMark) flags |= kObjectFlag;
  n.flags = flags;
}

}  // namespace jksd7
