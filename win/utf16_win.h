// UTF-8 inside, UTF-16 at the Windows API: the conversions at that boundary.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// Malformed UTF-8 becomes U+FFFD, as does a lone surrogate on the way back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text of a Win32 error number, without its line end.
std::string Win32ErrorText(unsigned long code);

}  // namespace tarv
