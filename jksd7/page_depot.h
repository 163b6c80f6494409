// A depot of free runs of system pages of one size, common to all who use runs of that size (every
// size class of the pool, every shard of the node table): a run that became wholly free is given
// here, and the next one to need a run takes the most recently given, whose pages are still warm.
//
// What the depot keeps for later is bounded. It keeps `reserve` runs for good, so that a program
// that makes and drops a little goes to the system for nothing; every run beyond that goes back to
// the system (SystemPagesGive) once it has lain unused for kIdleMilliseconds, which the depot looks
// at whenever a run comes or goes, or at once when its owner calls Trim (after a large free, or when
// no node is left alive). It also knows every run it took from the system, so that a module that
// unloads gives all of them back (ReleaseAll).
#pragma once

#include <cstddef>
#include <cstdint>

#include "jksd7/shard_mutex.h"

namespace jksd7 {

class PageDepot {
 public:
  static constexpr std::uint64_t kIdleMilliseconds = 500;

  constexpr PageDepot(std::size_t runBytes, unsigned reserve) : runBytes_(runBytes), reserve_(reserve) {}
  PageDepot(const PageDepot&) = delete;
  PageDepot& operator=(const PageDepot&) = delete;

  std::size_t RunBytes() const { return runBytes_; }

  // A run of RunBytes(), from the depot or fresh from the system (contents not defined); null when
  // the system has no memory for it.
  void* Take();
  // A run that Take gave, free again.
  void Give(void* run);
  // Gives every run beyond the reserve back to the system now.
  void Trim();
  // The runs the depot holds.
  unsigned Held() const;
  // Gives every run it ever took from the system back, those it holds and those out in use alike:
  // for a module that unloads, once nothing can use them. The depot is then as new.
  void ReleaseAll();

 private:
  // Written into the first bytes of a free run.
  struct FreeRun {
    FreeRun* newer;
    FreeRun* older;
    std::uint64_t since;  // when it came, in milliseconds of MonotonicMilliseconds
  };

  // With the mutex held: the oldest runs beyond the reserve that have lain since before `idleBefore`
  // come off the list into *out, chained through `older`.
  void DetachIdle(std::uint64_t idleBefore, FreeRun** out);
  void GiveToSystem(FreeRun* chain);
  // The runs taken from the system and not given back, out or held, in an open-addressing set (for
  // ReleaseAll). With the mutex held; Note answers false when the set cannot grow.
  bool Note(void* run);
  void Forget(void* run);

  const std::size_t runBytes_;
  const unsigned reserve_;
  mutable ShardMutex mutex_;
  FreeRun* newest_ = nullptr;
  FreeRun* oldest_ = nullptr;
  unsigned count_ = 0;
  void** taken_ = nullptr;
  std::size_t takenCapacity_ = 0;  // a power of two, or 0
  std::size_t takenCount_ = 0;
};

// A clock that only goes forward, in milliseconds.
std::uint64_t MonotonicMilliseconds();

}  // namespace jksd7
