// What the end-to-end transfer tests read of a finished transfer: row 1's
// heading and the status or result right-aligned after it, and the random
// files they move.
#pragma once

#include <cstddef>
#include <random>
#include <string>

#include "base/text.h"
#include "support/pty_harness.h"

namespace tarv::e2e {

// `n` bytes of every value, the same for the same seed.
inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Row 1 without the status or result that stands right-aligned after the
// heading, two blanks or more apart from it.
inline std::string Heading(PtyProgram& p) {
  const std::string row = TrimRight(p.Row(1));
  const size_t gap = row.find("  ");
  return gap == std::string::npos ? row : row.substr(0, gap);
}

// Row 1 after the heading: what the status cells show.
inline std::string AfterHeading(PtyProgram& p) {
  const std::string row = TrimRight(p.Row(1));
  const size_t gap = row.find("  ");
  if (gap == std::string::npos) return {};
  return row.substr(row.find_first_not_of(' ', gap));
}

}  // namespace tarv::e2e
