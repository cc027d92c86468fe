// The rules of ARCHITECTURE.md that no compiler sees, read off the tree:
// which rooms a room may include, no platform header in the rooms above the
// seams, no I/O in the model or in what a transfer is, no terminal bytes or
// colour table outside the model and the console, no exit from a library.
// Each rule is a line "Invariant: ..." there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rooms and the rooms each may include, lowest first (the same table
// as ARCHITECTURE.md's and the links of CMakeLists.txt).
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> kAllowed = {
      {"base", {}},
      {"model", {}},
      {"win", {}},
      {"console", {"model", "base"}},
      {"os", {"model", "base", "win"}},
      {"kit", {"console", "model", "base"}},
      {"config", {"os", "model", "base"}},
      {"transfer", {"model", "base"}},
      {"program", {"console", "os", "config", "kit", "model", "base", "win"}},
      {"shell", {"kit", "console", "os", "config", "transfer", "model", "base"}},
      {"editor", {"kit", "console", "os", "config", "model", "base"}},
      {"tarvport", {"base", "win"}},
  };
  return kAllowed;
}

// Includes allowed to one file beyond its room's: a program's main starts
// it through program/; the log line's reader and writer still reach the
// log through the OS seam.
bool AllowedForFile(const std::string& file, const std::string& to) {
  if (to == "program") return file == "shell/tarv_main.cpp" || file == "editor/tarvcfg_main.cpp";
  if (to == "os") return file == "transfer/transfer_log.cpp" || file == "transfer/transfer_log.h";
  return false;
}

bool IsPlatformFile(const std::string& file) {
  const std::string stem = fs::path(file).stem().string();
  return stem.ends_with("_posix") || stem.ends_with("_win");
}

bool HasMain(const std::string& text) {
  return std::regex_search(text, std::regex(R"(\bint\s+main\s*\()"));
}

// The text without its comments, so that a comment may name what the code
// must not do.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What in `text`, the file `file` (a path from the top of the tree), breaks
// a rule; empty when nothing does.
std::vector<std::string> Violations(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  const std::string room = file.substr(0, file.find('/'));
  const auto allowed = AllowedIncludes().find(room);
  if (allowed == AllowedIncludes().end()) return {file + ": not in any room"};
  const std::string code = WithoutComments(text);

  // Invariant: a room includes only the rooms below it that it may use.
  static const std::regex kOwnInclude(R"(#\s*include\s*"([a-z_]+)/)");
  for (std::sregex_iterator it(code.begin(), code.end(), kOwnInclude), end; it != end; ++it) {
    const std::string to = (*it)[1];
    if (to != room && allowed->second.count(to) == 0 && !AllowedForFile(file, to))
      found.push_back(file + ": includes " + to + "/");
  }

  // Invariant: no POSIX or Win32 header above the seams (a base file named
  // for its platform is that platform's half of a portable function).
  static const std::set<std::string> kPortable = {"shell",    "editor", "kit",  "config",
                                                  "transfer", "base",   "model"};
  static const std::regex kPlatformHeader(
      R"(#\s*include\s*<(sys/[a-z_/]+|unistd|fcntl|termios|signal|dirent|pwd|grp|poll|pthread|spawn|dlfcn|langinfo|locale|strings|time|pty|libgen|glob|windows|winbase|wincon|shellapi|io|direct|conio|process)\.h>)");
  if (kPortable.count(room) != 0 && !(room == "base" && IsPlatformFile(file)) &&
      std::regex_search(code, kPlatformHeader))
    found.push_back(file + ": includes a platform header");

  // Invariant: the model and what a transfer is do no I/O.
  if (room == "model" || room == "transfer") {
    static const std::regex kIo(
        R"(#\s*include\s*<(fstream|iostream|filesystem|stdio\.h)>|\b(fopen|freopen|fread|fwrite|fputs|fgets|fprintf|printf|puts|putchar|getchar|fflush|tmpfile)\s*\(|std::(cout|cerr|cin|clog)\b)");
    if (std::regex_search(code, kIo)) found.push_back(file + ": does I/O");
  }

  // Invariant: the console is the one writer of the terminal: no escape
  // sequence and no colour table outside the model and the console.
  if (room != "model" && room != "console") {
    static const std::regex kEscape(R"(\\x1[bB]|\\033|\\u001[bB]|\\e\[|\\x9[bB])");
    static const std::regex kColourTable(R"(0,\s*4,\s*2,\s*6,\s*1,\s*5,\s*3,\s*7)");
    if (std::regex_search(code, kEscape)) found.push_back(file + ": writes an escape sequence");
    if (std::regex_search(code, kColourTable)) found.push_back(file + ": holds a colour table");
  }

  // Invariant: only a main ends the program; a library file returns.
  static const std::regex kExit(
      R"(std::(exit|quick_exit|_Exit|abort)\s*\(|(^|[^\w.>:])exit\s*\(\s*(EXIT_|[0-9]))");
  if (!HasMain(code) && std::regex_search(code, kExit))
    found.push_back(file + ": exits outside a main");
  return found;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ArchitectureTest, EveryRoomKeepsItsRules) {
  const fs::path top = TARV_SOURCE_DIR;
  std::vector<std::string> found;
  std::set<std::string> read;
  for (const auto& [room, unused] : AllowedIncludes()) {
    ASSERT_TRUE(fs::is_directory(top / room)) << "no room " << room << " in " << top;
    for (const auto& entry : fs::directory_iterator(top / room)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string file = room + "/" + entry.path().filename().string();
      read.insert(file);
      for (std::string& v : Violations(file, Read(entry.path()))) found.push_back(std::move(v));
    }
  }
  // The tree was really read: a check of nothing passes for anything.
  ASSERT_GT(read.size(), 80u);
  for (const char* known : {"shell/launch.cpp", "os/relay_posix.cpp", "model/status_overlay.cpp",
                            "transfer/command_template.cpp", "base/text.cpp"})
    EXPECT_EQ(read.count(known), 1u) << known;
  std::string all;
  for (const std::string& v : found) all += v + "\n";
  EXPECT_TRUE(found.empty()) << all;
}

TEST(ArchitectureTest, EachRuleCatchesWhatItForbids) {
  struct Case {
    const char* file;
    const char* text;
    bool breaks;
  };
  const Case cases[] = {
      // The include table, both ways, and a file's own exception.
      {"kit/x.cpp", "#include \"os/os.h\"\n", true},
      {"model/x.cpp", "#include \"console/console.h\"\n", true},
      {"shell/x.cpp", "#include \"program/platform.h\"\n", true},
      {"shell/tarv_main.cpp", "#include \"program/platform.h\"\nint main() {}\n", false},
      {"tarvport/tarvport_win.cpp", "#include \"program/platform.h\"\nint main() {}\n", true},
      {"transfer/command_template.cpp", "#include \"os/os.h\"\n", true},
      {"transfer/transfer_log.cpp", "#include \"os/os.h\"\n", false},
      {"shell/x.cpp", "#include \"kit/modal.h\"\n#include \"transfer/transfer_log.h\"\n", false},
      {"editor/x.cpp", "#include \"transfer/transfer_log.h\"\n", true},
      {"elsewhere/x.cpp", "", true},
      // Platform headers.
      {"shell/x.cpp", "#include <unistd.h>\n", true},
      {"config/x.cpp", "#include <sys/stat.h>\n", true},
      {"editor/x.cpp", "#include <windows.h>\n", true},
      {"base/clock_posix.cpp", "#include <time.h>\n", false},
      {"base/text.cpp", "#include <time.h>\n", true},
      {"os/x.cpp", "#include <unistd.h>\n", false},
      // I/O in the model and the transfer.
      {"model/x.cpp", "#include <fstream>\n", true},
      {"transfer/x.cpp", "void f() { std::fputs(\"a\", stdout); }\n", true},
      {"transfer/x.cpp", "void f() { std::snprintf(b, 3, \"%d\", 1); }\n", false},
      {"kit/x.cpp", "#include <fstream>\n", false},
      // Terminal bytes and colour tables.
      {"os/x.cpp", "const char* s = \"\\x1b[2J\";\n", true},
      {"shell/x.cpp", "const char* s = \"\\033[0m\";\n", true},
      {"os/x.cpp", "constexpr int kOrder[] = {0, 4, 2, 6, 1, 5, 3, 7};\n", true},
      {"console/x.cpp", "const char* s = \"\\x1b[2J\";\n", false},
      {"os/x.cpp", "// the console writes \\x1b[r\nint x;\n", false},
      // Exits.
      {"tarvport/port_options.cpp", "void f() { std::exit(0); }\n", true},
      {"kit/x.cpp", "void f() { exit(1); }\n", true},
      {"os/child_posix.cpp", "void f() { ::_exit(127); }\n", false},
      {"shell/x.cpp", "Exit exit() const; void g() { panel.exit(); }\n", false},
      {"tarvport/tarvport_posix.cpp", "int main() { std::exit(1); }\n", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!Violations(c.file, c.text).empty(), c.breaks) << c.file << ": " << c.text;
}

}  // namespace
