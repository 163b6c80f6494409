// Runs a few fibers of a model one step at a time, on one thread, and explores every order of their
// steps: each run follows a path of choices (which fiber takes the next step, and what a fiber asks
// to be chosen for it), and runs are replayed from a fresh model until every path is taken. A step
// is whatever a fiber does between two calls to Act, Choose or Sleep, so a model makes each atomic
// action of the code under test one step and lets any other fiber go between two of them.
//
// Paths that meet are explored once: the state at each choice is the model's shared state together
// with each fiber's history of what it saw (the results of its actions, the answers to its
// choices, its wakes), which fixes where a fiber's deterministic code stands; a state met before
// has had everything after it explored. Histories only grow, so no path meets itself and every run
// ends: when no fiber can go on (each done, or asleep with nobody left to wake it), or at a fault.
//
// A fiber asleep at the end of a run sleeps for ever: the model's AtEnd is told which ones, and says
// whether that, or anything else it sees then, is a fault. The model checks its own invariants
// between steps and reports with Fail. The first fault ends the exploration, with the steps of the
// run that led to it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include <ucontext.h>

namespace jksd7test {

class StepExplorer {
 public:
  class Model {
   public:
    virtual ~Model() = default;
    virtual int Fibers() const = 0;
    virtual void Reset() = 0;         // a fresh start, before every run
    virtual void Run(int fiber) = 0;  // what the fiber does, on a stack of its own
    // Everything the fibers share, as one number (a hash) for the state at a choice.
    virtual std::uint64_t SharedState() const = 0;
    // At the end of a run with `asleep` still asleep: a fault, or empty.
    virtual std::string AtEnd(const std::vector<int>& asleep) = 0;
    // How a trace calls the subject of an action.
    virtual std::string Name(const void* subject) const = 0;
  };

  struct Limits {
    int spuriousWakes = 0;           // times each sleeping fiber may wake unasked, a run
    std::size_t states = 4'000'000;  // the exploration stops, incomplete, past so many states
    int steps = 400;                 // a run past so many steps is a fault (a livelock)
  };

  struct Result {
    std::int64_t runs = 0;
    std::int64_t states = 0;
    bool complete = false;  // every path taken (no fault, no limit reached)
    std::string fault;      // what went wrong, and the steps that led there
  };

  static Result Explore(Model& model, const Limits& limits);

  // From inside a fiber. Act waits for the fiber's turn, then does `action` (which returns what the
  // fiber saw) as one step, recorded in its history and the trace as `what` on `subject`.
  template <class Action>
  static std::uint32_t Act(const char* what, const void* subject, Action&& action) {
    StepExplorer& e = *active_;
    e.Turn(false);
    const std::uint32_t seen = action();
    e.Record(what, subject, seen);
    return seen;
  }
  static bool Choose(const char* what);  // waits for the turn, answered by the path: both are tried
  static void Sleep(const void* on);     // within an action: asleep until Wake(on), or unasked
  static void Wake(const void* on);      // within an action: every fiber asleep on `on` may go on
  // Within a fiber, at a point where what it will do next depends only on `where` and on what the
  // model shares (as at the start of each of its operations): its history so far no longer counts,
  // so paths that differ only in what the fiber saw before meet here.
  static void Forget(std::uint64_t where);
  static void Fail(const std::string& what);
  static int Current();

 private:
  enum class Status { kReady, kAsleep, kDone };
  struct Fiber {
    ucontext_t context{};
    std::vector<char> stack;
    void* fakeStack = nullptr;  // AddressSanitizer's, while switched away
    Status status = Status::kReady;
    bool choosing = false;
    bool answer = false;
    const void* sleepsOn = nullptr;
    int spuriousLeft = 0;
    std::uint64_t history = 0;
  };
  struct Alternative {
    int fiber;
    bool answer;
  };
  struct Frame {
    std::size_t count;
    std::size_t next;
  };
  struct TraceStep {
    int fiber;
    const char* what;
    const void* subject;
    std::uint32_t seen;
  };

  StepExplorer(Model& model, const Limits& limits);
  void Turn(bool choosing);
  void Schedule();
  int Decide();
  void Finish();
  void Record(const char* what, const void* subject, std::uint32_t seen);
  std::uint64_t StateHash() const;
  void Switch(int from, int to, bool leaving);
  void SetFault(const std::string& what);
  static void Start();

  static StepExplorer* active_;

  Model& model_;
  Limits limits_;
  std::vector<Fiber> fibers_;
  ucontext_t main_{};
  void* mainFakeStack_ = nullptr;
  const void* mainStackBottom_ = nullptr;
  std::size_t mainStackSize_ = 0;
  int current_ = -1;  // -1: the explorer itself
  bool stopped_ = false;
  bool full_ = false;
  std::size_t depth_ = 0;
  std::vector<Frame> frames_;
  std::vector<Alternative> alternatives_;
  std::unordered_set<std::uint64_t> visited_;
  std::vector<TraceStep> trace_;
  std::string fault_;
};

}  // namespace jksd7test
