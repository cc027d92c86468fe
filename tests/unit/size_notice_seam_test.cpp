// The size notice as the console seam keeps it, on the headless console:
// what every backend shows and which keys leave the program from it.
#include <gtest/gtest.h>

#include "console/console_headless.h"
#include "console/size_notice.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

// A test world whose console starts at `size`: attached again once the
// size is set, as a program's console is attached at its size.
struct Seam : testing::BasicScreenWorld<HeadlessConsole> {
  explicit Seam(ConsoleSize size) {
    con.size = size;
    Use(con);
  }
};

// The next event that is not a change of the window's size.
ConsoleEvent NextNotResize() {
  ConsoleEvent e = NextEvent();
  while (e.kind == ConsoleEvent::Kind::kResize) e = NextEvent();
  return e;
}

TEST(SizeNoticeSeam, ShowsFromTheStartAndHoldsKeysUntilTheScreenFits) {
  Seam s({60, 20});
  EXPECT_EQ(s.con.notice, "Too small: 80x25 needed (now 60x20). Esc, q or Ctrl+C quits.");
  PutText("model");
  s.con.Text("ab");
  s.con.Resize({80, 25});
  s.con.Text("c");
  // The keys typed meanwhile wait; the resize shows the whole model again.
  const ConsoleEvent resized = NextEvent();
  EXPECT_EQ(resized.kind, ConsoleEvent::Kind::kResize);
  EXPECT_EQ(s.con.notice, "");
  EXPECT_EQ(HeadlessConsole::Row(1, 1, 5), "model");
  for (char want : {'a', 'b', 'c'}) {
    const ConsoleEvent e = NextEvent();
    ASSERT_TRUE(e.is_key());
    EXPECT_EQ(e.key, Key::Char(want));
  }
}

TEST(SizeNoticeSeam, EscQAndCtrlCAskToQuitAnyOtherKeyWaits) {
  for (int quit : {27, int{'q'}, 3}) {
    Seam s({80, 25});
    EXPECT_EQ(s.con.notice, "") << "large enough: no notice";
    s.con.Resize({79, 25});
    s.con.Keys({'x', quit});
    EXPECT_EQ(NextNotResize().kind, ConsoleEvent::Kind::kQuit) << quit;
    EXPECT_EQ(s.con.notice,
              "Terminal too small: 80x25 needed (now 79x25). Esc, q or Ctrl+C quits.");
    EXPECT_FALSE(PollEvent()) << "x waits for the screen";
  }
}

TEST(SizeNoticeSeam, NewTextOnEverySizeChangeWhileSmall) {
  Seam s({70, 25});
  s.con.Resize({50, 10});
  s.con.Keys({'q'});
  EXPECT_EQ(NextNotResize().kind, ConsoleEvent::Kind::kQuit);
  EXPECT_EQ(s.con.notice, "Need 80x25 (now 50x10). Esc, q or Ctrl+C quits.");
}

TEST(SizeNoticeSeam, AChildProgramsEndShowsTheNoticeAgain) {
  Seam s({60, 20});
  s.con.notice.clear();  // as if the child wrote over it
  BeginChildProgram(ChildTerminal::kProtocol);
  EndChildProgram();
  EXPECT_EQ(s.con.notice, "Too small: 80x25 needed (now 60x20). Esc, q or Ctrl+C quits.");
}

}  // namespace
}  // namespace tarv
