// Transfers run for real: the shell starts the fake protocol program in the
// terminal, and the test reads back the arguments it got, the screen it
// left and how the shell finished (countdown, pause, bells).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

// Each test fills `config` before Start, since later changes to it reach a running shell only when
// the test writes tarv.dat itself. Entries take the letters a, b, c in the order they were added.
class TransferTest : public ShellSession {
 protected:
  // The base class is built first, so `dir` already exists when the fake program is installed in
  // it.
  TransferTest() : ShellSession(PosixShell()), fake(InstallFakeProtocol(dir)) {
    // The blank in the name is deliberate: a path put into a command line must still arrive as one
    // argument.
    dir.MakeDir("my dl");
    config.download_dir = dir / "my dl";
    config.upload_dir = "@";
  }

  // Starts tarv on `config` in the test directory; the fake program ends
  // with `fake_exit`.
  std::unique_ptr<PtyProgram> Start(std::vector<std::string> args = {}, int fake_exit = 0) {
    return StartShell(
        ProgramOptions().Args(std::move(args)).Env("FAKE_EXIT", std::to_string(fake_exit)));
  }

  // PgDn, then the entry's letter.
  void OpenDownload(PtyProgram& p, char letter) {
    // The letter waits until the menu is on the screen. A failed ASSERT here leaves only this
    // helper, and the calling test goes on with its next step.
    p.SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p.WaitForText("Download Protocols")) << p.Dump();
    p.SendKeys(std::string(1, letter));
  }

  // Nullopt means that no arguments file could be read, which the tests take as "the program did
  // not run". An empty vector is different: the program ran without parameters. Each line is one
  // argument, so blanks inside an argument survive.
  std::optional<std::vector<std::string>> RanWith() const {
    auto text = ReadFile(args_file);
    if (!text) return std::nullopt;
    return SplitLines(*text);
  }

  // The start of a command line; tests append the parameters with a leading blank.
  std::string fake;
};

TEST_F(TransferTest, SingleDownloadFillsEveryPlaceholder) {
  // With /P2 and /B2400, %P gives 2 and %B gives 2400, also inside a word: "port=%P,%B" becomes
  // "port=2,2400". %D gives the download directory, @LIST the path of FILE.LST and %1 the file
  // entered in the field.
  config.downloads.push_back({"S", "Fake Zmodem", fake + " %P %B %D @LIST port=%P,%B %1"});
  auto p = Start({"/P2", "/B2400"});
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  // The field is prefilled with the download directory and "/".
  std::string prefill = dir / "my dl/";
  ASSERT_TRUE(p->WaitForTextAt(11, prefill)) << p->Dump();
  // Text takes a row and then an inclusive range of columns, so n characters from column 12 end at
  // column 11 + n.
  EXPECT_EQ(p->Text(11, 12, 11 + static_cast<int>(prefill.size())), prefill);
  // Cell takes the column first and then the row, the reverse of Text.
  EXPECT_EQ(p->Cell(12, 11).bg, 7);
  EXPECT_TRUE(p->CursorVisible());
  // The keys are added to the prefilled directory, so the result has blanks in both the directory
  // and the file name and must still be a single argument.
  p->SendKeys("my file.zip");
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p);

  auto ran = RanWith();
  ASSERT_TRUE(ran.has_value()) << "the protocol program did not run\n" << p->Dump();
  std::vector<std::string> want = {
      "2", "2400", dir / "my dl", dir / "FILE.LST", "port=2,2400", dir / "my dl/my file.zip"};
  EXPECT_EQ(*ran, want);
  EXPECT_NE(p->Row(1).find("Executing Single Download Using Fake Zmodem"), std::string::npos)
      << p->Dump();
  EXPECT_EQ(p->Cell(1, 1).bg, 1);
  // The program's output stays under the heading.
  EXPECT_EQ(p->Row(2).substr(0, 17), "fake protocol ran") << p->Dump();
}

// A transfer's program that reads the keyboard gets the keys typed while it
// runs, through the pseudo-terminal it runs on, once each: nothing echoes
// them on the way.
TEST_F(TransferTest, TheProgramGetsTheKeysTypedWhileItRuns) {
  WriteFile(dir / "ask.sh",
            "#!/bin/sh\n"
            "echo ready\n"
            "IFS= read -r line\n"
            "echo \"got:$line\"\n",
            true);
  config.downloads.push_back({"S", "Asks", dir / "ask.sh %1"});
  auto p = Start();
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("ready")) << p->Dump();
  p->SendKeys("hello there\r");
  ExpectEndsWithZero(*p);
  EXPECT_TRUE(p->ScreenContains("got:hello there")) << p->Dump();
  int seen = 0;
  for (int row = 1; row <= 25; ++row) seen += p->Row(row).find("hello") != std::string::npos;
  EXPECT_EQ(seen, 1) << "the keys were echoed\n" << p->Dump();
}

// A SIGINT from outside cancels a transfer as Ctrl+C does: its program is
// ended (it waits for a line that never comes), row 1 says cancelled and
// tarv goes on to the red countdown.
TEST_F(TransferTest, SigintFromOutsideCancelsTheTransfer) {
  WriteFile(dir / "wait.sh", "#!/bin/sh\necho waiting\nIFS= read -r line\n", true);
  config.downloads.push_back({"S", "Waits", dir / "wait.sh %1"});
  config.pause_type = 2;
  config.seconds = 1;
  auto p = Start();
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("waiting")) << p->Dump();
  ASSERT_EQ(kill(p->pid(), SIGINT), 0);
  ASSERT_TRUE(p->WaitForText("Exiting Program In")) << p->Dump();
  EXPECT_NE(p->Row(1).find("  Cancelled"), std::string::npos) << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 12) << "the red countdown\n" << p->Dump();
  ExpectEndsWithZero(*p);
}

// A batch download asks for no file name, so %1 has nothing to stand for and is passed on
// literally, while %D in the same line is still replaced.
TEST_F(TransferTest, BatchDownloadKeepsPercentOne) {
  config.downloads.push_back({"S", "Single", fake + " %1"});
  config.downloads.push_back({"B", "Fake Batch", fake + " %1 %D"});
  auto p = Start();
  OpenDownload(*p, 'b');
  ExpectEndsWithZero(*p);
  auto ran = RanWith();
  ASSERT_TRUE(ran.has_value()) << p->Dump();
  EXPECT_EQ(*ran, (std::vector<std::string>{"%1", dir / "my dl"}));
  EXPECT_NE(p->Row(1).find("Executing Batch Download Using Fake Batch"), std::string::npos)
      << p->Dump();
  EXPECT_EQ(p->Row(2).substr(0, 17), "fake protocol ran") << p->Dump();
}

TEST_F(TransferTest, KindLRunsWithoutSubstitution) {
  struct Case {
    std::string params;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {" /X %P", {}},            // an upper-case X anywhere: no parameters at all
      {" -x %P", {"-x", "%P"}},  // a lower-case x: as written, unsubstituted
  };
  for (const Case& c : cases) {
    // The list is replaced, not extended, so that 'a' picks the current case's entry.
    config.downloads = {{"L", "Loader", fake + c.params}};
    // Without this, the second case could read the arguments left by the first and pass without a
    // run.
    std::remove(args_file.c_str());
    // The port is given so that a wrong substitution would show: the second case would then get
    // "2" in place of "%P".
    auto p = Start({"/P2"});
    OpenDownload(*p, 'a');
    ExpectEndsWithZero(*p);
    auto ran = RanWith();
    ASSERT_TRUE(ran.has_value()) << c.params << "\n" << p->Dump();
    EXPECT_EQ(*ran, c.want) << c.params;
    EXPECT_NE(p->Row(1).find("Loading Program...Please wait..."), std::string::npos) << p->Dump();
  }
}

TEST_F(TransferTest, KindsThatRunNothing) {
  config.downloads.push_back({"Q", "Unavailable", fake + " %1"});
  config.downloads.push_back({"S", "No Name", fake + " %P"});
  config.downloads.push_back({"X", "Leave", fake + " %1"});
  auto p = Start();

  // Q: a message, Enter, back on the main menu.
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("Protocol Unavailable For Transfer. Press Enter.")) << p->Dump();
  p->SendKeys("x");
  p->SendKeys(term_bytes::Enter);
  // The old menu must be gone before the next OpenDownload, which would otherwise find its title
  // still on the screen and send the letter too early.
  ASSERT_TRUE(p->WaitForTextGone("Download Protocols")) << p->Dump();
  EXPECT_TRUE(p->ScreenContains("Main Menu"));

  // A single transfer without "%1".
  OpenDownload(*p, 'b');
  ASSERT_TRUE(p->WaitForText("Error in Config Files, Missing %1. Press Enter.")) << p->Dump();
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForTextGone("Download Protocols")) << p->Dump();
  EXPECT_TRUE(p->ScreenContains("Main Menu"));
  EXPECT_FALSE(p->Exited());

  // X: the shell ends at once.
  OpenDownload(*p, 'c');
  ASSERT_TRUE(p->WaitForText("Finished.")) << p->Dump();
  ExpectEndsWithZero(*p);
  // Nothing removes the arguments file during this test, so this one check covers all three
  // entries.
  EXPECT_FALSE(RanWith().has_value()) << "a protocol program ran";
}

TEST_F(TransferTest, EscInTheFileFieldReturnsToTheMainMenu) {
  config.downloads.push_back({"S", "Fake Zmodem", fake + " %1"});
  auto p = Start();
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  p->SendKeys("abc");
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Enter File To Download:")) << p->Dump();
  // Lets the repainting settle, so that the checks for absent text don't look at a half-drawn
  // screen.
  p->WaitQuiet(100);
  EXPECT_TRUE(p->ScreenContains("Main Menu")) << p->Dump();
  EXPECT_FALSE(p->ScreenContains("Download Protocols")) << p->Dump();
  EXPECT_FALSE(p->CursorVisible());
  EXPECT_FALSE(RanWith().has_value());
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
}

TEST_F(TransferTest, SpaceRevisesTheCommandLineForThisRunOnly) {
  config.downloads.push_back({"B", "Fake Batch", fake + " one      "});
  auto p = Start();
  // Read once the shell is running but before any key is sent, as the reference for the comparison
  // at the end.
  const std::string before = dir.Read("tarv.dat");
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys(term_bytes::Space);
  ASSERT_TRUE(p->WaitForTextAt(3, "Revising: Fake Batch")) << p->Dump();
  // The line without its trailing blanks, the cursor right after it.
  std::string shown = fake + " one";
  EXPECT_EQ(p->Text(5, 2, 1 + static_cast<int>(shown.size())), shown) << p->Dump();
  // CursorPos is column, then row. The text starts in column 2, so with n characters the cursor
  // stands in column 2 + n of row 5.
  EXPECT_EQ(p->CursorPos(), std::make_pair(2 + static_cast<int>(shown.size()), 5));
  // The blank is typed because the field dropped the trailing ones; without it the argument would
  // be "onetwo".
  p->SendKeys(" two");
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p);
  auto ran = RanWith();
  ASSERT_TRUE(ran.has_value()) << p->Dump();
  EXPECT_EQ(*ran, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(dir.Read("tarv.dat"), before) << "the revision reached the file";
}

struct FinishCase {
  int fake_exit;
  int colour;  // of the countdown and the pause line
};

TEST_F(TransferTest, CountdownColourFollowsTheExitCode) {
  const FinishCase cases[] = {{3, 12}, {0, 9}};
  for (const FinishCase& c : cases) {
    config.downloads = {{"B", "Fake Batch", fake + " x"}};
    config.pause_type = 2;
    config.seconds = 2;
    auto p = Start({}, c.fake_exit);
    OpenDownload(*p, 'a');
    // After a failure the line offers R, the retry.
    ASSERT_TRUE(p->WaitForTextAt(
        25, c.fake_exit == 0
                ? "Exiting Program In 2 seconds...press enter to bypass...esc to pause.  "
                : "Exiting Program In 2 seconds...enter to bypass...esc to pause...R to retry.  "))
        << "exit " << c.fake_exit << "\n"
        << p->Dump();
    EXPECT_EQ(p->Cell(1, 25).fg, c.colour) << "exit " << c.fake_exit;
    EXPECT_EQ(p->Cell(1, 25).bg, 0) << "exit " << c.fake_exit;
    EXPECT_FALSE(p->Cell(1, 25).blink);
    // The countdown comes right under what the program wrote.
    EXPECT_TRUE(p->ScreenContains("fake protocol ran")) << p->Dump();
    // Two seconds count down on their own, without a pause.
    auto st = p->WaitExit(4000);
    ASSERT_TRUE(st.has_value()) << "exit " << c.fake_exit << "\n" << p->Dump();
    EXPECT_EQ(st->code, 0);
    // The shell's prompt comes at the start of a fresh line, under the
    // countdown: on this terminal of 25 rows the screen went up by one.
    EXPECT_NE(p->Row(24).find("Exiting Program In 1 seconds"), std::string::npos) << p->Dump();
    EXPECT_EQ(p->CursorPos(), std::make_pair(1, 25)) << p->Dump();
    EXPECT_EQ(p->Row(25), std::string(80, ' ')) << p->Dump();
    EXPECT_TRUE(p->CursorVisible());
  }
}

TEST_F(TransferTest, EscTurnsTheCountdownIntoThePause) {
  config.downloads = {{"B", "Fake Batch", fake + " x"}};
  config.pause_type = 2;
  config.seconds = 30;
  auto p = Start({}, 3);
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForTextAt(25, "Exiting Program In 30 seconds")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextAt(25, "<Pausing - press enter to continue, R to retry.>"))
      << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 12);
  EXPECT_TRUE(p->Cell(1, 25).blink);
  p->SendKeys("x");
  p->Pump(150);
  EXPECT_FALSE(p->Exited());
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p);
}

TEST_F(TransferTest, PauseLineWaitsForEnterAndBellsRing) {
  config.downloads = {{"B", "Fake Batch", fake + " x"}};
  config.pause_type = 1;
  config.beep = 1;
  auto p = Start();
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForTextAt(25, "<Pausing - press enter to continue.>")) << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 9);
  EXPECT_TRUE(p->Cell(1, 25).blink);
  EXPECT_TRUE(p->ScreenContains("fake protocol ran"));
  p->SendKeys(term_bytes::Space);
  p->Pump(150);
  EXPECT_FALSE(p->Exited()) << "a key other than Enter ended the pause";
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p);
  // The raw count takes in each BEL byte of the output, and the terminal's own count below must
  // agree with it.
  EXPECT_EQ(std::count(p->RawOutput().begin(), p->RawOutput().end(), '\a'), 5);
  EXPECT_EQ(p->Bells(), 5);
}

TEST_F(TransferTest, NoBellsWhenNotAsked) {
  config.downloads = {{"B", "Fake Batch", fake + " x"}};
  // Neither `beep` nor `pause_type` is set here, and the shell ends without a further key.
  auto p = Start();
  OpenDownload(*p, 'a');
  ExpectEndsWithZero(*p);
  EXPECT_EQ(p->Bells(), 0);
}

TEST_F(TransferTest, UnstartableProgramIsNamed) {
  config.downloads = {{"B", "Missing", "tarv-no-such-protocol x"}};
  config.pause_type = 2;
  config.seconds = 2;
  auto p = Start();
  OpenDownload(*p, 'a');
  ASSERT_TRUE(p->WaitForText("tarv-no-such-protocol")) << p->Dump();
  bool named = false;
  // The name and "not found" must stand in the same row, so a name shown elsewhere on the screen
  // doesn't count as the message.
  for (int row = 1; row <= 25; ++row) {
    std::string r = p->Row(row);
    if (r.find("tarv-no-such-protocol") != std::string::npos &&
        r.find("not found") != std::string::npos)
      named = true;
  }
  EXPECT_TRUE(named) << p->Dump();
  // It counts as a failed run: the countdown is red.
  ASSERT_TRUE(p->WaitForTextAt(25, "Exiting Program In")) << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 12);
  ExpectEndsWithZero(*p);
}

// With --again the main menu comes back after each finish, drawn over the
// program's output and read from the file as it then is; Esc ends.
TEST_F(TransferTest, AgainComesBackAfterEachTransfer) {
  config.downloads = {{"B", "First Batch", fake + " one"}};
  config.pause_type = 2;
  config.seconds = 30;
  auto p = Start({"--again"});
  OpenDownload(*p, 'a');
  // The countdown says where it leads.
  ASSERT_TRUE(p->WaitForTextAt(
      25, "Back To The Menu In 30 seconds...press enter to bypass...esc to pause.  "))
      << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 9);
  EXPECT_EQ(*RanWith(), std::vector<std::string>{"one"});
  // The file changes before the finish is over: the menu reads it then.
  config.downloads = {{"B", "Second Batch", fake + " two"}};
  config.pause_type = 1;
  dir.Write("tarv.dat", ConfigText(config));
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("Main Menu")) << p->Dump();
  p->WaitQuiet(100);
  EXPECT_FALSE(p->ScreenContains("fake protocol ran")) << p->Dump();
  EXPECT_FALSE(p->ScreenContains("Executing")) << p->Dump();
  EXPECT_FALSE(p->CursorVisible());

  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Second Batch")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForTextAt(25, "<Pausing - press enter to continue.>")) << p->Dump();
  EXPECT_EQ(*RanWith(), std::vector<std::string>{"two"});
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("Main Menu")) << p->Dump();
  p->WaitQuiet(100);
  EXPECT_FALSE(p->ScreenContains("Pausing")) << p->Dump();
  EXPECT_FALSE(p->Exited());
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForText("Finished.")) << p->Dump();
  ExpectEndsWithZero(*p);
}

}  // namespace
}  // namespace tarv::e2e
