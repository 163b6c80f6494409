/*
 * Searches depth first through the orders in which a model's fibers can take their steps. Explore
 * starts the fibers afresh for each run and enters the first; from then on they pass control among
 * themselves through Schedule, where Decide picks who goes on and Switch jumps there, until a -1
 * from Decide leads back to Explore. The path in frames_ and the states in visited_ outlive a run,
 * while the trace, the depth and the histories start over.
 */
#include "tests/jksd7/step_explorer.h"

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define JK_FIBERS_UNDER_ASAN 1
#endif
#endif

namespace jksd7test {

namespace {

constexpr std::size_t kStackBytes = 256 * 1024;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

}  // namespace

// The static calls and Start find their explorer here, so only one exploration can be under way in
// the process at a time.
StepExplorer* StepExplorer::active_ = nullptr;

StepExplorer::StepExplorer(Model& model, const Limits& limits)
    : model_(model), limits_(limits), fibers_(static_cast<std::size_t>(model.Fibers())) {
  for (Fiber& f : fibers_) f.stack.resize(kStackBytes);
}

StepExplorer::Result StepExplorer::Explore(Model& model, const Limits& limits) {
  StepExplorer e(model, limits);
  active_ = &e;
  Result result;
  for (;;) {
    model.Reset();
    // A fiber cut off in the last run starts over on the same stack: destructors of the locals it
    // had there do not run.
    for (std::size_t i = 0; i < e.fibers_.size(); ++i) {
      Fiber& f = e.fibers_[i];
#ifdef JK_FIBERS_UNDER_ASAN
      // A fiber left in the middle of the last run left its frames' poison behind.
      __asan_unpoison_memory_region(f.stack.data(), f.stack.size());
#endif
      f.status = Status::kReady;
      f.choosing = false;
      f.sleepsOn = nullptr;
      f.spuriousLeft = limits.spuriousWakes;
      f.history = Mix(0, i);
      f.fakeStack = nullptr;
      getcontext(&f.context);
      f.context.uc_stack.ss_sp = f.stack.data();
      f.context.uc_stack.ss_size = f.stack.size();
      f.context.uc_link = &e.main_;
      makecontext(&f.context, &StepExplorer::Start, 0);
    }
    e.stopped_ = false;
    e.depth_ = 0;
    e.trace_.clear();
    e.current_ = -1;
    ++result.runs;
    const int first = e.Decide();
    if (first >= 0) e.Switch(-1, first, false);
    if (!e.fault_.empty() || e.full_) break;
    while (!e.frames_.empty() && e.frames_.back().next + 1 >= e.frames_.back().count) e.frames_.pop_back();
    if (e.frames_.empty()) break;
    // With (count, next) of (2, 0) and (3, 2), the loop above drops the second, as 2 + 1 >= 3, and
    // the first becomes (2, 1): the next run replays up to it and turns off there.
    ++e.frames_.back().next;
  }
  active_ = nullptr;
  result.states = static_cast<std::int64_t>(e.visited_.size());
  result.complete = e.fault_.empty() && !e.full_;
  result.fault = e.fault_;
  return result;
}

void StepExplorer::Start() {
  StepExplorer& e = *active_;
  const int me = e.current_;
#ifdef JK_FIBERS_UNDER_ASAN
  const void* fromBottom = nullptr;
  std::size_t fromSize = 0;
  __sanitizer_finish_switch_fiber(nullptr, &fromBottom, &fromSize);
  if (!e.mainStackBottom_) {  // the first switch of all comes from the explorer's own stack
    e.mainStackBottom_ = fromBottom;
    e.mainStackSize_ = fromSize;
  }
#endif
  // Without this the state after a start that changed nothing shared would hash like the one
  // before it, and Decide would end the run as already explored.
  e.Record("starts", nullptr, 0);  // a step taken, though nothing seen
  e.model_.Run(me);
  e.fibers_[me].status = Status::kDone;
  e.Schedule();
  std::abort();  // a fiber that is done is never chosen again
}

bool StepExplorer::Choose(const char* what) {
  StepExplorer& e = *active_;
  e.Turn(true);
  const bool answer = e.fibers_[e.current_].answer;
  e.Record(what, nullptr, answer);
  return answer;
}

// Only marks the fiber: it runs on to its next Turn, which keeps the mark, and Decide then passes
// it over.
void StepExplorer::Sleep(const void* on) {
  Fiber& f = active_->fibers_[active_->current_];
  f.status = Status::kAsleep;
  f.sleepsOn = on;
}

void StepExplorer::Wake(const void* on) {
  for (Fiber& f : active_->fibers_) {
    if (f.status == Status::kAsleep && f.sleepsOn == on) {
      f.status = Status::kReady;
      f.sleepsOn = nullptr;
    }
  }
}

void StepExplorer::Forget(std::uint64_t where) {
  StepExplorer& e = *active_;
  e.fibers_[e.current_].history = Mix(Mix(0, e.current_), where + 1);
}

// Does not unwind: the fiber goes on to its next Turn, where Decide sees stopped_ and ends the
// run.
void StepExplorer::Fail(const std::string& what) {
  active_->SetFault(what);
}

int StepExplorer::Current() {
  return active_->current_;
}

void StepExplorer::Turn(bool choosing) {
  Fiber& f = fibers_[current_];
  if (f.status != Status::kAsleep) f.status = Status::kReady;
  f.choosing = choosing;
  Schedule();
}

void StepExplorer::Schedule() {
  const int from = current_;
  const int next = Decide();
  if (next != from) Switch(from, next, next < 0);
}

// Which fiber takes the next step: the path's choice while replaying it, else the first of the
// alternatives of a state not met before; -1 ends the run.
int StepExplorer::Decide() {
  if (stopped_) return -1;
  alternatives_.clear();
  for (std::size_t i = 0; i < fibers_.size(); ++i) {
    const Fiber& f = fibers_[i];
    const int fiber = static_cast<int>(i);
    if (f.status == Status::kReady) {
      alternatives_.push_back({fiber, false});
      // If fiber 0 is choosing and fiber 1 is just ready, the list is (0, false), (0, true), (1,
      // false): three ways on from one state.
      if (f.choosing) alternatives_.push_back({fiber, true});
    } else if (f.status == Status::kAsleep && f.spuriousLeft > 0) {
      alternatives_.push_back({fiber, false});
    }
  }
  // Comes before the step limit, so a run that ends after exactly that many steps is no fault.
  if (alternatives_.empty()) {
    Finish();
    return -1;
  }
  if (depth_ >= static_cast<std::size_t>(limits_.steps)) {
    SetFault("a run went on past " + std::to_string(limits_.steps) + " steps");
    return -1;
  }
  std::size_t pick = 0;
  // Replayed states are in visited_ already, so they must skip the check below or each replay
  // would stop at its first choice.
  if (depth_ < frames_.size()) {
    pick = frames_[depth_].next;
    if (frames_[depth_].count != alternatives_.size()) std::abort();  // the model is not deterministic
  } else {
    // A known state gets no frame, so Explore goes back to the last choice before it.
    if (!visited_.insert(StateHash()).second) {
      stopped_ = true;
      return -1;
    }
    if (visited_.size() > limits_.states) {
      full_ = true;
      stopped_ = true;
      return -1;
    }
    frames_.push_back({alternatives_.size(), 0});
  }
  ++depth_;
  const Alternative a = alternatives_[pick];
  Fiber& f = fibers_[static_cast<std::size_t>(a.fiber)];
  if (f.status == Status::kAsleep) {  // woken unasked
    --f.spuriousLeft;
    f.status = Status::kReady;
    f.sleepsOn = nullptr;
    trace_.push_back({a.fiber, "wakes unasked", nullptr, 0});
  }
  f.answer = a.answer;
  return a.fiber;
}

void StepExplorer::Finish() {
  std::vector<int> asleep;
  for (std::size_t i = 0; i < fibers_.size(); ++i) {
    if (fibers_[i].status == Status::kAsleep) asleep.push_back(static_cast<int>(i));
  }
  const std::string fault = model_.AtEnd(asleep);
  if (!fault.empty()) SetFault(fault);
  stopped_ = true;
}

void StepExplorer::Record(const char* what, const void* subject, std::uint32_t seen) {
  Fiber& f = fibers_[current_];
  // Hashes the address of the text, not its letters, so a step must pass the same pointer in every
  // run; the trace keeps that pointer too.
  f.history = Mix(Mix(f.history, reinterpret_cast<std::uintptr_t>(what)), seen);
  trace_.push_back({current_, what, subject, seen});
}

std::uint64_t StepExplorer::StateHash() const {
  std::uint64_t h = model_.SharedState();
  for (const Fiber& f : fibers_) {
    h = Mix(h, f.history);
    // Status fills bits 0 and 1, choosing bit 2, the wakes left the rest: asleep (1), not
    // choosing, 2 left gives 1 + 16 = 17.
    h = Mix(h, static_cast<std::uint64_t>(f.status) | (std::uint64_t{f.choosing} << 2) |
                   (static_cast<std::uint64_t>(f.spuriousLeft) << 3));
    // What a fiber sleeps on must keep its address from run to run, or equal states would not
    // meet.
    h = Mix(h, reinterpret_cast<std::uintptr_t>(f.sleepsOn));
  }
  return h;
}

void StepExplorer::Switch(int from, int to, bool leaving) {
  ucontext_t* fromContext = from < 0 ? &main_ : &fibers_[static_cast<std::size_t>(from)].context;
  ucontext_t* toContext = to < 0 ? &main_ : &fibers_[static_cast<std::size_t>(to)].context;
  // Set before the jump, since the fiber that goes on reads it to know itself.
  current_ = to;
#ifdef JK_FIBERS_UNDER_ASAN
  void** fake = from < 0 ? &mainFakeStack_ : &fibers_[static_cast<std::size_t>(from)].fakeStack;
  const void* bottom = to < 0 ? mainStackBottom_ : fibers_[static_cast<std::size_t>(to)].stack.data();
  const std::size_t size = to < 0 ? mainStackSize_ : kStackBytes;
  // A fiber that leaves for the end of the run is never resumed: its fake frames can go.
  __sanitizer_start_switch_fiber(leaving ? nullptr : fake, bottom, size);
#else
  (void)leaving;
#endif
  swapcontext(fromContext, toContext);
#ifdef JK_FIBERS_UNDER_ASAN
  __sanitizer_finish_switch_fiber(*fake, nullptr, nullptr);
#endif
}

void StepExplorer::SetFault(const std::string& what) {
  // The first fault stays, as its trace shows the steps that led to it.
  if (!fault_.empty()) return;
  fault_ = what + "\nafter these steps:\n";
  for (const TraceStep& s : trace_) {
    char seen[16];
    std::snprintf(seen, sizeof seen, "0x%x", s.seen);
    fault_ += "  fiber " + std::to_string(s.fiber) + ": " + s.what;
    if (s.subject) fault_ += " " + model_.Name(s.subject);
    fault_ += std::string(" -> ") + seen + "\n";
  }
  stopped_ = true;
}

}  // namespace jksd7test
