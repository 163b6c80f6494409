// ReadWholeText against a reader that cuts texts as the core library does: the buffers it asks for,
// and when it stops.
#include "convert/whole_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace jk {
namespace {

// A text of characters of 1 to 4 bytes, read as the library reads text: whole when it fits (without
// terminator when exactly as long as the capacity), otherwise cut at a character boundary so that a
// terminating zero fits. Records the capacities asked for; refuses the refuseAt-th read.
struct CuttingReader {
  std::vector<std::string> characters;
  int refuseAt = 0;
  std::vector<std::int64_t> capacities;

  bool Read(char* buffer, std::int32_t capacity) {
    capacities.push_back(capacity);
    if (static_cast<int>(capacities.size()) == refuseAt) return false;
    std::string whole;
    for (const std::string& c : characters) whole += c;
    if (whole.size() <= static_cast<std::size_t>(capacity)) {
      std::memcpy(buffer, whole.data(), whole.size());
      if (whole.size() < static_cast<std::size_t>(capacity)) buffer[whole.size()] = 0;
      return true;
    }
    if (capacity == 0) return false;
    std::size_t written = 0;
    for (const std::string& c : characters) {
      if (written + c.size() > static_cast<std::size_t>(capacity) - 1) break;
      std::memcpy(buffer + written, c.data(), c.size());
      written += c.size();
    }
    buffer[written] = 0;
    return true;
  }
};

std::vector<std::string> Characters(int count, int width, std::string first = "") {
  std::vector<std::string> out;
  for (char c : first) out.push_back(std::string(1, c));
  for (int i = 0; i < count; ++i) out.push_back(std::string(static_cast<std::size_t>(width), 'x'));
  return out;
}

TEST(WholeText, GrowsUntilTheTextFitsAndStopsAtTheLimit) {
  constexpr std::int64_t kNoLimit = std::numeric_limits<std::int32_t>::max();
  const struct {
    const char* what;
    std::vector<std::string> characters;
    std::int64_t first;
    std::int64_t limit;
    int refuseAt;
    WholeText status;
    std::vector<std::int64_t> capacities;
  } cases[] = {
      {"fits the first buffer", Characters(10, 1), 32, kNoLimit, 0, WholeText::kWhole, {32}},
      {"exactly as long as the buffer", Characters(32, 1), 32, kNoLimit, 0, WholeText::kWhole, {32}},
      {"one short of the buffer may be cut", Characters(31, 1), 32, kNoLimit, 0, WholeText::kWhole, {32, 64}},
      {"a long text doubles the buffer",
       Characters(1000, 1),
       32,
       kNoLimit,
       0,
       WholeText::kWhole,
       {32, 64, 128, 256, 512, 1024}},
      // "[a" then double-byte characters: the cut falls two bytes short of the buffer.
      {"cut before a double-byte character",
       Characters(40, 2, "[a"),
       32,
       kNoLimit,
       0,
       WholeText::kWhole,
       {32, 64, 128}},
      {"cut before a four-byte character",
       Characters(20, 4),
       32,
       kNoLimit,
       0,
       WholeText::kWhole,
       {32, 64, 128}},
      {"longer than the limit", Characters(300, 1), 32, 100, 0, WholeText::kCannotHold, {32, 64, 100}},
      {"the limit cuts the last doubling", Characters(58, 1), 48, 64, 0, WholeText::kWhole, {48, 64}},
      {"a first size beyond 32 bits",
       Characters(10, 1),
       std::numeric_limits<std::int64_t>::max(),
       64,
       0,
       WholeText::kWhole,
       {64}},
      {"a first size below 1", Characters(2, 1), -5, kNoLimit, 0, WholeText::kWhole, {1, 2}},
      {"the first read refused", Characters(10, 1), 32, kNoLimit, 1, WholeText::kRefused, {32}},
      {"a larger read refused", Characters(100, 1), 32, kNoLimit, 2, WholeText::kRefusedGrowing, {32, 64}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CuttingReader reader{k.characters, k.refuseAt, {}};
    std::string text = "left over";
    const WholeText status =
        ReadWholeText([&](char* buffer, std::int32_t capacity) { return reader.Read(buffer, capacity); },
                      k.first, k.limit, text);
    EXPECT_EQ(status, k.status);
    EXPECT_EQ(reader.capacities, k.capacities);
    std::string whole;
    for (const std::string& c : k.characters) whole += c;
    EXPECT_EQ(text, status == WholeText::kWhole ? whole : "");
  }
}

}  // namespace
}  // namespace jk
