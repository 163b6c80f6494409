#include "model/ref_path_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jk {
namespace {

// The whole path after a move up or to a sibling, as the moves resolve it: the kept part of the old
// path, then what the move puts there.
std::optional<std::string> Up(const std::string& path) {
  const std::optional<std::size_t> length = UpLength(path);
  if (!length) return std::nullopt;
  return path.substr(0, *length);
}

std::optional<std::string> Sibling(const std::string& path, int step) {
  const std::optional<SiblingSegment> moved = MoveSegment(path, step);
  if (!moved) return std::nullopt;
  return path.substr(0, moved->start) + moved->text;
}

TEST(RefPathText, RemoveSpaces) {
  EXPECT_EQ(RemoveSpaces("a/b"), "a/b");
  EXPECT_EQ(RemoveSpaces("a / b ,X=2"), "a/b,X=2");
  EXPECT_EQ(RemoveSpaces("/a"), "/a");
  EXPECT_EQ(RemoveSpaces(""), "");
  EXPECT_EQ(RemoveSpaces(" a\t/ b\n"), "a\t/b\n");  // only spaces go
}

TEST(RefPathText, Up) {
  const struct {
    const char* before;
    std::optional<std::string> up;
  } kCases[] = {
      {"", std::nullopt}, {"a", std::nullopt},      {"/a", std::nullopt},
      {"a/b", "a"},       {"a/b,X=2/c", "a/b,X=2"}, {"a/b/", "a/b"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Up(c.before), c.up) << c.before;
}

TEST(RefPathText, Down) {
  const struct {
    const char* before;
    const char* addition;
    const char* path;
  } kCases[] = {
      {"", "b", "b"},        {"", "//b", "b"},    {"a", "b", "a/b"},
      {"a", "b/c", "a/b/c"}, {"a", "/b", "a//b"}, {"a", "", "a/"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PathDown(c.before, c.addition), c.path) << c.before << " + " << c.addition;
}

// A move down from a path that neither is empty nor begins with "/" appends in place exactly what
// PathDown, with the spaces removed, would make of it.
TEST(RefPathText, DownAppendsWhatPathDownMakes) {
  const char* const kPaths[] = {"a", "a/b", "a/", "a//b", "X=0/X=1", "a,X=2/b"};
  const char* const kAdditions[] = {"b", "", "/", "//b", " b / c ", "b/", " ", "\tb"};
  for (const char* path : kPaths) {
    ASSERT_TRUE(DownAppends(path)) << path;
    for (const char* addition : kAdditions) {
      std::string appended = path;
      AppendDown(appended, addition);
      EXPECT_EQ(appended, RemoveSpaces(PathDown(path, addition))) << path << " + " << addition;
    }
  }
  for (const char* path : {"", "/", "/a", "//a/b"}) EXPECT_FALSE(DownAppends(path)) << path;
}

TEST(RefPathText, UpLengthAndMovedSegmentArePartsOfTheirPaths) {
  const struct {
    const char* path;
    std::size_t length;
  } kUps[] = {{"a/b", 1}, {"a/b,X=2/c", 7}, {"a/b/", 3}, {"//a", 1}};
  for (const auto& c : kUps) {
    ASSERT_TRUE(UpLength(c.path)) << c.path;
    EXPECT_EQ(*UpLength(c.path), c.length) << c.path;
  }
  for (const char* path : {"a", "/a", ""}) EXPECT_FALSE(UpLength(path)) << path;
  const struct {
    const char* path;
    std::size_t start;
  } kSegments[] = {{"a", 0}, {"a/b", 2}, {"a/", 2}, {"a/b,X=1", 2}, {"/X=4", 1}};
  for (const auto& c : kSegments) {
    const std::optional<SiblingSegment> moved = MoveSegment(c.path, +1);
    ASSERT_TRUE(moved) << c.path;
    EXPECT_EQ(moved->start, c.start) << c.path;
    EXPECT_TRUE(moved->start == 0 || c.path[moved->start - 1] == '/') << c.path;
  }
}

TEST(RefPathText, Next) {
  const struct {
    const char* before;
    const char* path;
  } kCases[] = {
      {"a", "a,X=1"},          {"a/b", "a/b,X=1"},         {"a/", "a/X=1"},
      {"a/b,X=1", "a/b,X=2"},  {"a/X=4", "a/X=5"},         {"a/b,X=2zz", "a/b,X=3zz"},
      {"a/b,X=07", "a/b,X=8"}, {"a/b,X=-1", "a/b,X=0"},    {"a/b,X=", "a/b,X=1"},
      {"a/b,X=z", "a/b,X=1z"}, {"a/b,x=3", "a/b,x=3,X=1"}, {"a,X=2/b", "a,X=2/b,X=1"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Sibling(c.before, +1), std::optional<std::string>(c.path)) << c.before;
}

TEST(RefPathText, Previous) {
  const struct {
    const char* before;
    std::optional<std::string> path;
  } kCases[] = {
      {"a", std::nullopt},      {"a/b,X=2", "a/b,X=1"},     {"a/b,X=1", "a/b,X=0"}, {"a/b,X=0", std::nullopt},
      {"a/b,X=", std::nullopt}, {"X=3/b,X=1", "X=3/b,X=0"},  // earlier segments are never touched
  };
  for (const auto& c : kCases) EXPECT_EQ(Sibling(c.before, -1), c.path) << c.before;
}

TEST(RefPathText, SiblingMovesStayInsideThe32BitRange) {
  EXPECT_EQ(Sibling("a,X=2147483647", +1), std::optional<std::string>("a,X=2147483647"));
  EXPECT_EQ(Sibling("a,X=99999999999", +1), std::optional<std::string>("a,X=2147483647"));
  EXPECT_EQ(Sibling("a,X=-2147483648", -1), std::nullopt);
  EXPECT_EQ(Sibling("a,X=-99999999999", +1), std::optional<std::string>("a,X=-2147483647"));
}

}  // namespace
}  // namespace jk
