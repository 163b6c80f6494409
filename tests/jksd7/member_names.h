// Names through the call protocol, and a check of members found by name against member positions,
// for tests of names and of the name index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {

// Allocates nothing of its own (the out-of-memory tests call it).
inline std::int32_t SetName(NodeHandle h, std::u16string_view name, std::int32_t marks = 0) {
  jk::NameRecord r{};
  r.handle = h;
  r.marks = marks;
  r.length = static_cast<std::int32_t>(name.size());
  r.name = const_cast<char16_t*>(name.data());
  return Call(jk::OP_NODE_SET_NAME, &r);
}

// The whole name of a node (empty when the read is refused).
inline std::u16string NameOf(NodeHandle h) {
  jk::NameRecord r{};
  r.handle = h;
  if (Call(jk::OP_NODE_GET_NAME, &r) != 1) return {};
  std::u16string name(static_cast<std::size_t>(r.length) + 1, u'#');
  r.name = name.data();
  r.capacity = static_cast<std::int32_t>(name.size());
  EXPECT_EQ(Call(jk::OP_NODE_GET_NAME, &r), 1);
  name.pop_back();
  return name;
}

// The marks of a node (JK_MARK_BOOLEAN, JK_MARK_OBJECT); -1 when the read is refused.
inline std::int32_t MarksOf(NodeHandle h) {
  jk::NameRecord r{};
  r.handle = h;
  return Call(jk::OP_NODE_GET_NAME, &r) == 1 ? r.marks : -1;
}

inline Owned ByName(NodeHandle h, const std::u16string& name, std::int32_t k) {
  jk::NameFindRecord r{};
  r.handle = h;
  r.index = k;
  r.length = static_cast<std::int32_t>(name.size());
  r.name = name.data();
  return Call(jk::OP_MEMBER_BY_NAME, &r) == 1 ? Owned(r.member) : Owned();
}

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) out += u < 0x80 ? static_cast<char>(u) : '?';
  return out;
}

// Every name of the container's members (the empty one too), and for each k the member named by
// position: what the k-th member of that name must be. Reading by position never needs the index.
inline void ExpectNamesFindTheirMembers(NodeHandle container, const char* where) {
  SCOPED_TRACE(where);
  std::map<std::u16string, std::vector<NodeHandle>> byName;
  std::vector<Owned> keep;
  for (int p = 0;; ++p) {
    Owned m = Resolve(container, ("X=" + std::to_string(p)).c_str());
    if (!m) break;
    byName[NameOf(m.get())].push_back(m.get());
    keep.push_back(std::move(m));
  }
  byName[u"nobody's"];
  for (const auto& [name, members] : byName) {
    for (std::uint32_t k = 0; k < members.size(); ++k) {
      Owned found = ByName(container, name, static_cast<std::int32_t>(k));
      EXPECT_EQ(found.get(), members[k]) << "'" << Narrow(name) << "'," << k;
    }
    EXPECT_FALSE(ByName(container, name, static_cast<std::int32_t>(members.size())))
        << "'" << Narrow(name) << "'," << members.size();
    EXPECT_EQ(LastCode(), jk::JK_ESRCH);
  }
}

}  // namespace jksd7test
