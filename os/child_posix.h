// The child program and its signals on POSIX: RunProgram's fork and exec,
// the signal dispositions around the child, the wait that also waits for
// the relay of its output.
#pragma once

namespace tarv {

// Whether an ending signal (SIGTERM, SIGHUP) came while a child runs: a
// wait on the terminal must then give up. Async-signal-safe.
bool EndingSignalPending() noexcept;

}  // namespace tarv
