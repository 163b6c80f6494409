// The text operations of the reference cursor's moves. They only compute the path to resolve next;
// what a segment names is the core library's business. "/" separates segments and "X=<n>" in a
// segment is the index qualifier; everything else is passed on untouched.
#pragma once

#include <optional>
#include <string>

namespace jk {

// The path with every space character (0x20) deleted; other white space stays.
std::string RemoveSpaces(const std::string& path);

// The path one level up, or nullopt when the move reaches the top (no "/", or only a leading one).
std::optional<std::string> PathUp(const std::string& refPath);

// refPath + "/" + addition, without leading slashes.
std::string PathDown(const std::string& refPath, const std::string& addition);

// The path with the index qualifier of its last segment moved by +1 or -1; nullopt when the move
// cannot be made (previous from index 0 or from a segment without qualifier). refPath is not empty.
std::optional<std::string> PathSibling(const std::string& refPath, int step);

}  // namespace jk
