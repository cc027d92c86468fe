// The notice of a terminal too small for the screen: it says how big the
// terminal must be and how to leave, and Esc, q and Ctrl+C leave it at once
// in both programs.
#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

struct Program {
  const char* name;
  std::string path;
  std::string after_resize;  // what the program shows once it can be seen
};

std::vector<Program> Programs() {
  return {{"tarv", TarvPath(), "Main Menu"},
          {"tarvcfg", TarvcfgPath(), "1) General Configuration"}};
}

std::string Notice(const PtyProgram& p) {
  for (int row = 1; row <= p.rows(); ++row)
    if (p.Row(row).find_first_not_of(' ') != std::string::npos) return p.Row(row);
  return "";
}

TEST(SizeNotice, EscQAndCtrlCLeaveAtOnce) {
  for (const Program& program : Programs()) {
    for (std::string_view quit :
         {term_bytes::Esc, std::string_view("q"), std::string_view("\x03")}) {
      SCOPED_TRACE(std::string(program.name) + " with key " + std::to_string(int{quit[0]}));
      TempDir dir;
      TestConfig config;
      config.downloads.push_back({"S", "Zmodem", "rz"});
      dir.Write("tarv.dat", ConfigText(config));
      PtyProgram p(program.path, ProgramOptions().Cwd(dir.path()).Size(80, 23));
      ASSERT_TRUE(p.WaitForText("Esc, q or Ctrl+C quits.")) << p.Dump();
      EXPECT_EQ(Notice(p).substr(0, 69),
                "Terminal too small: 80x24 needed (now 80x23). Esc, q or Ctrl+C quits.")
          << p.Dump();
      // Other keys wait for the screen, as before.
      p.SendKeys("x");
      p.SendKeys(term_bytes::Enter);
      p.WaitQuiet(100);
      EXPECT_FALSE(p.Exited());
      p.SendKeys(quit);
      auto st = p.WaitExit();
      ASSERT_TRUE(st.has_value()) << "did not end\n" << p.Dump();
      EXPECT_TRUE(st->exited);
      EXPECT_EQ(st->code, 0);
      std::string what;
      EXPECT_TRUE(p.ModesRestored(&what)) << what;
      EXPECT_TRUE(p.CursorVisible());
      EXPECT_EQ(p.CursorPos().second, 2) << "the prompt comes below the notice";
    }
  }
}

TEST(SizeNotice, NarrowTerminalGetsAShortForm) {
  TempDir dir;
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Size(40, 20));
  ASSERT_TRUE(p.WaitForText("Ctrl+C quits.")) << p.Dump();
  EXPECT_EQ(Notice(p), "Need 80x24. Esc, q or Ctrl+C quits.     ") << p.Dump();
  p.SendKeys("q");
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
}

// A resize back to 80x25 carries on where the program was, with the keys
// typed meanwhile.
TEST(SizeNotice, ResizeCarriesOn) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    TestConfig config;
    config.downloads.push_back({"S", "Zmodem", "rz"});
    dir.Write("tarv.dat", ConfigText(config));
    PtyProgram p(program.path, ProgramOptions().Cwd(dir.path()).Size(80, 23));
    ASSERT_TRUE(p.WaitForText("Esc, q or Ctrl+C quits.")) << p.Dump();
    p.Resize(80, 25);
    ASSERT_TRUE(p.WaitForText(program.after_resize)) << p.Dump();
    EXPECT_FALSE(p.Exited());
    p.Resize(80, 23);
    ASSERT_TRUE(p.WaitForText("Esc, q or Ctrl+C quits.")) << p.Dump();
    p.SendKeys("\x03");
    auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << p.Dump();
    EXPECT_EQ(st->code, 0);
    std::string what;
    EXPECT_TRUE(p.ModesRestored(&what)) << what;
  }
}

}  // namespace
}  // namespace tarv::e2e
