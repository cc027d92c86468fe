/*
 * Reads CLOCK_MONOTONIC and cuts its seconds and nanoseconds to whole milliseconds.
 */
#include <time.h>

#include "base/clock.h"

namespace tarv {

int64_t MonotonicMs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace tarv
