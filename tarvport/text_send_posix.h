// tarvport's text mode on POSIX: the texts sent, paced by TextPacer, on a
// line that tarvport_posix.cpp has found, locked, set up and started clean.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "tarvport/port_options.h"
#include "tarvport/text_options.h"

namespace tarvport {

struct TextFile {
  std::string path;  // as given, for the messages
  std::string text;
};

// The whole of the file at `path`, a regular file; the failure (69) when it
// cannot be read.
std::variant<std::string, PortError> ReadTextFile(const std::string& path);

// How the sending ended: `code` the exit code (0 all sent and answered,
// kExitText otherwise, its line already on standard error), or the signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that stopped it.
struct TextSendResult {
  int code = 0;
  int signal = 0;
};

// Sends the files one after another on the line (`in_fd` read, `out_fd`
// written; one descriptor for a device, 0 and 1 for "-"). What the far end
// sends is copied to standard error as it comes, with the progress lines.
// The descriptors' flags are as they were when it returns.
TextSendResult SendTexts(int in_fd, int out_fd, const std::string& device,
                         const std::vector<TextFile>& files, const TextPacing& pacing);

}  // namespace tarvport
