// How the moves resolve: only what they change of the path, from a node the unchanged part names,
// while the library's reshape epoch stands; the whole path from the root after any reshape and when
// the library does not answer the epoch. Either way a move lands where resolving its whole path
// from the root lands, with the same path text and the same errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

// The tree, made through the control, with its ids:
//
//   root: list   children c0 (1), c1 (2)
//   c0           children g0 (3), g1 (4)
//   g0           children h0 (5), h1 (6), h2 (8)
//   h0           child k0 (9)
//   h1           child k1 (7)
//
// "1/3/X=1" is h1; its siblings are "1/3/X=0" (h0) and "1/3/X=2" (h2).
struct Level {
  const char* path;
  std::int32_t id;
  int children;
};
constexpr Level kTree[] = {
    {"X=0", 1, 2},     {"X=1", 2, 0},     {"1/X=0", 3, 3},     {"1/X=1", 4, 0},     {"1/3/X=0", 5, 1},
    {"1/3/X=1", 6, 1}, {"1/3/X=2", 8, 0}, {"1/3/5/X=0", 9, 0}, {"1/3/6/X=0", 7, 0},
};
constexpr const char kStart[] = "1/3/X=1";

// The path texts the moves resolve, by the rules of the moves, made here apart from the control's
// own text functions.
namespace texts {

constexpr std::size_t npos = std::string::npos;

std::string WithoutSpaces(std::string path) {
  path.erase(std::remove(path.begin(), path.end(), ' '), path.end());
  return path;
}

// Down: the path, "/" and the addition, without the leading slashes of the whole, without spaces.
std::string Down(const std::string& path, const std::string& addition) {
  std::string s = path + "/" + addition;
  s.erase(0, s.find_first_not_of('/'));
  return WithoutSpaces(s);
}

// Up: what stands before the last "/"; the top (empty) when there is none, or only a first one.
std::string Up(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// A sibling: the decimal number after the first "X=" of the last segment moved by step; a segment
// without one counts as index 0 and gets "X=1" (after a "," unless the segment is empty); nothing
// below index 0. At the top the moves stay there.
std::optional<std::string> Sibling(const std::string& path, int step) {
  if (path.empty()) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == npos ? 0 : slash + 1;
  const std::string head = path.substr(0, start);
  const std::string segment = path.substr(start);
  const std::size_t x = segment.find("X=");
  if (x == npos) {
    if (step < 0) return std::nullopt;
    return head + segment + (segment.empty() ? "" : ",") + "X=1";
  }
  char* end = nullptr;
  const long n = std::strtol(segment.c_str() + x + 2, &end, 10) + step;
  if (n < 0) return std::nullopt;
  return head + segment.substr(0, x + 2) + std::to_string(n) + end;
}

}  // namespace texts

// One move of the reference, and the text it resolves.
struct Move {
  const char* name;
  std::function<BOOL(TestControl&)> make;
  std::function<std::optional<std::string>(const std::string&)> text;
};

Move Down(const char* addition) {
  return {addition, [addition](TestControl& c) { return c.ref.RefMoveDown(addition); },
          [addition](const std::string& p) { return texts::Down(p, addition); }};
}

const Move kUp{"up", [](TestControl& c) { return c.ref.RefMoveUp(); },
               [](const std::string& p) { return texts::Up(p); }};
const Move kNext{"next", [](TestControl& c) { return c.ref.RefMoveNext(); },
                 [](const std::string& p) { return texts::Sibling(p, +1); }};
const Move kPrevious{"previous", [](TestControl& c) { return c.ref.RefMovePrevious(); },
                     [](const std::string& p) { return texts::Sibling(p, -1); }};

// The first resolution of a move, if it makes one.
const JkRecordedCall* FirstResolution(const std::vector<JkRecordedCall>& calls) {
  for (const JkRecordedCall& c : calls)
    if (c.opcode == OP_PATH_RESOLVE) return &c;
  return nullptr;
}

class ReferenceMoves : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    Build();
    jkrec_reset();
  }
  void TearDown() override {
    control.Destroy();
    other.Destroy();
    RecordingTest::TearDown();
  }

 public:  // for the tables of positions and reshapes below
  void Build() {
    ASSERT_TRUE(control->CreateList());
    ASSERT_TRUE(control->AddChild(-1));
    ASSERT_TRUE(control->AddChild(-1));
    for (const Level& level : kTree) {
      ASSERT_TRUE(control->ref.SetRefPath(level.path)) << level.path;
      control->ref.SetId(level.id);
      for (int i = 0; i < level.children; ++i) ASSERT_TRUE(control->ref.AddChild(-1));
    }
    // The other control shares c0.
    ASSERT_TRUE(control->ref.SetRefPath("1"));
    other->SetJkvar(control->ref.GetJkvar());
    ASSERT_EQ(other->RootNode(), control->ref.RefNode());
    ASSERT_TRUE(control->ref.SetRefPath(""));
  }

  // Both controls and the tree anew.
  void Rebuild() {
    control.Renew();
    other.Renew();
    ASSERT_EQ(LiveNodes(), 0);
    Build();
    jkrec_reset();
  }

  // Moves the reference to kStart by moves down, which learn the nodes on the way.
  void WalkToStart() {
    ASSERT_TRUE(control->ref.SetRefPath(""));
    for (const char* step : {"1", "3", "X=1"}) ASSERT_TRUE(control->ref.RefMoveDown(step));
    ASSERT_EQ(control->ref.RefPath(), kStart);
  }

  // The node a path names from the root, straight from the library.
  NodeHandle Named(const char* path) const { return core::ResolvePath(control->RootNode(), path).Get(); }

  // The move lands where its whole path, resolved from the root, lands: the same node and text, or
  // the same error with the reference where it was.
  void ExpectMoveAsFromTheRoot(const Move& move) {
    const std::string before = control->ref.RefPath();
    const NodeHandle at = control->ref.RefNode();
    const std::optional<std::string> text = move.text(before);
    ASSERT_TRUE(text) << "a move the library is not asked about";
    const NodeRef expected = core::ResolvePath(control->RootNode(), text->c_str());
    char expectedError[TestControl::kErrorTextSize] = {};
    const std::int32_t expectedCode = expected ? 0 : core::LastError(expectedError, sizeof expectedError);
    if (expected) {
      ASSERT_TRUE(move.make(*control)) << control->ErrorText();
      EXPECT_EQ(control->ref.RefNode(), expected.Get());
      EXPECT_EQ(control->ref.RefPath(), *text);
    } else {
      control->SetLocalError("", 0);
      ASSERT_FALSE(move.make(*control));
      EXPECT_EQ(control->ErrorCode(), expectedCode);
      EXPECT_STREQ(control->ErrorText(), expectedError);
      EXPECT_EQ(control->ref.RefNode(), at);
      EXPECT_EQ(control->ref.RefPath(), before);
    }
  }

  ControlOwner control;
  ControlOwner other;
};

TEST_F(ReferenceMoves, LandWhereTheWholePathLandsWhateverTheStart) {
  const Move moves[] = {kUp,         kNext,           kPrevious,    Down("X=0"),    Down(" X = 0 "),
                        Down("9"),   Down("7"),       Down("/X=0"), Down(""),       Down("X=1"),
                        Down("x=0"), Down("X=0/X=0"), Down("//"),   Down("X=0,9/"), Down("\tX=0")};
  const struct {
    const char* name;
    std::function<void(ReferenceMoves&)> position;
  } starts[] = {
      {"walked down", [](ReferenceMoves& f) { f.WalkToStart(); }},
      {"set", [](ReferenceMoves& f) { ASSERT_TRUE(f.control->ref.SetRefPath(kStart)); }},
      {"set with a leading slash",
       [](ReferenceMoves& f) { ASSERT_TRUE(f.control->ref.SetRefPath("/1/3/X=1")); }},
      {"walked, then set beside",
       [](ReferenceMoves& f) {
         f.WalkToStart();
         ASSERT_TRUE(f.control->ref.SetRefPath("1/3/X=0"));
         ASSERT_TRUE(f.control->ref.RefMoveNext());
       }},
  };
  for (const auto& start : starts) {
    for (const Move& move : moves) {
      SCOPED_TRACE(::testing::Message() << start.name << ", then " << move.name);
      ASSERT_NO_FATAL_FAILURE(start.position(*this));
      ASSERT_NO_FATAL_FAILURE(ExpectMoveAsFromTheRoot(move));
      // And once more from where the first move left the reference.
      if (move.text(control->ref.RefPath())) {
        ASSERT_NO_FATAL_FAILURE(ExpectMoveAsFromTheRoot(move));
      }
    }
  }
}

TEST_F(ReferenceMoves, LandWhereTheWholePathLandsAfterEveryReshape) {
  using F = ReferenceMoves;
  const struct {
    const char* name;
    std::function<void(F&)> reshape;
  } reshapes[] = {
      {"nothing", [](F&) {}},
      {"an ancestor's id", [](F& f) { EXPECT_TRUE(core::SetId(f.Named("1"), 2)); }},
      {"the id of the node above", [](F& f) { EXPECT_TRUE(core::SetId(f.Named("1/3"), 4)); }},
      {"the reference's own id", [](F& f) { EXPECT_TRUE(core::SetId(f.Named(kStart), 5)); }},
      {"an id by assignment",
       [](F& f) {
         const std::int32_t value = 0;
         EXPECT_TRUE(core::Assign(f.Named("1/3"), 4, {NT_INT, 4, 1}, &value));
       }},
      {"a node with the ancestor's id inserted before it",
       [](F& f) {
         NodeRef first = core::Create(3, {NT_EMPTY, 0, 0}, nullptr);
         EXPECT_TRUE(core::InsertChild(f.Named("1"), core::AtIndex(0), first.Get()));
       }},
      {"a sibling removed before the reference",
       [](F& f) { EXPECT_TRUE(core::RemoveMember(f.Named("1/3"), core::AtIndex(0))); }},
      {"the ancestor removed",
       [](F& f) { EXPECT_TRUE(core::RemoveMember(f.control->RootNode(), core::AtIndex(0))); }},
      {"an item appended before the children",
       [](F& f) {
         NodeRef item = core::Create(1, {NT_EMPTY, 0, 0}, nullptr);
         EXPECT_TRUE(core::InsertItem(f.control->RootNode(), {POS_APPEND, 0}, item.Get()));
       }},
      {"an item with the id appended to a former leaf",
       [](F& f) {
         const NodeHandle c0 = f.Named("1");
         EXPECT_TRUE(core::Assign(c0, 1, {NT_LIST, 0, 0}, nullptr));
         NodeRef item = core::Create(3, {NT_EMPTY, 0, 0}, nullptr);
         EXPECT_TRUE(core::InsertItem(c0, {POS_APPEND, 0}, item.Get()));
       }},
      {"the other control removes a child of the shared node",
       [](F& f) { EXPECT_TRUE(f.other->RemoveMember(0)); }},
      {"the other control changes an id below the shared node",
       [](F& f) {
         ASSERT_TRUE(f.other->ref.SetRefPath("3"));
         f.other->ref.SetId(4);
       }},
  };
  for (const Move& move : {kUp, kNext, kPrevious, Down("X=0")}) {
    for (const auto& r : reshapes) {
      SCOPED_TRACE(::testing::Message() << r.name << ", then " << move.name);
      ASSERT_NO_FATAL_FAILURE(Rebuild());
      ASSERT_NO_FATAL_FAILURE(WalkToStart());
      ASSERT_NO_FATAL_FAILURE(r.reshape(*this));
      ASSERT_NO_FATAL_FAILURE(ExpectMoveAsFromTheRoot(move));
    }
  }
}

TEST_F(ReferenceMoves, ResolveOnlyWhatTheyChange) {
  WalkToStart();
  const NodeHandle h1 = control->ref.RefNode();
  const NodeHandle g0 = Named("1/3");
  const struct Step {
    const Move move;
    std::vector<std::uint32_t> opcodes;
    NodeHandle from;      // of the resolution, or the node given a reference (ADDREF)
    const char* path;     // the text resolved
    const char* refPath;  // after the move
  } steps[] = {
      {Down("X=0"), {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, h1, "/X=0", "1/3/X=1/X=0"},
      {kUp, {OP_NODE_ADDREF, OP_PATH_EPOCH, OP_NODE_RELEASE}, h1, nullptr, "1/3/X=1"},
      {kNext, {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, g0, "/X=2", "1/3/X=2"},
      {kPrevious, {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, g0, "/X=1", "1/3/X=1"},
      {Down("X=0 / "), {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, h1, "/X=0/", "1/3/X=1/X=0/"},
      {kUp, {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, h1, "/X=0", "1/3/X=1/X=0"},
      {kUp, {OP_NODE_ADDREF, OP_PATH_EPOCH, OP_NODE_RELEASE}, h1, nullptr, "1/3/X=1"},
      {kUp, {OP_NODE_ADDREF, OP_PATH_EPOCH, OP_NODE_RELEASE}, g0, nullptr, "1/3"},
      {kUp, {OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}, control->RootNode(), "1", "1"},
      {kUp, {OP_NODE_RELEASE}, 0, nullptr, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.move.name << " to " << s.refPath);
    jkrec_reset();
    ASSERT_TRUE(s.move.make(*control)) << control->ErrorText();
    EXPECT_EQ(control->ref.RefPath(), s.refPath);
    EXPECT_EQ(RecordedOpcodes(), s.opcodes);
    // The first call resolves the part from the known node, or gives a reference to that node.
    const std::vector<JkRecordedCall> calls = RecordedCalls();
    if (calls.empty() || s.from == 0) continue;
    if (s.path) {
      EXPECT_EQ(Before<PathRecord>(calls[0]).handle, s.from);
      EXPECT_STREQ(calls[0].path, s.path);
    } else {
      EXPECT_EQ(calls[0].argument, s.from);
    }
  }
  EXPECT_EQ(control->ref.RefNode(), control->RootNode());
}

TEST_F(ReferenceMoves, AfterAReshapeResolveTheWholePathOnceAndThenTheirPartAgain) {
  WalkToStart();
  const NodeHandle h1 = control->ref.RefNode();
  EXPECT_TRUE(core::SetId(Named("1/3/X=2"), 10));
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveDown("X=0"));
  // The part from the reference, found unconfirmed and given back; then the whole path.
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE,
                                                           OP_PATH_RESOLVE, OP_NODE_RELEASE}));
  EXPECT_EQ(Before<PathRecord>(calls[0]).handle, h1);
  EXPECT_EQ(Before<PathRecord>(calls[3]).handle, control->RootNode());
  EXPECT_STREQ(calls[3].path, "1/3/X=1/X=0");
  EXPECT_EQ(calls[4].argument, h1);

  // Learnt afresh: the next move down starts from the reference again.
  const NodeHandle k1 = control->ref.RefNode();
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveDown(""));
  calls = RecordedCalls();
  ASSERT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}));
  EXPECT_EQ(Before<PathRecord>(calls[0]).handle, k1);
  EXPECT_STREQ(calls[0].path, "/");
  EXPECT_EQ(control->ref.RefNode(), k1);
}

TEST_F(ReferenceMoves, ANodeFoundBeforeAReshapeIsNotLearnt) {
  WalkToStart();
  ASSERT_TRUE(control->ref.RefMoveUp());  // to "1/3", which the way down learnt
  const NodeHandle g0 = control->ref.RefNode();
  EXPECT_TRUE(core::SetId(Named("1/3/X=2"), 10));
  // Up to "1", which nothing known is a prefix of: resolved whole from the root, right whatever
  // changed, so not resolved again; but found before the epoch that confirms, so not learnt.
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveUp());
  ASSERT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_PATH_RESOLVE, OP_PATH_EPOCH, OP_NODE_RELEASE}));
  EXPECT_EQ(control->ref.RefNode(), Named("1"));
  EXPECT_EQ(RecordedCalls()[2].argument, g0);
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveDown("3"));
  std::vector<JkRecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Before<PathRecord>(calls[0]).handle, control->RootNode());
  EXPECT_STREQ(calls[0].path, "1/3");
  // That one was found after the epoch it was confirmed at: the next move starts from it.
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveDown("X=1"));
  calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Before<PathRecord>(calls[0]).handle, g0);
  EXPECT_STREQ(calls[0].path, "/X=1");
}

TEST_F(ReferenceMoves, ALibraryWithoutTheEpochIsAskedOnceAndPathsGoFromTheRoot) {
  control->SetLocalError("before", 5);
  for (const char* step : {"1", "3", "X=1", "X=0"}) {
    SCOPED_TRACE(step);
    const std::string expected = texts::Down(control->ref.RefPath(), step);
    const std::string what = step;
    jkrec_reset();
    if (what == "3") jkrec_fail(OP_PATH_EPOCH, 1, JK_EINVAL, "jksd7: unknown operation");
    ASSERT_TRUE(control->ref.RefMoveDown(step));
    // The first move, from the top, needs no epoch; the second asks, and is refused; the others do
    // not ask again. Each gives the old reference back, but the first, which held none.
    std::vector<std::uint32_t> wanted{OP_PATH_RESOLVE, OP_NODE_RELEASE};
    if (what == "1") wanted.pop_back();
    if (what == "3") wanted.insert(wanted.begin(), OP_PATH_EPOCH);
    EXPECT_EQ(RecordedOpcodes(), wanted);
    const std::vector<JkRecordedCall> calls = RecordedCalls();
    const JkRecordedCall* resolve = FirstResolution(calls);
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(Before<PathRecord>(*resolve).handle, control->RootNode());
    EXPECT_STREQ(resolve->path, expected.c_str());
    EXPECT_EQ(control->ref.RefNode(), Named(expected.c_str()));
  }
  // The refusal reached no error slot.
  EXPECT_EQ(control->ErrorCode(), 5);
  EXPECT_STREQ(control->ErrorText(), "before");
  jkrec_reset();
  ASSERT_TRUE(control->ref.RefMoveUp());
  ASSERT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_PATH_RESOLVE, OP_NODE_RELEASE}));
  EXPECT_STREQ(RecordedCalls()[0].path, kStart);
}

TEST_F(ReferenceMoves, DeepPathsThatNameNothingFailAsTheWholePathWould) {
  // A chain of 100 levels (400 characters of path), cut near its top: the path names nothing now,
  // and what the move adds decides the error.
  ASSERT_TRUE(control->CreateList());
  for (int level = 0; level < 100; ++level) {
    ASSERT_TRUE(control->ref.AddChild(-1));
    ASSERT_TRUE(control->ref.RefMoveDown("X=0"));
  }
  EXPECT_TRUE(core::RemoveMember(Named("X=0/X=0"), core::AtIndex(0)));
  for (const Move& move : {Down("X=0"), Down("x=0"), kUp, Down("X=0,"), kNext, Down("")}) {
    SCOPED_TRACE(move.name);
    ASSERT_NO_FATAL_FAILURE(ExpectMoveAsFromTheRoot(move));
  }
  EXPECT_EQ(control->ref.RefPath().size(), 399u);
}

TEST_F(ReferenceMoves, ChainsOfTwentyThousandLevelsGoDownAndUpAPartAtATime) {
  constexpr int kLevels = 20000;
  other.Destroy();
  ASSERT_TRUE(control->CreateList());
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_TRUE(control->ref.AddChild(-1));
    const NodeHandle above = control->ref.RefNode();
    jkrec_reset();
    ASSERT_TRUE(control->ref.RefMoveDown("X=0"));
    const std::vector<JkRecordedCall> calls = RecordedCalls();
    const JkRecordedCall* resolve = FirstResolution(calls);
    ASSERT_NE(resolve, nullptr);
    ASSERT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const JkRecordedCall& c) { return c.opcode == OP_PATH_RESOLVE; }),
              1);
    // The first two levels come from the root: the first keeps nothing of the path, the second
    // finds nothing known yet.
    ASSERT_EQ(Before<PathRecord>(*resolve).handle, level < 2 ? control->RootNode() : above)
        << "level " << level;
    ASSERT_STREQ(resolve->path, level == 0 ? "X=0" : level == 1 ? "X=0/X=0" : "/X=0") << "level " << level;
  }
  EXPECT_EQ(control->ref.RefPath().size(), 4u * kLevels - 1);
  control->ref.SetId(42);  // a reshape: what the trail knew is forgotten

  // Half way up, then half way again: each stretch of the path is resolved a few times, not once
  // for every level (whole-path resolutions would be as many as the levels, and as long as 255
  // characters, the length the recording keeps, nearly all of them).
  std::int64_t longResolutions = 0;
  for (int level = kLevels - 1; level > 0; --level) {
    jkrec_reset();
    ASSERT_TRUE(control->ref.RefMoveUp());
    for (const JkRecordedCall& c : RecordedCalls()) {
      if (c.opcode == OP_PATH_RESOLVE && std::strlen(c.path) == sizeof c.path - 1) ++longResolutions;
    }
  }
  EXPECT_LT(longResolutions, kLevels / 10);
  EXPECT_EQ(control->ref.RefPath(), "X=0");
  EXPECT_EQ(control->ref.RefNode(), Named("X=0"));
  ASSERT_TRUE(control->ref.RefMoveUp());
  EXPECT_EQ(control->ref.RefNode(), control->RootNode());

  // Down again to the bottom, which still carries its id, and up without a reshape: a reference
  // to each node on the way, and no resolution at all.
  for (int level = 0; level < kLevels; ++level) ASSERT_TRUE(control->ref.RefMoveDown("X=0"));
  EXPECT_EQ(control->ref.GetId(), 42);
  jkrec_reset();
  for (int level = kLevels - 1; level > 0; --level) {
    ASSERT_TRUE(control->ref.RefMoveUp());
    if (level % 1000 == 0) {
      ASSERT_EQ(FirstResolution(RecordedCalls()), nullptr) << "level " << level;
      jkrec_reset();
    }
  }
  EXPECT_EQ(control->ref.RefNode(), Named("X=0"));
  control->SetInt(0);  // the chain goes
  EXPECT_EQ(LiveNodes(), 1);
}

}  // namespace
}  // namespace jk::test
