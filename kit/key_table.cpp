/*
 * Looks up keys and actions by scanning the entries in order; what is found points into the table
 * and dies with it.
 */
#include "kit/key_table.h"

#include <algorithm>

namespace tarv {

const KeyTable::Entry* KeyTable::Find(Key key) const {
  for (const Entry& e : entries_)
    for (const KeyMatch& m : e.keys)
      if (m.Matches(key)) return &e;
  return nullptr;
}

const std::string& KeyTable::NameOf(int action) const {
  // Static, so the reference returned for an unknown action stays valid.
  static const std::string kNone;
  for (const Entry& e : entries_)
    if (e.action == action) return e.name;
  return kNone;
}

std::vector<std::string> KeyTable::HelpLines() const {
  size_t width = 0;
  for (const Entry& e : entries_) width = std::max(width, e.name.size());
  std::vector<std::string> lines;
  for (const Entry& e : entries_) {
    std::string line = e.name;
    // With "Up/Down" (7) the widest, "Enter" is padded to 9.
    line.resize(width + 2, ' ');
    lines.push_back(line + e.does);
  }
  return lines;
}

}  // namespace tarv
