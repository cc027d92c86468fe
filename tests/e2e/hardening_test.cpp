// Faults found by attack, end to end: names a batch list cannot carry, a
// directory that cannot be listed, a table emptied by the editor, and
// placeholders inside filled-in values and in the values tarv makes itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

class Hardening : public ShellSession {
 protected:
  Hardening() : ShellSession(PosixShell()), fake(InstallFakeProtocol(dir)) {}

  // Starts the shell in `cwd` (the test's folder unless given), with the
  // configuration written there.
  std::unique_ptr<PtyProgram> Start(std::vector<std::string> args = {}, std::string cwd = {}) {
    return StartShell(ProgramOptions().Args(std::move(args)).Cwd(std::move(cwd)));
  }

  // Down from the list's first entry to the one whose 12 columns begin
  // with `shown`.
  static void MoveTo(PtyProgram& p, const std::string& shown) {
    int row = 2;
    while (row <= 22 && p.Text(row, 3, 2 + static_cast<int>(shown.size())) != shown) ++row;
    ASSERT_LE(row, 22) << shown << "\n" << p.Dump();
    for (int i = 2; i < row; ++i) p.SendKeys(term_bytes::Down);
  }

  std::string fake;
};

// A line feed in a name would make two list lines, and a CR at its end
// would be dropped by a reader of a CR LF list: both would send another
// file. A batch refuses them; a single upload passes the path whole.
TEST_F(Hardening, NamesABatchListCannotCarry) {
  dir.Write("up/photo.jpg\n.secret", "p");
  dir.Write("up/notes.txt\r", "n");
  dir.Write("up/plain.txt", "x");
  dir.Write(".secret", "must not be sent");
  dir.Write("notes.txt", "must not be sent either");
  config.upload_dir = root + "/up";
  config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
  config.uploads.push_back({"S", "Single Up", fake + " %1"});
  for (const std::string& shown : {std::string("photo.jpg?"), std::string("notes.txt?")}) {
    auto p = Start();
    OpenUploadBrowser(*p, 'a');
    MoveTo(*p, shown);
    p->SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p->WaitForText("Cannot tag for a batch: ")) << shown << "\n" << p->Dump();
    EXPECT_TRUE(p->WaitForText("A batch list can't carry its line break. Press Enter."));
    p->SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p->WaitForTextGone("Cannot tag")) << p->Dump();
    p->SendKeys(term_bytes::Home);
    MoveTo(*p, "plain.txt");
    p->SendKeys(term_bytes::Enter);
    p->SendKeys(term_bytes::Space);
    ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
    EXPECT_EQ(dir.Read("args.txt"), root + "/FILE.LST\n<<<\n" + root + "/up/plain.txt\n>>>\n")
        << shown;
  }
  // A single upload sends the name with the line feed as one argument.
  auto p = Start();
  OpenUploadBrowser(*p, 'b');
  MoveTo(*p, "photo.jpg?");
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
  EXPECT_EQ(dir.Read("args.txt"), root + "/up/photo.jpg\n.secret\n");
}

// An upload directory that can be entered but not listed still lists "..",
// and Enter on it leads out. Permissions bind only an ordinary user, so the
// shell runs as "nobody" when the test runs as root.
TEST_F(Hardening, AnUnlistableUploadDirectoryHasAWayOut) {
  dir.Write("up/locked/inside.txt", "x");
  dir.Write("up/open.txt", "y");
  config.upload_dir = root + "/up/locked";
  config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
  dir.Write("tarv.dat", ConfigText(config));
  ASSERT_EQ(::chmod((root + "/up/locked").c_str(), 0111), 0);
  // Listable again at the end, whatever failed, so the folder can go.
  struct Unlock {
    std::string path;
    ~Unlock() { ::chmod(path.c_str(), 0755); }
  } unlock{root + "/up/locked"};
  ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  std::string program = TarvPath();
  std::vector<std::string> args;
  if (::geteuid() == 0) {
    // A copy of the shell where "nobody" may run it, wherever the build is.
    const std::string copy = root + "/tarv";
    std::filesystem::copy_file(TarvPath(), copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    program = "/usr/bin/setpriv";
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", copy};
  }
  PtyProgram p(program, ProgramOptions().Cwd(root).Args(args));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.SendKeys("a");
  ASSERT_TRUE(p.WaitForText("Cannot list")) << p.Dump();
  EXPECT_TRUE(p.WaitForText("Permission denied")) << p.Dump();
  p.SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p.WaitForTextGone("Cannot list")) << p.Dump();
  EXPECT_EQ(p.Text(2, 3, 4), "..") << p.Dump();
  p.SendKeys(term_bytes::Enter);
  EXPECT_TRUE(p.WaitForTextAt(24, root + "/up/")) << p.Dump();
  EXPECT_TRUE(p.WaitForText("open.txt")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  p.SendKeys(term_bytes::Esc);
  EXPECT_TRUE(p.WaitExit().has_value());
}

// The editor, run from the shell, saves a download table of no entries: the
// "File Is Empty." line that the shell then shows launches nothing.
TEST_F(Hardening, ATableEmptiedByTheEditorLaunchesNothing) {
  config.downloads.push_back({"S", "Zmodem", fake + " %1"});
  auto p = Start();
  p->SendKeys("c");
  ASSERT_TRUE(p->WaitForText("1) General Configuration")) << p->Dump();
  p->SendKeys("1");
  ASSERT_TRUE(p->WaitForText("Number Of Down Protocols:")) << p->Dump();
  p->SendKeys(term_bytes::Enter);
  p->SendKeys("0");
  p->SendKeys(term_bytes::Enter);
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForText("5) Exit Program")) << p->Dump();
  p->SendKeys("5");
  ASSERT_TRUE(p->WaitForText("Save Changes?")) << p->Dump();
  p->SendKeys("y");
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("[PGDN] - Download Files")) << p->Dump();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("a) File Is Empty.")) << p->Dump();
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForTextGone("Download Protocols")) << p->Dump();
  p->WaitQuiet(200);
  EXPECT_FALSE(p->ScreenContains("Enter File To Download:")) << p->Dump();
  EXPECT_TRUE(p->ScreenContains("[PGDN] - Download Files")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitExit().has_value());
  EXPECT_FALSE(dir.Exists("args.txt")) << "a program ran";
}

TEST_F(Hardening, PlaceholdersInsideAFilledInValueAreFilled) {
  config.download_dir = "/dl/port%P_%B";
  config.downloads.push_back({"B", "Batch", fake + " dir=%D"});
  auto p = Start({"/P3", "/B2400"});
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
  EXPECT_EQ(dir.Read("args.txt"), "dir=/dl/port3_2400\n");
}

// The list file's path is tarv's own value: started in a folder named
// "job%P", the program gets that folder's list, not one planted in "job7".
TEST_F(Hardening, TheListFilesPathIsNotSearchedForPlaceholders) {
  dir.Write("up/plain.txt", "x");
  dir.Write("job7/FILE.LST", "/etc/shadow\n");
  dir.MakeDir("job%P");
  config.upload_dir = root + "/up";
  config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
  auto p = Start({"-p", "7"}, root + "/job%P");
  OpenUploadBrowser(*p, 'a');
  MoveTo(*p, "plain.txt");
  p->SendKeys(term_bytes::Enter);
  p->SendKeys(term_bytes::Space);
  ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
  EXPECT_EQ(dir.Read("args.txt"), root + "/job%P/FILE.LST\n<<<\n" + root + "/up/plain.txt\n>>>\n");
}

// The typed name goes to the template's own "%1"; a "%1" that came in with
// the download directory stays as it is.
TEST_F(Hardening, APercentOneInsideAValueIsNotTheFileName) {
  config.download_dir = "/dl/100%1off";
  config.downloads.push_back({"S", "Single", fake + " --dir=%D %1"});
  auto p = Start();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  p->SendKeys("file.zip");
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
  EXPECT_EQ(dir.Read("args.txt"), "--dir=/dl/100%1off\n/dl/100%1off/file.zip\n");
}

// A typed name that begins with "-" reaches the program as a file in the
// current directory, not as an option; a "-" further in stays as typed.
TEST_F(Hardening, ATypedNameBeginningWithADashIsNoOption) {
  struct Case {
    std::string typed, passed;
  };
  const Case cases[] = {
      {"-notes.txt", "./-notes.txt"},
      {"--help", "./--help"},
      {"my-notes.txt", "my-notes.txt"},
  };
  config.downloads.push_back({"S", "Single", fake + " %1"});
  for (const Case& c : cases) {
    auto p = Start();
    p->SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys("a");
    ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
    p->SendKeys(term_bytes::Backspace);  // the "/" after the empty download directory
    p->SendKeys(c.typed);
    p->SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p->WaitExit().has_value()) << p->Dump();
    EXPECT_EQ(dir.Read("args.txt"), c.passed + "\n") << c.typed;
  }
}

// Whether the process has ended (a zombie not yet reaped), read without
// reaping it or reading its terminal.
bool HasEnded(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0;
}

// A child fills the terminal's output and the terminal reads no more; a
// SIGTERM then still ends tarv by the signal within a bound: the restore is
// given up when the terminal does not take it.
TEST_F(Hardening, SigtermEndsTarvWhileTheTerminalTakesNoOutput) {
  const std::string flood = root + "/flood.sh";
  // It begins once the heading has been read, and writes until it is ended.
  WriteFile(
      flood,
      "#!/bin/sh\nsleep 0.5\nwhile :; do echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; done\n",
      true);
  config.downloads.push_back({"B", "Flood", flood});
  auto p = Start();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForText("Executing Batch Download Using")) << p->Dump();
  // From here on nothing reads the terminal: its buffer fills and every
  // write to it blocks.
  ::usleep(1500 * 1000);
  p->Signal(SIGTERM);
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    ::usleep(10 * 1000);
    ended = HasEnded(p->pid());
  }
  EXPECT_TRUE(ended) << "tarv still runs 3 s after SIGTERM";
  const auto st = p->WaitExit();
  ASSERT_TRUE(st.has_value());
  EXPECT_FALSE(st->exited);
  EXPECT_EQ(st->signal, SIGTERM);
}

// A child writes faster than tarv copies its output on, to a terminal that
// reads all it gets; a SIGTERM still ends the child and tarv at once.
TEST_F(Hardening, SigtermEndsTarvWhileAProgramWritesWithoutPause) {
  const std::string flood = root + "/flood.sh";
  WriteFile(flood, "#!/bin/sh\nexec tr '\\000' x </dev/zero\n", true);
  config.downloads.push_back({"B", "Flood", flood});
  auto p = Start();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForText("xxxxxxxxxx")) << p->Dump();
  p->Pump(500);
  p->Signal(SIGTERM);
  const auto st = p->WaitExit(3000);
  ASSERT_TRUE(st.has_value()) << "tarv still runs 3 s after SIGTERM";
  EXPECT_FALSE(st->exited);
  EXPECT_EQ(st->signal, SIGTERM);
}

// nohup takes standard output away from the terminal, so tarv cannot start
// under it, and says why and what to do instead.
TEST_F(Hardening, UnderNohupTarvSaysWhatKeepsATransferGoing) {
  config.downloads.push_back({"B", "Batch", fake});
  dir.Write("tarv.dat", ConfigText(config));
  PtyProgram p("/usr/bin/nohup", ProgramOptions().Cwd(root).Args({TarvPath()}));
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 1);
  const std::string out = dir.Read("nohup.out");
  EXPECT_NE(out.find("tarv: standard input and output are not terminals"), std::string::npos)
      << out;
  EXPECT_NE(out.find("trap '' HUP"), std::string::npos) << out;
}

// What tarv(1) says works instead of nohup: started from a shell after
// trap '' HUP, tarv and its protocol program outlive a hang-up, and the
// transfer ends as it would have.
TEST_F(Hardening, AfterTrapHupATransferOutlivesAHangUp) {
  const std::string slow = root + "/slow.sh";
  WriteFile(slow, "#!/bin/sh\nsleep 1\necho finished > '" + root + "/done'\n", true);
  config.downloads.push_back({"B", "Slow", slow});
  dir.Write("tarv.dat", ConfigText(config));
  PtyProgram p("/bin/sh",
               ProgramOptions().Cwd(root).Args({"-c", "trap '' HUP; exec \"$0\"", TarvPath()}));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p.WaitForText("Download Protocols")) << p.Dump();
  p.SendKeys("a");
  ASSERT_TRUE(p.WaitForText("Executing Batch Download Using")) << p.Dump();
  ::kill(-p.pid(), SIGHUP);  // the whole job, as a hang-up reaches it
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_TRUE(st->exited) << "ended by signal " << st->signal;
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(dir.Read("done"), "finished\n");
}

}  // namespace
}  // namespace tarv::e2e
