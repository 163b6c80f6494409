#include "jksd7/trim_timer.h"

#ifdef _WIN32
#include <windows.h>

#include <mutex>

#include "jksd7/shard_mutex.h"
#endif

namespace jksd7 {

#ifdef _WIN32
namespace {

// The timer and what it runs, made at the first TrimLater.
struct TimerState {
  ShardMutex mutex;
  PTP_TIMER timer = nullptr;
  TrimTimer::Trim trim = nullptr;
};
constinit TimerState gState;

void CALLBACK RunTrim(PTP_CALLBACK_INSTANCE, void*, PTP_TIMER) {
  TrimTimer::Trim trim;
  {
    std::lock_guard<ShardMutex> lock(gState.mutex);
    trim = gState.trim;
  }
  if (trim) trim();
}

}  // namespace

bool TrimTimer::TrimLater(Trim trim) {
  std::lock_guard<ShardMutex> lock(gState.mutex);
  if (!gState.timer) {
    // No callback library: the timer must not keep the module loaded (Stop, at the unloading,
    // cancels it and waits for a trim that is running).
    gState.timer = CreateThreadpoolTimer(RunTrim, nullptr, nullptr);
    if (!gState.timer) return false;
  }
  gState.trim = trim;
  // A relative due time, in 100-nanosecond units, negative; a one-shot timer.
  ULARGE_INTEGER due;
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(kDelayMilliseconds) * 10000);
  FILETIME at;
  at.dwLowDateTime = due.LowPart;
  at.dwHighDateTime = due.HighPart;
  SetThreadpoolTimer(gState.timer, &at, 0, 0);
  return true;
}

void TrimTimer::Stop() {
  PTP_TIMER timer;
  {
    std::lock_guard<ShardMutex> lock(gState.mutex);
    timer = gState.timer;
    gState.timer = nullptr;
    gState.trim = nullptr;
  }
  if (!timer) return;
  // A trim that runs takes no lock of the loader's (it gives pages back): waiting for it here,
  // under the unloading's lock, cannot wait for this thread.
  SetThreadpoolTimer(timer, nullptr, 0, 0);
  WaitForThreadpoolTimerCallbacks(timer, TRUE);
  CloseThreadpoolTimer(timer);
}

#else

bool TrimTimer::TrimLater(Trim) {
  return false;
}

void TrimTimer::Stop() {}

#endif

}  // namespace jksd7
