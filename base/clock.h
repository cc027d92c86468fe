// The one monotonic clock of the programs: milliseconds that never go back,
// for timeouts, rates and deadlines (never for the time of day).
#pragma once

#include <cstdint>

namespace tarv {

// Milliseconds since an arbitrary start. Async-signal-safe on POSIX (a
// signal handler's deadline reads it), so it allocates and locks nothing.
int64_t MonotonicMs() noexcept;

}  // namespace tarv
