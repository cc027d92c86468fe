// The relay of a protocol program's output on POSIX: the descriptors of the
// program that would be the terminal go to a pseudo-terminal held here, and
// what comes out of it is copied on to the terminal as it arrives. Between
// the program's writes, where its output stands between sequences, the
// relay puts in the bytes the console's overlay gives for the status cells
// of row 1; it writes no sequence of its own. Used by RunProgram alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/output_overlay.h"
#include "model/output_tracker.h"
#include "os/os.h"

namespace tarv {

class OutputRelay {
 public:
  OutputRelay() = default;
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;
  ~OutputRelay();

  // False (and nothing changed) when no pseudo-terminal can be had or no
  // descriptor of the program would be the terminal.
  bool Open(OutputWatcher* watcher, OutputOverlay* overlay, bool line_on_stdio);

  // Between fork and exec: only async-signal-safe calls.
  void InChild();
  void InParent();

  // The descriptor to wait on now: -1 once the program's side is all
  // closed, and for a moment after each read, so that a program writing a
  // line at a time is read a few lines at a time (it never waits for that:
  // the pseudo-terminal holds far more than it writes meanwhile).
  int fd() const;
  bool open() const { return open_; }
  // The pseudo-terminal's two sides: the program's (until InParent), which
  // becomes its controlling terminal, and this program's, where the keys
  // typed to the program are written.
  int program_side() const { return slave_; }
  int keys_side() const { return master_; }
  // How long the wait may be before the relay has something to do.
  int TimeoutMs() const;

  // Copies on what is there to read and keeps the status up to date.
  // `drain`: the program has ended, everything it wrote is read now (and
  // no more than a pseudo-terminal holds: more comes from something it
  // left behind).
  void Pump(bool drain = false);
  // The status, at most kStatusUpdateMs apart, only on a change, and only
  // between the program's escape sequences and characters.
  void Tick();

 private:
  static constexpr int kGatherMs = 2;  // the pause after a read
  // A read of less than this found the program's output all read.
  static constexpr size_t kCaughtUp = 1024;
  // Far more than a pseudo-terminal holds (some 20 KiB).
  static constexpr size_t kDrainBytes = size_t{256} * 1024;

  bool OpenTerminal(bool line_on_stdio);
  bool OpenPseudoTerminal();
  void Copy(std::string_view bytes);
  bool Fail();
  void Send(std::string_view bytes);

  OutputWatcher* watcher_ = nullptr;
  OutputOverlay* overlay_ = nullptr;
  OutputTracker tracker_;
  int master_ = -1, slave_ = -1, terminal_ = -1;
  bool redirect_[3] = {};
  bool open_ = true;
  int rows_ = 25;
  bool pending_ = false;
  int64_t last_draw_ = -kStatusUpdateMs;
  int64_t next_read_ = 0;
};

}  // namespace tarv
