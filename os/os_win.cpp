#include "os/os_win.h"

#include <windows.h>
// The seam's own names, not the API's A/W macros.
#undef DeleteFile
#undef ReplaceFile

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "win/errno_win.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"
#include "win/win_args.h"

namespace tarv {

namespace {

int LastErrno() { return ErrnoFromWin32(GetLastError()); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string DirectoryOf(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

// A drive's current directory is kept in the environment as "=C:" and so
// on, where the system reads it for a drive-relative path such as "D:".
void RememberDriveDirectory(const std::wstring& dir) {
  if (dir.size() < 2 || dir[1] != L':') return;
  wchar_t name[] = {L'=', static_cast<wchar_t>(towupper(dir[0])), L':', L'\0'};
  SetEnvironmentVariableW(name, dir.c_str());
}

std::wstring CurrentDirWide() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return dir;
}

// A file's lines, read through the shared buffer.
class HandleLineReader : public BufferedLineReader {
 public:
  HandleLineReader(HANDLE file, std::string name) : file_(file), name_(std::move(name)) {}
  ~HandleLineReader() override { CloseHandle(file_); }
  HandleLineReader(const HandleLineReader&) = delete;
  HandleLineReader& operator=(const HandleLineReader&) = delete;

 protected:
  size_t Fill(char* buffer, size_t size) override {
    DWORD got = 0;
    if (!ReadFile(file_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
      int err = LastErrno();
      FatalError(err, "cannot read " + name_ + ": " + std::strerror(err));
    }
    return got;
  }

 private:
  HANDLE file_;
  std::string name_;
};

int WriteAll(HANDLE file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr)) return LastErrno();
    done += written;
  }
  return 0;
}

// Writes `content` over the file itself, for a folder where no new file can
// be made beside it: every byte from the start, then cut to its length and
// flushed.
int WriteInPlace(const std::wstring& target, const std::string& content) {
  HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return EINVAL;
  }
  int err = WriteAll(file, content);
  if (err == 0 && !SetEndOfFile(file)) err = LastErrno();
  if (err == 0 && !FlushFileBuffers(file)) err = LastErrno();
  if (!CloseHandle(file) && err == 0) err = LastErrno();
  return err;
}

// Removes the temporaries "BASE.PID.N.tmp" under `prefix` (the folder with
// its separator, or nothing) that saves left when they were killed: those
// named for a process that no longer runs.
void RemoveStaleTemporaries(const std::string& prefix, const std::string& base) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(prefix + base + ".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string name = Narrow(found.cFileName);
    const std::string head = base + ".";
    if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - 4);
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() || dot > 9 ||
        middle.find_first_not_of("0123456789.") != std::string::npos ||
        middle.find('.', dot + 1) != std::string::npos)
      continue;
    const DWORD pid = static_cast<DWORD>(std::stoul(middle.substr(0, dot)));
    if (pid == GetCurrentProcessId()) continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
      CloseHandle(process);
      continue;
    }
    // Any other refusal (access denied) means the process is there.
    if (GetLastError() != ERROR_INVALID_PARAMETER) continue;
    DeleteFileW(Widen(prefix + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

WinOs::WinOs() {
  // A drive without its medium answers with an error, not a dialog box
  // that asks for a disk.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  RememberDriveDirectory(CurrentDirWide());
}

int WinOs::OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) {
  const std::wstring wide = Widen(name);
  DWORD attr = GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  // A device name (CON, NUL, COM1) is no file to read a configuration from.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return EINVAL;
  }
  out = std::make_unique<HandleLineReader>(file, name);
  return 0;
}

int WinOs::ReplaceFile(const std::string& name, const std::string& content) {
  const std::wstring target = Widen(name);
  DWORD old_attr = GetFileAttributesW(target.c_str());
  const bool has_old = old_attr != INVALID_FILE_ATTRIBUTES;
  if (has_old && (old_attr & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  // The move would replace a file the user may not write; refuse as an
  // ordinary write to it would.
  if (has_old && (old_attr & FILE_ATTRIBUTE_READONLY)) return EACCES;

  const std::string dir = DirectoryOf(name);
  size_t sep = name.find_last_of("\\/:");
  const std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
  RemoveStaleTemporaries(sep == std::string::npos ? std::string() : name.substr(0, sep + 1), base);
  static unsigned counter = 0;
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    std::string temp_name = base + "." + std::to_string(GetCurrentProcessId()) + "." +
                            std::to_string(++counter) + ".tmp";
    temp = Widen(sep == std::string::npos ? temp_name : JoinPath(dir, temp_name));
    // Hidden, so that a listing taken meanwhile does not show it.
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      // No new file can be made in this folder, but the old file may be
      // writable: it is written in place.
      const int err = LastErrno();
      return has_old && err == EACCES ? WriteInPlace(target, content) : err;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return EEXIST;
  auto fail = [&](int err) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    return err;
  };
  if (int err = WriteAll(file, content)) return fail(err);
  if (!FlushFileBuffers(file)) return fail(LastErrno());
  CloseHandle(file);
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    int err = LastErrno();
    DeleteFileW(temp.c_str());
    return has_old && err == EACCES ? WriteInPlace(target, content) : err;
  }
  // The new file shows as the old one did (its archive, hidden or system
  // marks), a new one as any other file.
  SetFileAttributesW(target.c_str(), has_old ? old_attr : FILE_ATTRIBUTE_ARCHIVE);
  return 0;
}

int WinOs::WriteFile(const std::string& name, const std::string& content) {
  HANDLE file = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  int err = WriteAll(file, content);
  if (!CloseHandle(file) && err == 0) err = LastErrno();
  return err;
}

int WinOs::DeleteFile(const std::string& name) {
  return DeleteFileW(Widen(name).c_str()) ? 0 : LastErrno();
}

std::string WinOs::CurrentDir() {
  std::wstring dir = CurrentDirWide();
  if (dir.empty()) {
    int err = LastErrno();
    FatalError(err, std::string("cannot read the current directory: ") + std::strerror(err));
  }
  return Narrow(dir);
}

int WinOs::ChangeDir(const std::string& path) {
  std::string dir = TrimRight(path);
  if (dir.empty()) return ENOENT;
  // Leaving a drive keeps where it was, so that coming back to it (a bare
  // "D:") finds that directory again.
  RememberDriveDirectory(CurrentDirWide());
  if (!SetCurrentDirectoryW(Widen(dir).c_str())) return LastErrno();
  RememberDriveDirectory(CurrentDirWide());
  return 0;
}

std::string WinOs::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || IsSeparator(dir.back()) || (dir.size() == 2 && dir[1] == ':'))
    return dir + name;
  return dir + "\\" + name;
}

int WinOs::FindAll(std::vector<FoundEntry>& out) {
  out.clear();
  out.push_back({".", 0, 16});
  out.push_back({"..", 0, 16});
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileExW(L"*", FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  int err = 0;
  if (find == INVALID_HANDLE_VALUE) {
    // An empty root has no match at all, not even "." and "..".
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES ? 0 : ErrnoFromWin32(e);
  }
  do {
    const std::wstring_view name(fd.cFileName);
    if (name == L"." || name == L"..") continue;
    DWORD attr = fd.dwFileAttributes;
    if (attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) continue;
    uint64_t size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link lists as what it leads to; a broken one is left out.
      WIN32_FILE_ATTRIBUTE_DATA target;
      if (!GetFileAttributesExW(fd.cFileName, GetFileExInfoStandard, &target)) continue;
      attr = target.dwFileAttributes;
      size = (static_cast<uint64_t>(target.nFileSizeHigh) << 32) | target.nFileSizeLow;
    }
    FoundEntry e;
    e.name = Narrow(name);
    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
      e.size = 0;
      e.attr = 16;
    } else {
      e.size = static_cast<int64_t>(size);
      e.attr = (attr & FILE_ATTRIBUTE_READONLY) ? 33 : 32;
    }
    out.push_back(std::move(e));
  } while (FindNextFileW(find, &fd));
  DWORD last = GetLastError();
  if (last != ERROR_NO_MORE_FILES) err = ErrnoFromWin32(last);
  FindClose(find);
  std::sort(out.begin() + 2, out.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return err;
}

int64_t WinOs::FreeSpace() {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(L".", &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

std::string WinOs::CommandInterpreter() {
  std::wstring comspec = Environment(L"COMSPEC");
  return comspec.empty() ? "cmd.exe" : Narrow(comspec);
}

std::string WinOs::ConfigEditor() {
  if (const std::string own = ProgramFolder(); !own.empty()) {
    std::string candidate = JoinPath(own, "tarvcfg.exe");
    if (IsFile(Widen(candidate))) return candidate;
  }
  return "tarvcfg.exe";
}

LocalTime WinOs::Now() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  FILETIME fu, fl;
  SystemTimeToFileTime(&utc, &fu);
  SystemTimeToFileTime(&local, &fl);
  auto ticks = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  LocalTime now;
  now.year = local.wYear;
  now.month = local.wMonth;
  now.day = local.wDay;
  now.hour = local.wHour;
  now.minute = local.wMinute;
  now.second = local.wSecond;
  // 100 ns ticks; rounded to whole minutes, as every zone's offset is.
  const int64_t diff = ticks(fl) - ticks(fu);
  now.utc_offset_minutes =
      static_cast<int>((diff + (diff < 0 ? -300000000 : 300000000)) / 600000000);
  return now;
}

int64_t WinOs::ClockMs() { return MonotonicMs(); }

std::string WinOs::ListFilePath(const std::string& start_dir) {
  return JoinPath(start_dir, "FILE.LST");
}

int WinOs::FloppyDrives() {
  // Windows says which letters exist without asking the drive; A: and B:
  // are the floppy letters, counted as they exist from A: on.
  const DWORD drives = GetLogicalDrives();
  return (drives & 1) ? ((drives & 2) ? 2 : 1) : 0;
}

char WinOs::CurrentDrive() {
  const std::string dir = CurrentDir();
  // A UNC path ("\\server\share") is on no drive letter.
  if (dir.size() < 2 || dir[1] != ':') return 0;
  const char c = dir[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool WinOs::DriveExists(int drive) {
  if (drive < 1 || drive > 26) return false;
  return (GetLogicalDrives() >> (drive - 1)) & 1;
}

int WinOs::SelectDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z' || !DriveExists(letter - 'A' + 1)) return ENODEV;
  return ChangeDir(std::string{letter, ':'});
}

}  // namespace tarv
