// The reader beside a writer that lets go just as it goes to sleep (tests/jksd7/reader_wake_stress.h),
// under ThreadSanitizer: no race report, and no reader left asleep on a free lock.
#include <chrono>
#include <cstdio>

#include "tests/jksd7/reader_wake_stress.h"

int main() {
  const jksd7test::ReaderWakeRun run =
      jksd7test::RunReaderWake(jksd7test::StressSeconds(3), std::chrono::milliseconds(300), 2);
  std::printf("%lld releases, %lld with the reader asleep, %lld left asleep on a free lock%s\n",
              static_cast<long long>(run.releases), static_cast<long long>(run.asleepAtRelease),
              static_cast<long long>(run.stranded), run.finished ? "" : ", one for good");
  const bool reached = run.asleepAtRelease > 0 && run.releases > run.asleepAtRelease;
  if (!reached) std::printf("the releases never came both before and after the reader slept\n");
  return run.stranded == 0 && run.finished && reached ? 0 : 1;
}
