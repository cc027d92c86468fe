// Windows command lines, free of system calls so that they build and are
// tested everywhere: a child program on Windows gets one string and splits
// it itself, by the rules CommandLineToArgvW and the C runtimes follow.
// Quoting each argument by those rules is what keeps an argument one
// argument, whatever blanks, quotes or backslashes it holds.
#pragma once

#include <string>
#include <vector>

namespace tarv {

// One argument, quoted so that the split gives it back unchanged. Text
// without blanks, tabs, newlines or quotes stays as it is; an empty one
// becomes "". Inside quotes a run of backslashes is doubled only where a
// quote follows it (a quote of the argument, or the closing one).
std::string QuoteWindowsArgument(const std::string& arg);

// The program's name as the first word of a command line: its first word
// ends at the first blank unless quoted, and a quote there takes no
// backslash escapes, so the name is quoted plainly when it holds a blank.
// Windows file names cannot hold a quote; one in `program` gives false.
bool QuoteWindowsProgram(const std::string& program, std::string* out);

// The whole command line: the program's name, then each argument quoted.
// False when the program's name cannot be written (it holds a quote).
bool BuildWindowsCommandLine(const std::string& program, const std::vector<std::string>& args,
                             std::string* out);

}  // namespace tarv
