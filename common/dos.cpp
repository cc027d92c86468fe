/*
 * Keeps the one DosServices pointer that callers reach through Dos(), turns fatal errors into a
 * thrown FatalReport, and splits in-memory text into lines.
 */
#include "common/dos.h"

#include <stdexcept>

namespace tarv {

namespace {
DosServices* g_dos = nullptr;
}

void AttachDos(DosServices* dos) { g_dos = dos; }

DosServices& Dos() {
  if (!g_dos) throw std::logic_error("no DOS services attached");
  return *g_dos;
}

void FatalError(int code, const std::string& what) {
  throw FatalReport{code, "error " + std::to_string(code) + ": " + what};
}

bool StringLineReader::ReadLine(std::string& line, size_t max, bool* truncated) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  // For "ab\r\n" at pos_ 0, end drops from 3 to 2 while next stays 4, so the following call starts
  // past the newline.
  if (end > pos_ && text_[end - 1] == '\r') --end;
  size_t len = end - pos_;
  if (truncated) *truncated = len > max;
  line.assign(text_, pos_, std::min(len, max));
  pos_ = next;
  return true;
}

}  // namespace tarv
