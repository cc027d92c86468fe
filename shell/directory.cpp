// The listing the upload browser draws from: the current directory's
// entries and, at the root of a drive, the machine's drives.
#include <algorithm>
#include <utility>

#include "os/os.h"
#include "shell/shell.h"

namespace tarv::shell {

namespace {

// A root of a drive, such as "C:\": only there are drive entries listed,
// so that the user can step over to another drive.
bool AtDriveRoot() {
  if (Os().CurrentDrive() == 0) return false;
  const std::string dir = Os().CurrentDir();
  return dir.size() == 3 && dir[1] == ':';
}

}  // namespace

std::string EnumerateDrives() {
  std::string letters;
  int last = Os().DriveLetterCount();
  if (last > 26) last = 26;  // a letter is all a drive entry can name
  const int floppies = Os().FloppyDrives();
  // Floppy letters come from the floppy count without a probe: probing a
  // floppy drive without a disk would stop for one. With no floppy drive at
  // all probing starts at C: as well: DOS keeps A: and B: as letters even
  // without the hardware, and a probe of them would only ask for a disk.
  for (int i = 0; i < floppies; ++i) letters += static_cast<char>('A' + i);
  const int first_probe = floppies <= 2 ? 3 : floppies + 1;
  for (int d = first_probe; d <= last; ++d)
    if (Os().DriveExists(d)) letters += static_cast<char>(64 + d);
  return letters;
}

Listing ReadDirectory() {
  Listing listing;
  const bool drive_root = AtDriveRoot();
  if (drive_root) {
    for (char letter : EnumerateDrives())
      listing.entries.push_back(DirEntry{std::string{letter, ':'}, 0, DirEntry::Kind::kDrive});
  }

  std::vector<FoundEntry> found;
  listing.error = Os().FindAll(found);
  // A failed search still lists what it found; the browser says why the
  // rest is missing.
  listing.entries.reserve(listing.entries.size() + found.size());
  for (FoundEntry& f : found) {
    if (f.name == ".") continue;
    if (listing.count() >= kMaxDirEntries) {
      ++listing.left_out;
      continue;
    }
    listing.total += f.size;
    listing.entries.push_back(DirEntry{std::move(f.name), f.size, DirEntry::KindOf(f.attr)});
  }
  // A directory that can be entered but not listed (or one removed while it
  // was the current one) must not be a dead end: ".." is offered whatever
  // the search gave, so the user can walk out (at the root of a drive the
  // drive entries are the way out).
  if (!drive_root) {
    const auto drives_end = std::find_if(listing.entries.begin(), listing.entries.end(),
                                         [](const DirEntry& e) { return !e.drive(); });
    const bool has_parent = std::any_of(drives_end, listing.entries.end(),
                                        [](const DirEntry& e) { return e.name == ".."; });
    if (!has_parent) {
      listing.entries.insert(drives_end, DirEntry{"..", 0, DirEntry::Kind::kDirectory});
      if (listing.count() > kMaxDirEntries) {
        listing.total -= listing.entries.back().size;
        listing.entries.pop_back();
        ++listing.left_out;
      }
    }
  }
  return listing;
}

}  // namespace tarv::shell
