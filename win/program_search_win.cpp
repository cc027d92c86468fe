#include "win/program_search_win.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "win/utf16_win.h"

namespace tarv {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find(';', begin);
    std::string part =
        text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    part.erase(std::remove(part.begin(), part.end(), '"'), part.end());
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

// The last part of `path` as Windows opens it: from its first ":" on (an
// alternate stream) cut, then its trailing dots and blanks.
std::wstring OpenedLastPart(const std::wstring& path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  // "C:name" names a file on drive C:, not a stream.
  if (start == 0 && path.size() >= 2 && path[1] == L':') start = 2;
  std::wstring last = path.substr(start);
  if (const size_t colon = last.find(L':'); colon != std::wstring::npos) last.resize(colon);
  while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) last.pop_back();
  return last;
}

bool HasBatchExtension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring ext = name.substr(dot);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(towlower(c));
  return ext == L".bat" || ext == L".cmd";
}

// The full path of `path` in its long form; `path` itself when the system
// cannot tell.
std::wstring LongFullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  std::wstring long_path(MAX_PATH, L'\0');
  n = GetLongPathNameW(full.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
  if (n >= long_path.size()) {
    long_path.resize(n);
    n = GetLongPathNameW(full.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
  }
  if (n == 0 || n >= long_path.size()) return full;
  long_path.resize(n);
  return long_path;
}

}  // namespace

bool IsFile(const std::wstring& path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Environment(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

std::string ProgramFolder() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return {};
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  size_t sep = exe.size();
  while (sep > 0 && !IsSeparator(exe[sep - 1])) --sep;
  if (sep == 0) return {};
  // "C:\tarv.exe" is in "C:\", anything deeper in its folder without the separator.
  if (sep == 3 && exe[1] == L':') return Narrow(exe.substr(0, 3));
  return Narrow(exe.substr(0, sep - 1));
}

bool OpensAsBatchFile(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (HasBatchExtension(OpenedLastPart(wide))) return true;
  // A short name hides the long one's extension ("JOB~1.EXE" may stand for
  // "job.exe.cmd"); the resolved path tells.
  return HasBatchExtension(OpenedLastPart(LongFullPath(wide)));
}

int FindWindowsProgram(const std::string& name, std::string* found) {
  if (name.empty()) return ENOENT;
  std::wstring pathext = Environment(L"PATHEXT");
  std::vector<std::string> extensions =
      SplitList(pathext.empty() ? std::string(".COM;.EXE;.BAT;.CMD") : Narrow(pathext));
  const size_t last_sep = name.find_last_of("\\/:");
  const std::string last_part = last_sep == std::string::npos ? name : name.substr(last_sep + 1);
  const bool has_extension = last_part.find('.') != std::string::npos;
  bool batch_seen = false;

  auto try_base = [&](const std::string& base) {
    std::vector<std::string> candidates;
    if (has_extension) candidates.push_back(base);
    for (const std::string& ext : extensions) candidates.push_back(base + ext);
    for (const std::string& c : candidates) {
      if (!IsFile(Widen(c))) continue;
      if (OpensAsBatchFile(c)) {
        batch_seen = true;
        continue;
      }
      *found = c;
      return true;
    }
    return false;
  };

  if (last_sep != std::string::npos) {
    if (try_base(name)) return 0;
    return batch_seen ? ENOEXEC : ENOENT;
  }
  // The program's own folder first, so that the package's programs find
  // each other wherever it was unpacked; the current directory never, so
  // that a file planted where the user stands is never run.
  std::vector<std::string> dirs;
  if (std::string own = ProgramFolder(); !own.empty()) dirs.push_back(own);
  for (const std::string& dir : SplitList(Narrow(Environment(L"PATH")))) dirs.push_back(dir);
  for (const std::string& dir : dirs) {
    std::string base = dir;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    if (try_base(base + name)) return 0;
  }
  return batch_seen ? ENOEXEC : ENOENT;
}

}  // namespace tarv
