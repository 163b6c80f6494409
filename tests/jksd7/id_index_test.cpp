// The id index on its own: after every change it answers exactly what a scan of the members' ids in
// member order answers, for every id and every k, equal ids included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jksd7/id_index.h"
#include "tests/jksd7/xorshift.h"

namespace {

using jksd7::IdIndex;

// The ids of the members in member order: what the index must agree with.
using Model = std::vector<std::int32_t>;

void ExpectAgrees(const IdIndex& index, const Model& model, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(index.Members(), model.size());
  std::vector<std::int32_t> ids(model);
  ids.push_back(-12345);  // an id nobody has
  for (std::int32_t id : ids) {
    std::uint32_t k = 0;
    for (std::uint32_t p = 0; p < model.size(); ++p) {
      if (model[p] != id) continue;
      std::uint32_t found = 0xFFFFFFFFu;
      ASSERT_TRUE(index.Find(id, k, &found)) << "id " << id << " k " << k;
      EXPECT_EQ(found, p) << "id " << id << " k " << k;
      ++k;
    }
    std::uint32_t none;
    EXPECT_FALSE(index.Find(id, k, &none)) << "id " << id << " has only " << k;
    EXPECT_EQ(index.CountOf(id), k) << "id " << id;
  }
}

struct Op {
  enum Kind { kInsert, kErase, kChange } kind;
  std::uint32_t position;
  std::int32_t id;  // the id inserted or changed to
};

void Apply(IdIndex& index, Model& model, const Op& op) {
  switch (op.kind) {
    case Op::kInsert:
      index.Insert(op.id, op.position);
      model.insert(model.begin() + op.position, op.id);
      break;
    case Op::kErase:
      index.Erase(model[op.position], op.position);
      model.erase(model.begin() + op.position);
      break;
    case Op::kChange:
      index.ChangeId(model[op.position], op.id, op.position);
      model[op.position] = op.id;
      break;
  }
}

struct Scenario {
  const char* name;
  Model start;
  std::vector<Op> ops;
};

const Scenario kScenarios[] = {
    {"appends", {}, {{Op::kInsert, 0, 1}, {Op::kInsert, 1, 2}, {Op::kInsert, 2, 1}, {Op::kInsert, 3, 3}}},
    {"inserts at the front move everyone", {1, 2, 3, 4}, {{Op::kInsert, 0, 9}, {Op::kInsert, 0, 2}}},
    {"inserts in the middle among equal ids",
     {5, 5, 5, 5},
     {{Op::kInsert, 2, 5}, {Op::kInsert, 1, 6}, {Op::kInsert, 3, 5}}},
    {"an insert before an id's first position", {1, 7, 7}, {{Op::kInsert, 1, 7}, {Op::kInsert, 0, 7}}},
    {"removing the last", {1, 2, 1, 2}, {{Op::kErase, 3, 0}, {Op::kErase, 2, 0}}},
    {"removing the first moves everyone down", {1, 2, 1, 2, 3}, {{Op::kErase, 0, 0}, {Op::kErase, 0, 0}}},
    {"removing the first of equal ids", {4, 4, 4}, {{Op::kErase, 0, 0}, {Op::kErase, 1, 0}}},
    {"removing every member, then using the ids again",
     {1, 2, 3},
     {{Op::kErase, 1, 0}, {Op::kErase, 0, 0}, {Op::kErase, 0, 0}, {Op::kInsert, 0, 2}, {Op::kInsert, 0, 2}}},
    {"an id changes to one that comes before", {1, 2, 3, 1}, {{Op::kChange, 2, 1}, {Op::kChange, 0, 3}}},
    {"an id changes among equal ids and back",
     {8, 8, 8, 8},
     {{Op::kChange, 1, 9}, {Op::kChange, 3, 9}, {Op::kChange, 1, 8}}},
    {"negative and extreme ids",
     {-1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u), 0},
     {{Op::kChange, 3, -1}, {Op::kInsert, 1, 0x7FFFFFFF}}},
};

TEST(IdIndex, AgreesWithAScanAfterEveryChange) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    Model model = s.start;
    IdIndex index;
    index.Build(static_cast<std::uint32_t>(model.size()), [&](std::uint32_t p) { return model[p]; });
    ExpectAgrees(index, model, "built");
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
      Apply(index, model, s.ops[i]);
      ExpectAgrees(index, model, "after change " + std::to_string(i));
    }
  }
}

// Long random runs: few ids (many equal ones), then many ids (the table grows, and ids whose last
// member left are dropped when it does).
TEST(IdIndex, AgreesWithAScanThroughRandomChanges) {
  struct Run {
    const char* name;
    std::uint32_t ids;
    int steps;
  } runs[] = {{"few ids", 4, 3000}, {"many ids", 5000, 6000}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    jksd7test::Xorshift rng{0x2545F4914F6CDD1Dull};
    auto next = [&](std::uint32_t below) { return rng.Below(below); };
    Model model;
    IdIndex index;
    index.Build(0, [](std::uint32_t) { return 0; });
    for (int step = 0; step < run.steps; ++step) {
      const std::uint32_t n = static_cast<std::uint32_t>(model.size());
      const std::int32_t id = static_cast<std::int32_t>(next(run.ids));
      const std::uint32_t choice = next(10);
      if (n == 0 || choice < 5) {
        // Mostly appends, as clients fill nodes; sometimes anywhere.
        Apply(index, model, {Op::kInsert, choice < 3 ? n : next(n + 1), id});
      } else if (choice < 8) {
        Apply(index, model, {Op::kErase, choice == 5 ? n - 1 : next(n), 0});
      } else {
        Apply(index, model, {Op::kChange, next(n), id});
      }
      if (step % 97 == 0 || run.ids < 10) ExpectAgrees(index, model, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
    ExpectAgrees(index, model, "at the end");
  }
}

}  // namespace
