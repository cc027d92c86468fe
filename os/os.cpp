/*
 * Keeps the one pointer through which the program reaches its OS backend, and splits text into
 * lines from a block buffer or a string. Os() throws until AttachOs has set the pointer, which is
 * not owned here.
 */
#include "os/os.h"

#include <stdexcept>

namespace tarv {

namespace {
OsServices* g_os = nullptr;
}

void AttachOs(OsServices* dos) { g_os = dos; }

OsServices& Os() {
  if (!g_os) throw std::logic_error("no OS services attached");
  return *g_os;
}

bool BufferedLineReader::ReadLine(std::string& line, size_t max, bool* truncated) {
  line.clear();
  bool cut = false, any = false, pending_cr = false;
  auto keep = [&](char c) {
    if (line.size() < max) {
      line += c;
    } else {
      // The excess is still consumed, so the next call starts on a new line.
      cut = true;
    }
  };
  for (;;) {
    int c = Next();
    if (c < 0) break;
    any = true;
    // A CR is held back until the next byte shows whether it ends the line.
    if (pending_cr) {
      pending_cr = false;
      if (c == '\n') break;
      // From "a\r\r\n" the line is "a\r"; a CR that ends the stream is dropped.
      keep('\r');
    }
    if (c == '\n') break;
    if (c == '\r') {
      pending_cr = true;
      continue;
    }
    keep(static_cast<char>(c));
  }
  if (truncated) *truncated = cut;
  return any;
}

bool StringLineReader::ReadLine(std::string& line, size_t max, bool* truncated) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  if (end > pos_ && text_[end - 1] == '\r') --end;
  size_t len = end - pos_;
  // Measured without the CR, so "abc\r\n" with max 3 is not truncated.
  if (truncated) *truncated = len > max;
  line.assign(text_, pos_, std::min(len, max));
  pos_ = next;
  return true;
}

}  // namespace tarv
