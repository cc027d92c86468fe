// UTF-8 inside, UTF-16 at the Windows API: the conversions at that boundary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// Malformed UTF-8 becomes U+FFFD, as does a lone surrogate on the way back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The process's arguments in UTF-8, read from its own UTF-16 command line
// (so that names outside the ANSI code page come through); `argv` as it is
// when that cannot be read.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The system's text of a Win32 error number, without its line end.
std::string Win32ErrorText(unsigned long code);

}  // namespace tarv
