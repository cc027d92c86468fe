// The program's two informational options answer without a terminal; any
// other argument is ignored and the editor starts (and so needs one).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs the built program with stdin from /dev/null and stdout to a pipe, so
// it has no terminal at all.
Result RunTarvcfg(const std::string& args) {
  const std::string program = std::string(TARV_BINARY_DIR) + "/tarvcfg";
  EXPECT_TRUE(std::filesystem::exists(program)) << program << " is not built";
  Result r;
  const std::string command = "'" + program + "' " + args + " </dev/null 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "popen failed";
    return r;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(TarvcfgArgs, HelpAndVersionPrintAndExit) {
  Result help = RunTarvcfg("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tarvcfg", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find("\x1b"), std::string::npos) << "no terminal sequences";
  Result version = RunTarvcfg("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tarvcfg (Tarvane) ") + TARV_VERSION + "\n");
  // The options are found wherever they stand.
  EXPECT_EQ(RunTarvcfg("/x --version").out, version.out);
}

TEST(TarvcfgArgs, OtherArgumentsAreIgnored) {
  Result r = RunTarvcfg("/P2 extra");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("terminal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Usage"), std::string::npos);
}

}  // namespace
