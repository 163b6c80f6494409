// The text operations of the reference cursor's moves. They only compute the path to resolve next;
// what a segment names is the core library's business. "/" separates segments and "X=<n>" in a
// segment is the index qualifier; everything else is passed on untouched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace jk {

// The path with every space character (0x20) deleted; other white space stays.
std::string RemoveSpaces(const std::string& path);

// The length of the path one level up (the place of the last "/"), or nullopt when the move reaches
// the top (no "/", or only a leading one).
std::optional<std::size_t> UpLength(const std::string& refPath);

// refPath + "/" + addition, without leading slashes.
std::string PathDown(const std::string& refPath, const std::string& addition);
// Whether PathDown(refPath, addition) with its spaces removed is refPath itself followed by what
// AppendDown appends, for every addition: refPath is not empty and does not begin with "/". refPath
// holds no space (it is always a path with its spaces removed).
bool DownAppends(const std::string& refPath);
// Appends "/" and the addition without its spaces.
void AppendDown(std::string& path, const std::string& addition);

// The last segment of a path moved to a sibling: where it begins and its new text.
struct SiblingSegment {
  std::size_t start;
  std::string text;
};
// The last segment of refPath with its index qualifier moved by +1 or -1; nullopt when the move
// cannot be made (previous from index 0 or from a segment without qualifier). refPath is not empty.
std::optional<SiblingSegment> MoveSegment(const std::string& refPath, int step);

}  // namespace jk
