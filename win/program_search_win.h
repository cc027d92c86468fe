// How the Windows programs of the package find a program to start, and
// which they refuse: tarv.exe's services and tarvport.exe search alike.
#pragma once

#include <string>

namespace tarv {

// Whether `path` names something other than a directory.
bool IsFile(const std::wstring& path);

// The environment variable `name`; empty when it is not set.
std::wstring Environment(const wchar_t* name);

// The folder the running program's .exe is in ("C:\Tarvane"), empty when
// the system does not tell.
std::string ProgramFolder();

// Whether Windows would open `path` as a batch file (.bat or .cmd, in any
// case), which CreateProcessW hands to cmd.exe, and cmd.exe reads its own
// meaning into the arguments. The name is judged as Windows resolves it:
// trailing dots and blanks dropped, an alternate stream (":$DATA")
// ignored, a short 8.3 name taken in its long form; a name that looks like
// a batch file either way is one.
bool OpensAsBatchFile(const std::string& path);

// Finds `name` as the package's programs find one: a name with a drive or
// separator as given; a bare one in the running program's own folder
// first, then in each directory of PATH in turn, never in the current
// directory; either with the extensions of PATHEXT tried after the name as
// it is. Only programs CreateProcessW starts itself are taken (see
// OpensAsBatchFile). Returns 0 and the full path, or ENOENT, or ENOEXEC
// when only a batch file has that name.
int FindWindowsProgram(const std::string& name, std::string* found);

}  // namespace tarv
