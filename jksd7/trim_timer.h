// When the memory of a large free goes back to the system: a while after it, not at once. A program
// that reads one document after another (a service polled, a file read again) frees a tree and at
// once makes the next of about the same size; given back at the free, the same pages would come back
// from the system, fresh and cold, a moment later. So the node table asks for a trim here after each
// large free (node_table.h), and the trim runs once the frees have stopped for TrimTimer's delay;
// each further request moves it later. On Windows the trim runs on a thread-pool timer; a module
// that unloads cancels it first (Stop), and waits for a trim that is running. Elsewhere (the tests'
// native builds) there is no timer and the trim runs at once.
#pragma once

#include <cstdint>

namespace jksd7 {

class TrimTimer {
 public:
  // The frees' quiet time before their memory goes back: the depots' own idle time.
  static constexpr std::uint32_t kDelayMilliseconds = 500;

  using Trim = void (*)();

  // Runs trim kDelayMilliseconds from now (replacing a trim asked for before and not yet run);
  // false when no timer can be had, and the caller trims now.
  static bool TrimLater(Trim trim);
  // For a module that unloads: a trim asked for and not yet run never runs. Waits for one that is
  // running. The timer is then gone, and TrimLater makes a new one.
  static void Stop();
};

}  // namespace jksd7
