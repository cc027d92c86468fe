// A protocol entry's command line made into arguments: the parameters split
// at blanks (double quotes group words), then the placeholders filled in,
// argument by argument, from values the caller computed first. Free of I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// What the placeholders of a template stand for.
struct TemplateValues {
  std::string port;          // %P: the comm port's number
  std::string speed;         // %B: its speed
  std::string download_dir;  // %D: the download directory, as configured
  std::string list_file;     // @LIST: the list file's full path (a value of tarv's own)
  // %R: what asks the program to resume (lrzsz's "-r") on a retry, empty on
  // a first run; a value of tarv's own. A word that is "%R" alone gives no
  // argument at all while this is empty.
  std::string resume;
};

// Splits a parameter text into arguments at blanks; double quotes group
// words (and are removed), so "" gives an empty argument. Blanks at the end
// (the padding of the command line) give no argument, and an unclosed quote
// runs to the end of the text without them.
std::vector<std::string> SplitArguments(std::string_view text);

// The arguments of `parameters` with the placeholders filled in, pass after
// pass (see command_template.cpp), and then the template's own first "%1"
// replaced by `one` (when given): the file name is put in last, so nothing
// in it is ever taken for a placeholder, and a "%1" that came in with a
// filled-in value (a download directory "/dl/100%1off") stays as it is.
std::vector<std::string> FillArguments(const TemplateValues& values, const std::string& parameters,
                                       const std::string* one);

}  // namespace tarv
