/*
 * Returns the 64-bit count of milliseconds since Windows started, as signed.
 */
#include <windows.h>

#include "base/clock.h"

namespace tarv {

int64_t MonotonicMs() noexcept { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace tarv
