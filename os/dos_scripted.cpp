/*
 * Keeps a whole DOS file system in one flat map from full upper-case path to node. The file and
 * directory calls first turn the name they get into such a key through Resolve, which reads the
 * current drive and each drive's own current directory. Most then ask whether the drive letter is
 * known, whether it holds a disk, and what the node is, in that order, and the first failure
 * decides the error. The Add calls and SetCurrent build the same map beforehand without those
 * checks. Programs are not run: a call is recorded, the clock moves on, and on_run supplies the
 * result.
 */
#include "os/dos_scripted.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace tarv {

namespace {

// The errors of the scripted world, as errno values: each stands for one of
// DOS's (2, 3, 5, 15 and 21), whose words ErrorText gives.
constexpr int kFileNotFound = ENOENT;
constexpr int kPathNotFound = ENOTDIR;
constexpr int kAccessDenied = EACCES;
constexpr int kInvalidDrive = ENODEV;
constexpr int kDriveNotReady = EIO;

// The cast to unsigned char matters because std::toupper is undefined for negative values, which a
// char above 127 can be.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Upper(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

bool HasDrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

// The upper-case full path of `path`: "C:\" for a root, "C:\DIR\SUB"
// below it. `above_root` tells whether ".." tried to leave the root (the
// result then stays at the root).
std::string Resolve(const std::string& path, char current_drive,
                    const std::map<char, std::string>& cwd, bool* above_root) {
  if (above_root) *above_root = false;
  char drive = current_drive;
  std::string rest = path;
  if (HasDrive(path)) {
    drive = Upper(path[0]);
    rest = path.substr(2);
  }
  std::vector<std::string> parts;
  // Adds to `parts` instead of starting afresh, so a ".." in the second text can remove a
  // directory that came from the first. With "\UP" current on C:, "..\a.txt" gives UP, then
  // nothing, then A.TXT: "C:\A.TXT".
  auto split_into = [&](const std::string& text) {
    std::string part;
    auto flush = [&] {
      // Empty parts come from leading, doubled or trailing separators; they and "." add nothing.
      if (part.empty() || part == ".") {
      } else if (part == "..") {
        if (parts.empty()) {
          if (above_root) *above_root = true;
        } else {
          parts.pop_back();
        }
      } else {
        parts.push_back(Upper(part));
      }
      part.clear();
    };
    for (char c : text) {
      if (c == '\\' || c == '/') {
        flush();
      } else {
        part += c;
      }
    }
    // The last part has no separator after it, so it is still pending here.
    flush();
  };
  // A drive letter alone does not make a path absolute: "A:X" starts from the current directory of
  // A:, not from its root. A drive without an entry starts at its root.
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    auto it = cwd.find(drive);
    if (it != cwd.end()) split_into(it->second);
  }
  split_into(rest);
  // Only a root ends in a backslash and has size 3. The map's keys and the size tests in this code
  // rely on that form.
  std::string out(1, drive);
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

// For "C:\UP\A.TXT" the last backslash is at 5, giving "C:\UP". For "C:\A.TXT" it is at 2, and the
// root keeps its backslash: "C:\". A root is its own parent.
std::string ParentOf(const std::string& abs) {
  size_t slash = abs.rfind('\\');
  if (slash <= 2) return abs.substr(0, 3);
  return abs.substr(0, slash);
}

}  // namespace

// current_drive_ starts as 'C', so that drive has to be there before any other call; later changes
// of it also pick only drives that have an entry.
ScriptedDos::ScriptedDos() { AddDrive('C'); }

std::string ScriptedDos::Absolute(const std::string& path) const {
  return Resolve(path, current_drive_, drive_cwd_, nullptr);
}

void ScriptedDos::AddDrive(char letter, bool has_disk) {
  letter = Upper(letter);
  std::string root(1, letter);
  root += ":\\";
  nodes_[root].dir = true;
  // An existing entry is kept, so calling this again for a known letter only puts the disk in or
  // takes it out; current directory and files stay.
  drive_cwd_.try_emplace(letter, "\\");
  if (has_disk) {
    drives_with_disk_.insert(letter);
  } else {
    drives_with_disk_.erase(letter);
  }
}

void ScriptedDos::AddDir(const std::string& path) {
  std::string abs = Absolute(path);
  if (!drive_cwd_.count(abs[0])) AddDrive(abs[0]);
  // Marks each prefix that ends before a backslash, then the whole path: "C:\UP\SUB" makes "C:\UP"
  // at 5 and "C:\UP\SUB" at 9. For a root the loop runs once, at 3.
  for (size_t pos = 3; pos <= abs.size(); ++pos) {
    if (pos == abs.size() || abs[pos] == '\\') nodes_[abs.substr(0, pos)].dir = true;
  }
}

void ScriptedDos::AddFile(const std::string& path, const std::string& content, bool read_only) {
  std::string abs = Absolute(path);
  AddDir(ParentOf(abs));
  Node& n = nodes_[abs];
  n = Node{};
  n.content = content;
  n.size = static_cast<int64_t>(content.size());
  n.read_only = read_only;
}

// The size shows up in FindAll only; OpenRead and Content find an empty file.
void ScriptedDos::AddFileOfSize(const std::string& path, int64_t size) {
  std::string abs = Absolute(path);
  AddDir(ParentOf(abs));
  Node& n = nodes_[abs];
  n = Node{};
  n.size = size;
}

void ScriptedDos::SetCurrent(const std::string& path) {
  std::string abs = Absolute(path);
  AddDir(abs);
  current_drive_ = abs[0];
  // Dropping the two characters of "C:" leaves the leading backslash, as CurrentDir needs it.
  drive_cwd_[abs[0]] = abs.substr(2);
}

bool ScriptedDos::Exists(const std::string& path) const { return nodes_.count(Absolute(path)) > 0; }

std::string ScriptedDos::Content(const std::string& path) const {
  auto it = nodes_.find(Absolute(path));
  return it == nodes_.end() ? std::string() : it->second.content;
}

int ScriptedDos::OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) {
  std::string abs = Absolute(name);
  // Must precede the disk test, since an unknown letter has no disk either and would read as not
  // ready.
  if (!drive_cwd_.count(abs[0])) return kInvalidDrive;
  if (!drives_with_disk_.count(abs[0])) return kDriveNotReady;
  auto it = nodes_.find(abs);
  if (it == nodes_.end() || it->second.dir) return kFileNotFound;
  out = std::make_unique<StringLineReader>(it->second.content);
  return 0;
}

int ScriptedDos::ReplaceFile(const std::string& name, const std::string& content) {
  return WriteFile(name, content);
}

int ScriptedDos::WriteFile(const std::string& name, const std::string& content) {
  if (fail_writes != 0) return fail_writes;
  std::string abs = Absolute(name);
  if (!drive_cwd_.count(abs[0])) return kInvalidDrive;
  if (!drives_with_disk_.count(abs[0])) return kDriveNotReady;
  auto parent = nodes_.find(ParentOf(abs));
  // The size test catches a root, which would pass the parent test because ParentOf gives the root
  // itself.
  if (abs.size() <= 3 || parent == nodes_.end() || !parent->second.dir) return kPathNotFound;
  auto it = nodes_.find(abs);
  if (it != nodes_.end() && (it->second.dir || it->second.read_only)) return kAccessDenied;
  Node& n = nodes_[abs];
  n.content = content;
  n.size = static_cast<int64_t>(content.size());
  return 0;
}

int ScriptedDos::DeleteFile(const std::string& name) {
  std::string abs = Absolute(name);
  if (!drive_cwd_.count(abs[0])) return kInvalidDrive;
  if (!drives_with_disk_.count(abs[0])) return kDriveNotReady;
  auto it = nodes_.find(abs);
  if (it == nodes_.end()) return kFileNotFound;
  if (it->second.dir || it->second.read_only) return kAccessDenied;
  nodes_.erase(it);
  return 0;
}

std::string ScriptedDos::CurrentDir() {
  return std::string(1, current_drive_) + ":" + drive_cwd_[current_drive_];
}

int ScriptedDos::ChangeDir(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  if (p.empty()) return kPathNotFound;
  char drive = HasDrive(p) ? Upper(p[0]) : current_drive_;
  if (!drive_cwd_.count(drive)) return kInvalidDrive;
  // Comes before the disk test, so a drive without a disk can still be selected; its current
  // directory is unchanged.
  if (p.size() == 2 && HasDrive(p)) {  // a bare "A:" selects the drive only
    current_drive_ = drive;
    return 0;
  }
  if (!drives_with_disk_.count(drive)) return kDriveNotReady;
  bool above_root = false;
  // Resolve is called directly for `above_root`: "C:\.." ends at the root, which exists, and would
  // otherwise succeed.
  std::string abs = Resolve(p, current_drive_, drive_cwd_, &above_root);
  auto it = nodes_.find(abs);
  if (above_root || it == nodes_.end() || !it->second.dir) return kPathNotFound;
  drive_cwd_[drive] = abs.substr(2);
  current_drive_ = drive;
  return 0;
}

std::string ScriptedDos::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == ':') return dir + name;
  return dir + "\\" + name;
}

int ScriptedDos::FindAll(std::vector<FoundEntry>& out) {
  out.clear();
  if (!drives_with_disk_.count(current_drive_)) return kDriveNotReady;
  std::string dir = Absolute(".");
  bool root = dir.size() == 3;
  if (!root) {
    out.push_back({".", 0, 16});
    out.push_back({"..", 0, 16});
  }
  std::string prefix = root ? dir : dir + "\\";
  // Keys sort by byte, so a directory's children are contiguous after its
  // prefix and already in name order; deeper paths are skipped.
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    std::string name = it->first.substr(prefix.size());
    // In a root the prefix equals the root's own key, which gives the empty name. A name with a
    // backslash lies deeper.
    if (name.empty() || name.find('\\') != std::string::npos) continue;
    const Node& n = it->second;
    FoundEntry e;
    e.name = name;
    e.size = n.dir ? 0 : n.size;
    e.attr = static_cast<uint8_t>(n.dir ? 16 : (n.read_only ? 33 : 32));
    out.push_back(e);
  }
  return 0;
}

RunResult ScriptedDos::RunProgram(const std::string& path, const std::vector<std::string>& args,
                                  const RunRequest& request) {
  Run run{path, args, CurrentDir()};
  runs.push_back(run);
  // Moved on before the watcher is asked for its status, so a status that depends on this clock
  // sees the run's time as passed.
  clock_ms += run_ms;
  if (request.watcher != nullptr) {
    if (!program_output.empty()) request.watcher->Seen(program_output);
    statuses.push_back(request.watcher->Status());
  }
  // on_run gets the local copy, which stays valid even if it starts another run and `runs`
  // reallocates.
  return on_run ? on_run(run) : RunResult{};
}

std::string ScriptedDos::StateDir(std::string& why) {
  why = log_missing_why;
  const size_t slash = log_path.rfind('\\');
  return slash == std::string::npos ? std::string() : log_path.substr(0, slash);
}

std::string ScriptedDos::TransferLogPath(std::string& why) {
  why = log_missing_why;
  return log_path;
}

int ScriptedDos::AppendToLog(const std::string& path, const std::string& line) {
  if (fail_writes != 0) return fail_writes;
  const std::string full = Absolute(path);
  // A file where a folder of the path should be stops it.
  for (size_t at = full.find('\\', 3); at != std::string::npos; at = full.find('\\', at + 1)) {
    // Checked before AddDir, which would turn a file of that name into a directory. A missing
    // folder is no error: unlike WriteFile, this call creates it.
    auto it = nodes_.find(full.substr(0, at));
    if (it != nodes_.end() && !it->second.dir) return kPathNotFound;
  }
  const size_t slash = full.rfind('\\');
  if (slash > 2) AddDir(full.substr(0, slash));
  Node& node = nodes_[full];
  if (node.dir) return kAccessDenied;
  node.content += line;
  node.size = static_cast<int64_t>(node.content.size());
  return 0;
}

int ScriptedDos::ReadTail(const std::string& path, size_t max, std::string& out) {
  auto it = nodes_.find(Absolute(path));
  if (it == nodes_.end() || it->second.dir) return kFileNotFound;
  const std::string& c = it->second.content;
  // Counts bytes, not lines, so the result may begin inside a line: 10 bytes with a `max` of 4
  // give the last 4.
  out = c.size() > max ? c.substr(c.size() - max) : c;
  return 0;
}

std::string ScriptedDos::ListFilePath(const std::string& start_dir) {
  // No backslash follows the colon: "C:\UP" gives "C:FILE.LST", which Resolve places in the
  // current directory of C:.
  return start_dir.substr(0, 2) + "FILE.LST";
}

// The five constants are labels of one switch, so their errno values must differ from each other.
std::string ScriptedDos::ErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "Access denied";
    case kInvalidDrive:
      return "Invalid drive";
    case kDriveNotReady:
      return "Drive not ready";
    default:  // what a scripted child program reports is errno
      return std::strerror(code);
  }
}

int ScriptedDos::FloppyDrives() {
  // The equipment word holds the count in two bits: at most four.
  return std::clamp(floppies, 0, 4);
}

bool ScriptedDos::DriveExists(int drive) {
  // Drives count from 1 for A: to 26 for Z:; the bounds keep the sum below within the letters.
  if (drive < 1 || drive > 26) return false;
  return drive_cwd_.count(static_cast<char>('A' + drive - 1)) > 0;
}

int ScriptedDos::SelectDrive(char letter) {
  letter = Upper(letter);
  if (!drive_cwd_.count(letter)) return kInvalidDrive;
  current_drive_ = letter;
  return 0;
}

}  // namespace tarv
