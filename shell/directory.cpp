// The listing the upload browser draws from: the current directory's
// entries and, at the root of a drive, the machine's drives.
#include <utility>

#include "common/dos.h"
#include "shell/shell.h"

namespace tarv::shell {

namespace {

// A root of a DOS drive, such as "C:\": only there are drive entries
// listed, so that the user can step over to another drive.
bool IsDriveRoot(const std::string& dir) {
  return dir.size() == 3 && dir.find(':') != std::string::npos;
}

}  // namespace

void EnumerateDrives() {
  gs.DriveLetters.clear();
  int last = Dos().DriveLetterCount();
  if (last > 26) last = 26;  // a letter is all a drive entry can name
  const int equipment = Dos().EquipmentWord();
  const int floppies = (equipment & 1) ? ((equipment >> 6) & 3) + 1 : 0;
  // Floppy letters come from the equipment word without a probe: probing a
  // floppy drive without a disk would stop for one. With no floppy drive at
  // all probing starts at C: as well: DOS keeps A: and B: as letters even
  // without the hardware, and a probe of them would only ask for a disk.
  for (int i = 0; i < floppies; ++i) gs.DriveLetters += static_cast<char>('A' + i);
  const int first_probe = floppies <= 2 ? 3 : floppies + 1;
  for (int d = first_probe; d <= last; ++d)
    if (Dos().DriveExists(d)) gs.DriveLetters += static_cast<char>(64 + d);
}

void ReadDirectory() {
  gs.DirList.clear();
  gs.DirTotal = 0;
  gs.DirError = 0;
  gs.DirLeftOut = 0;

  if (IsDriveRoot(Dos().CurrentDir())) {
    EnumerateDrives();
    for (char letter : gs.DriveLetters)
      gs.DirList.push_back(DirEntry{std::string{letter, ':'}, -1, 16});
  }

  std::vector<FoundEntry> found;
  gs.DirError = Dos().FindAll(found);
  // A failed search still lists what it found; the browser says why the
  // rest is missing.
  gs.DirList.reserve(gs.DirList.size() + found.size());
  for (FoundEntry& f : found) {
    if (f.name == ".") continue;
    if (static_cast<int>(gs.DirList.size()) >= kMaxDirEntries) {
      ++gs.DirLeftOut;
      continue;
    }
    gs.DirTotal += f.size;
    gs.DirList.push_back(DirEntry{std::move(f.name), f.size, f.attr});
  }
  gs.DirCount = static_cast<int>(gs.DirList.size());
}

}  // namespace tarv::shell
