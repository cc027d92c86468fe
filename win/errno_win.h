// Win32 error numbers as errno values, mapped once here, so that every
// Windows program of the package reports and exits as on POSIX.
#pragma once

namespace tarv {

// The errno value that stands for a Win32 error number (EIO for one
// without a closer match).
int ErrnoFromWin32(unsigned long error);

}  // namespace tarv
