#include "model/ref_path_text.h"

#include <climits>
#include <cstdlib>

namespace jk {

std::string RemoveSpaces(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path)
    if (c != ' ') out.push_back(c);
  return out;
}

std::optional<std::size_t> UpLength(const std::string& refPath) {
  std::size_t slash = refPath.rfind('/');
  if (slash == std::string::npos || slash < 1) return std::nullopt;
  return slash;
}

std::string PathDown(const std::string& refPath, const std::string& addition) {
  std::string s = refPath + "/" + addition;
  std::size_t first = s.find_first_not_of('/');
  return first == std::string::npos ? std::string() : s.substr(first);
}

bool DownAppends(const std::string& refPath) {
  return !refPath.empty() && refPath[0] != '/';
}

void AppendDown(std::string& path, const std::string& addition) {
  path.push_back('/');
  for (char c : addition)
    if (c != ' ') path.push_back(c);
}

std::optional<SiblingSegment> MoveSegment(const std::string& refPath, int step) {
  std::size_t slash = refPath.rfind('/');
  std::size_t segmentStart = slash == std::string::npos ? 0 : slash + 1;
  std::string segment = refPath.substr(segmentStart);

  std::size_t qualifier = segment.find("X=");
  if (qualifier == std::string::npos) {
    if (step < 0) return std::nullopt;
    if (!segment.empty()) segment += ",";
    return SiblingSegment{segmentStart, segment + "X=1"};
  }

  // Read the number as strtol does (base 10, saturating at the 32-bit limits).
  std::string head = segment.substr(0, qualifier + 2);
  const char* numberText = segment.c_str() + qualifier + 2;
  char* end = nullptr;
  long long n = std::strtoll(numberText, &end, 10);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  std::string rest = end;

  // At the ends of the 32-bit range the index stays where it is rather than wrapping around.
  long long moved = n + step;
  if (step < 0 && moved < 0) return std::nullopt;
  if (moved > INT_MAX) moved = INT_MAX;

  return SiblingSegment{segmentStart, head + std::to_string(moved) + rest};
}

}  // namespace jk
