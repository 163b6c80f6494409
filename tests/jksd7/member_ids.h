// A check of paths by id against member positions, for tests of the id index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {

inline std::string ById(std::int32_t id, std::uint32_t k) {
  return std::to_string(id) + ",X=" + std::to_string(k);
}

// Every id of the container's members, and for each k the member named by position: the answer
// each "id,X=k" must give. Reading by position never needs the index.
inline void ExpectIdsFindTheirMembers(NodeHandle container, const char* where) {
  SCOPED_TRACE(where);
  std::map<std::int32_t, std::vector<NodeHandle>> byId;
  std::vector<Owned> keep;
  for (int p = 0;; ++p) {
    Owned m = Resolve(container, ("X=" + std::to_string(p)).c_str());
    if (!m) break;
    byId[Info(m.get()).id].push_back(m.get());
    keep.push_back(std::move(m));
  }
  byId[-424242];  // an id nobody has
  for (const auto& [id, members] : byId) {
    for (std::uint32_t k = 0; k < members.size(); ++k) {
      Owned found = Resolve(container, ById(id, k).c_str());
      EXPECT_EQ(found.get(), members[k]) << "path " << ById(id, k);
    }
    EXPECT_FALSE(Resolve(container, ById(id, static_cast<std::uint32_t>(members.size())).c_str()))
        << "path " << ById(id, static_cast<std::uint32_t>(members.size()));
    EXPECT_EQ(LastCode(), jk::JK_ESRCH);
  }
}

}  // namespace jksd7test
