// Real transfers: tarv in a pseudo-terminal, driven by keys as a user would,
// runs the example templates through tarvport and lrzsz over a virtual
// null-modem cable. The cable is socat's pseudo-terminal (the near end, where
// the templates' device points) with the far end's lrzsz program as socat's
// EXEC child on a socket pair. A pty on both ends loses the receiver's last
// ACK when it exits, which a real line never does, so only the near end is a
// pty. Every test lays a fresh cable and stops all of it by process group.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"
#include "support/ser2net.h"
#include "support/transfer_rows.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The example configuration's protocols, as they stand: "%P" is the comm
// port number, which the test's ports file gives the cable's near end.
ProtocolTables LoadExampleProtocols() {
  ProtocolTables out = ReadProtocolTables(SourcePath("examples/tarv.dat"));
  EXPECT_TRUE(out.whole) << "examples/tarv.dat is missing, cut short or has lines after its last "
                            "protocol";
  for (const auto* table : {&out.downloads, &out.uploads})
    for (const ProtocolLine& p : *table) {
      EXPECT_LE(p.name.size(), 20u) << p.name;
      EXPECT_LE(p.command.size(), 78u) << p.command;
      EXPECT_EQ(p.command.rfind("tarvport ", 0), 0u) << p.command;
      // The comm port number picks the device (the test's ports file); a
      // text entry (tarvport --send-text) ends with them.
      EXPECT_TRUE(p.command.find(" %P %B ") != std::string::npos || p.command.ends_with(" %P %B"))
          << p.command;
    }
  return out;
}

bool InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A line far slower than a pseudo-terminal: 512 bytes every 10 ms at most.
constexpr const char* kSlowPipe =
    "perl -e '$|=1; while (sysread(STDIN, $b, 512)) { syswrite(STDOUT, $b); "
    "select(undef, undef, undef, 0.01) }'";

void ExpectCancelled(PtyProgram& tarv, Cable& cable, const TempDir& dir, const std::string& keys,
                     const std::string& far_words);

class LrzszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"socat", "sz", "rz", "sb", "rb", "sx", "rx"})
      ASSERT_TRUE(InPath(tool)) << tool << " is missing: install lrzsz and socat "
                                << "(tools/install-deps.sh)";
    protocols_ = LoadExampleProtocols();
    ASSERT_FALSE(HasFailure());
    dir_.MakeDir("up");
    dir_.MakeDir("down");
    dir_.MakeDir("far/inbox");
    dir_.MakeDir("far/outbox");
    // A one-second countdown: its first step shows the colour, and then the
    // shell ends by itself.
    WriteConfig(1);
    dir_.Write("config/tarvane/ports", "1 " + dir_ / "ttyUSB1" + "\n");
    dir_.MakeDir("locks");
  }

  // tarv with port 1 (the cable's ttyUSB1) and a menu open at once: "/S"
  // uploads, "/R" downloads. tarvport comes from the build, as an installed
  // one would from beside tarv.
  // tarv.dat with the example's protocols and a countdown of `seconds`.
  void WriteConfig(int seconds) {
    TestConfig config;
    config.download_dir = dir_ / "down";
    config.upload_dir = dir_ / "up";
    config.pause_type = 2;
    config.seconds = seconds;
    config.downloads = protocols_.downloads;
    config.uploads = protocols_.uploads;
    dir_.Write("tarv.dat", ConfigText(config));
  }

  std::unique_ptr<PtyProgram> StartTarv(const std::string& menu) {
    const char* path = std::getenv("PATH");
    auto p = std::make_unique<PtyProgram>(
        TarvPath(), ProgramOptions()
                        .Args({"/P1", "/B115200", menu})
                        // One row more than the screen: the line end tarv
                        // leaves after the countdown scrolls nothing away.
                        .Size(80, 26)
                        .Cwd(dir_.path())
                        .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + (path ? path : ""))
                        // The ports file, and lock files of the test's own: a lock
                        // LCK..ttyUSB1 in /var/lock would be every test's.
                        .Env("XDG_CONFIG_HOME", dir_ / "config")
                        .Env("TARVPORT_LOCK_DIR", dir_ / "locks"));
    const char* title = menu == "/S" ? "Upload Protocols" : "Download Protocols";
    EXPECT_TRUE(p->WaitForText(title)) << p->Dump();
    return p;
  }

  // The browser starts in "up", whose list is ".." and then the files in
  // byte order: `moves` Downs from "..", then Enter tags.
  static void TagFile(PtyProgram& p, int moves) {
    for (int i = 0; i < moves; ++i) p.SendKeys(term_bytes::Down);
    p.SendKeys(term_bytes::Enter);
  }

  friend void ExpectCancelled(PtyProgram&, Cable&, const TempDir&, const std::string&,
                              const std::string&);

  // The shell ran the program and counted down in light blue (success) or
  // light red (failure), then ended with 0.
  static void ExpectFinished(PtyProgram& p, bool success, int timeout_ms = 60000) {
    auto st = p.WaitExit(timeout_ms);
    ASSERT_TRUE(st.has_value()) << "tarv did not end\n" << p.Dump();
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
    EXPECT_EQ(p.Text(25, 1, 28), "Exiting Program In 1 seconds") << p.Dump();
    EXPECT_EQ(p.Cell(1, 25).fg, success ? 9 : 12) << p.Dump();
  }

  // The far end is not waited for: a sender's last frames can still be in
  // the pty when it exits, and are lost with it, so a far receiver may wait
  // for them in vain although it has written the whole file.
  void ExpectSameFile(const std::string& received, const std::string& source) {
    auto want = ReadFile(dir_ / source);
    ASSERT_TRUE(want.has_value()) << source;
    std::optional<std::string> got;
    auto end = Clock::now() + std::chrono::seconds(10);
    do {
      got = ReadFile(dir_ / received);
      if (got && got->size() >= want->size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    ASSERT_TRUE(got.has_value()) << received << " did not arrive";
    EXPECT_EQ(got->size(), want->size()) << received;
    EXPECT_TRUE(*got == *want) << received << " differs from " << source;
  }

  TempDir dir_;
  ProtocolTables protocols_;
};

TEST_F(LrzszTest, ZmodemSingleUpload) {
  dir_.Write("up/report.bin", RandomBytes(200000, 1));
  Cable cable(dir_, "cd far/inbox && exec rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Single Upload Using Zmodem") << tarv->Dump();
  ExpectSameFile("far/inbox/report.bin", "up/report.bin");
}

TEST_F(LrzszTest, ZmodemBatchUploadOfThreeFiles) {
  // Listed as "..", then byte order: grüße..., plain.bin, with blanks.bin.
  dir_.Write("up/plain.bin", RandomBytes(65536, 2));
  dir_.Write("up/with blanks.bin", RandomBytes(100000, 3));
  dir_.Write("up/grüße ünï.bin", RandomBytes(3000, 4));
  Cable cable(dir_, "cd far/inbox && exec rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("b");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);  // tagging moves the cursor on, so the next two follow
  tarv->SendKeys(term_bytes::Enter);
  tarv->SendKeys(term_bytes::Enter);
  tarv->SendKeys(term_bytes::Space);
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Upload Using Zmodem, many files") << tarv->Dump();
  for (const char* name : {"plain.bin", "with blanks.bin", "grüße ünï.bin"})
    ExpectSameFile(std::string("far/inbox/") + name, std::string("up/") + name);
  EXPECT_FALSE(dir_.Exists("FILE.LST")) << "the list file outlived the transfer";
}

TEST_F(LrzszTest, ZmodemDownloadIntoTheDownloadDirectory) {
  dir_.Write("far/outbox/sample.bin", RandomBytes(150000, 5));
  Cable cable(dir_, "cd far/outbox && exec sz -b sample.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("a");
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Download Using Zmodem") << tarv->Dump();
  ExpectSameFile("down/sample.bin", "far/outbox/sample.bin");
}

// The field starts with the download directory, an absolute path, which
// rx takes only because the template unrestricts it; the typed name holds a
// blank and still reaches rx as one argument.
TEST_F(LrzszTest, XmodemSingleDownloadWithATypedName) {
  dir_.Write("far/outbox/sample.bin", RandomBytes(size_t{128} * 100, 6));
  Cable cable(dir_, "cd far/outbox && exec sx -b sample.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("c");
  ASSERT_TRUE(tarv->WaitForText("Enter File To Download:")) << tarv->Dump();
  ASSERT_TRUE(tarv->ScreenContains(dir_ / "down/")) << tarv->Dump();
  tarv->SendKeys("typed copy.bin");
  tarv->SendKeys(term_bytes::Enter);
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Single Download Using Xmodem") << tarv->Dump();
  ExpectSameFile("down/typed copy.bin", "far/outbox/sample.bin");
}

TEST_F(LrzszTest, YmodemBatchUpload) {
  dir_.Write("up/first.bin", RandomBytes(5000, 7));
  dir_.Write("up/second.bin", RandomBytes(40000, 8));
  Cable cable(dir_, "cd far/inbox && exec rb -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("d");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  tarv->SendKeys(term_bytes::Enter);
  tarv->SendKeys(term_bytes::Space);
  ExpectFinished(*tarv, true);
  ExpectSameFile("far/inbox/first.bin", "up/first.bin");
  ExpectSameFile("far/inbox/second.bin", "up/second.bin");
}

TEST_F(LrzszTest, YmodemDownload) {
  dir_.Write("far/outbox/notes.txt", RandomBytes(7777, 9));
  Cable cable(dir_, "cd far/outbox && exec sb -b notes.txt");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("b");
  ExpectFinished(*tarv, true);
  ExpectSameFile("down/notes.txt", "far/outbox/notes.txt");
}

// XMODEM pads the last block to 128 bytes, so the file is a whole number of
// blocks to arrive byte for byte.
TEST_F(LrzszTest, XmodemSingleUpload) {
  dir_.Write("up/blocks.bin", RandomBytes(size_t{128} * 64, 10));
  Cable cable(dir_, "cd far/inbox && exec rx -b got.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("e");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectFinished(*tarv, true);
  ExpectSameFile("far/inbox/got.bin", "up/blocks.bin");
}

// Nobody answers on the far end: sz gives up by itself (after 30 s) and the
// countdown is red.
TEST_F(LrzszTest, AnUploadWithNoFarEndFailsWithTheRedCountdown) {
  dir_.Write("up/lonely.bin", RandomBytes(1000, 11));
  Cable cable(dir_, "exec sleep 300");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectFinished(*tarv, false, 90000);
  // sz's own reason, in words, and the retry it made.
  EXPECT_EQ(AfterHeading(*tarv), "Failed: timed out, 1 retry") << tarv->Dump();
}

// sx waits for a receiver forever; Ctrl+C on the user's terminal cancels
// it and does not end tarv, which goes on to the red countdown.
TEST_F(LrzszTest, CtrlCCancelsAProgramThatWaitsForever) {
  dir_.Write("up/waiting.bin", RandomBytes(1280, 12));
  Cable cable(dir_, "exec sleep 300");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("e");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  // The raw output, as the line may wrap anywhere on the screen.
  ASSERT_TRUE(tarv->WaitUntil(
      [&] { return tarv->RawContains("Give your local XMODEM receive command now"); }, 10000))
      << tarv->Dump();
  tarv->SendKeys("\x03");
  ExpectFinished(*tarv, false, 10000);
  EXPECT_EQ(AfterHeading(*tarv), "Cancelled after 0 bytes in 0:00") << tarv->Dump();
}

// The RTS/CTS entries: a pseudo-terminal keeps the flag (and has no lines
// to honour it with), so the transfer goes through as on a plain line.
TEST_F(LrzszTest, ZmodemBatchUploadWithRtsCts) {
  dir_.Write("up/one.bin", RandomBytes(30000, 13));
  dir_.Write("up/two.bin", RandomBytes(70000, 14));
  Cable cable(dir_, "cd far/inbox && exec rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("g");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  tarv->SendKeys(term_bytes::Enter);
  tarv->SendKeys(term_bytes::Space);
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Upload Using Zmodem RTS/CTS") << tarv->Dump();
  ExpectSameFile("far/inbox/one.bin", "up/one.bin");
  ExpectSameFile("far/inbox/two.bin", "up/two.bin");
}

TEST_F(LrzszTest, ZmodemDownloadWithRtsCts) {
  dir_.Write("far/outbox/flow.bin", RandomBytes(90000, 15));
  Cable cable(dir_, "cd far/outbox && exec sz -b flow.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("e");
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Download Using Zmodem RTS/CTS") << tarv->Dump();
  ExpectSameFile("down/flow.bin", "far/outbox/flow.bin");
}

// A pseudo-terminal cannot carry 7E1: the Kermit entries end in tarvport's
// line, before any Kermit program is looked for, and the red countdown.
TEST_F(LrzszTest, The7E1EntriesAreRefusedOnAPseudoTerminal) {
  dir_.Write("up/seven.txt", "x");
  for (const char* menu : {"/S", "/R"}) {
    Cable cable(dir_, "exec sleep 300");
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    auto tarv = StartTarv(menu);
    if (std::string(menu) == "/S") {
      tarv->SendKeys("f");
      ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
      TagFile(*tarv, 1);
    } else {
      tarv->SendKeys("d");
    }
    ExpectFinished(*tarv, false, 10000);
    EXPECT_TRUE(
        tarv->ScreenContains("tarvport: " + dir_ / "ttyUSB1" + " does not take 7 data bits"))
        << tarv->Dump();
  }
}

// While a slow transfer runs, row 1 keeps the heading and shows the
// progress right-aligned to column 80; after it, what moved.
void ExpectProgressOnRowOne(PtyProgram& p, const std::string& heading, const std::string& size) {
  ASSERT_TRUE(p.WaitUntil([&] { return AfterHeading(p).find('%') != std::string::npos; }, 15000))
      << p.Dump();
  const std::string status = AfterHeading(p);
  EXPECT_EQ(Heading(p), heading) << p.Dump();
  EXPECT_NE(status.find(" B"), std::string::npos) << status;
  EXPECT_NE(status.find(" B/s"), std::string::npos) << status;
  EXPECT_NE(status.find("ETA "), std::string::npos) << status;
  EXPECT_NE(p.Row(1).back(), ' ') << "right-aligned to column 80\n" << p.Dump();
  for (int col : {1, 60, 80}) {
    EXPECT_EQ(p.Cell(col, 1).fg, 15) << col;
    EXPECT_EQ(p.Cell(col, 1).bg, 1) << col;
  }
  // A later status than the first.
  ASSERT_TRUE(p.WaitUntil([&] { return AfterHeading(p) != status; }, 5000)) << p.Dump();
  (void)size;
}

TEST_F(LrzszTest, ASlowZmodemDownloadShowsItsProgressAndThenItsResult) {
  dir_.Write("far/outbox/slow.bin", RandomBytes(150000, 21));
  Cable cable(dir_, std::string("cd far/outbox && sz -b slow.bin | ") + kSlowPipe);
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("a");
  ExpectProgressOnRowOne(*tarv, "Executing Batch Download Using Zmodem", "150,000");
  ExpectFinished(*tarv, true);
  const std::string result = AfterHeading(*tarv);
  EXPECT_EQ(result.rfind("1 file", 0), 0u) << tarv->Dump();
  EXPECT_NE(result.find("150,000 "), std::string::npos) << tarv->Dump();
  EXPECT_EQ(Heading(*tarv), "Executing Batch Download Using Zmodem") << tarv->Dump();
  ExpectSameFile("down/slow.bin", "far/outbox/slow.bin");
}

TEST_F(LrzszTest, ASlowZmodemUploadShowsItsProgressAndThenItsResult) {
  dir_.Write("up/slow.bin", RandomBytes(150000, 22));
  Cable cable(dir_, std::string("cd far/inbox && ") + kSlowPipe + " | rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectProgressOnRowOne(*tarv, "Executing Single Upload Using Zmodem", "150,000");
  ExpectFinished(*tarv, true);
  const std::string result = AfterHeading(*tarv);
  EXPECT_EQ(result.rfind("1 file", 0), 0u) << tarv->Dump();
  EXPECT_NE(result.find("150,000 "), std::string::npos) << tarv->Dump();
  ExpectSameFile("far/inbox/slow.bin", "up/slow.bin");
}

// An upload cut at half its size by the far end's death (a board reset): R
// on the red countdown runs it again once the line is back, the template's
// %R makes the retry "sz -r", and the far end's "rz -r" takes the file up
// where its copy ends. The file is whole at the end, byte for byte, the
// retry sent only the rest, and the log has both runs.
TEST_F(LrzszTest, RAfterAnUploadCutByTheFarEndResumesIt) {
  const size_t kSize = 400000;
  dir_.Write("up/image.bin", RandomBytes(kSize, 31));
  // A countdown long enough to answer.
  WriteConfig(60);
  ASSERT_NE(protocols_.uploads[0].command.find(" sz %R "), std::string::npos)
      << "upload a is not the resuming Zmodem entry: " << protocols_.uploads[0].command;
  auto tarv = StartTarv("/S");
  struct stat st {};
  {
    // The far end's receiver on a slowed line, its pid where the test can
    // reach it. It dies at once, as a board reset would: a signal it
    // catches has it write out what it holds from inside the handler,
    // which may leave its copy damaged. At the end of this scope the cable
    // goes, and everything at the far end with it.
    Cable cable(dir_, std::string("cd far/inbox && ") + kSlowPipe +
                          " | sh -c 'echo $$ > ../../rz.pid; exec rz -r -b'");
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    tarv->SendKeys("a");
    ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
    TagFile(*tarv, 1);
    ASSERT_TRUE(tarv->WaitUntil(
        [&] {
          return stat((dir_ / "far/inbox/image.bin").c_str(), &st) == 0 &&
                 st.st_size >= static_cast<off_t>(kSize / 2);
        },
        30000))
        << tarv->Dump();
    const auto pid = ReadFile(dir_ / "rz.pid");
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(kill(static_cast<pid_t>(std::stol(*pid)), SIGKILL), 0);
  }
  ASSERT_TRUE(tarv->WaitForTextAt(
      25, "Exiting Program In 60 seconds...enter to bypass...esc to pause...R to retry.", 60000))
      << tarv->Dump();
  EXPECT_EQ(tarv->Cell(1, 25).fg, 12);
  EXPECT_EQ(AfterHeading(*tarv).rfind("Failed", 0), 0u) << tarv->Dump();
  ASSERT_EQ(stat((dir_ / "far/inbox/image.bin").c_str(), &st), 0);
  const off_t cut = st.st_size;
  EXPECT_LT(cut, static_cast<off_t>(kSize)) << "the far end received it all";
  // The board is back: a receiver that resumes.
  Cable cable(dir_, "cd far/inbox && exec rz -r -b");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  const size_t before = tarv->RawOutput().size();
  tarv->SendKeys("R");
  ASSERT_TRUE(tarv->WaitForTextAt(
      25, "Exiting Program In 60 seconds...press enter to bypass...esc to pause.", 60000))
      << tarv->Dump();
  EXPECT_EQ(tarv->Cell(1, 25).fg, 9);
  EXPECT_EQ(Heading(*tarv), "Executing Single Upload Using Zmodem") << tarv->Dump();
  EXPECT_EQ(AfterHeading(*tarv).rfind("1 file", 0), 0u) << tarv->Dump();
  tarv->SendKeys(term_bytes::Enter);
  auto ended = tarv->WaitExit(10000);
  ASSERT_TRUE(ended.has_value()) << tarv->Dump();
  EXPECT_EQ(ended->code, 0);
  ExpectSameFile("far/inbox/image.bin", "up/image.bin");
  EXPECT_FALSE(dir_.Exists("far/inbox/image.bin.0")) << "received anew under another name";
  // The retry's sz began where the far end's copy ended.
  const std::string retry = tarv->RawOutput().substr(before);
  const size_t sent = retry.find("Bytes Sent:");
  ASSERT_NE(sent, std::string::npos) << retry;
  EXPECT_GE(std::stol(retry.substr(sent + 11)), static_cast<long>(cut)) << retry.substr(sent, 40);
  // Both runs in the log: the failure, then the completed retry.
  const auto log = ReadFile(dir_ / ".state/tarvane/transfers.log");
  ASSERT_TRUE(log.has_value());
  const std::vector<std::string> lines = SplitLines(*log);
  ASSERT_EQ(lines.size(), 2u) << *log;
  for (const std::string& line : lines)
    EXPECT_NE(line.find("\tupload\tS\tZmodem"), std::string::npos) << line;
  EXPECT_EQ(lines[0].find("\tok\t"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\tok\t"), std::string::npos) << lines[1];
}

// The files of a folder, "." and ".." left out.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The processes still running that carry `marker` in their environment:
// everything a test's tarv started inherits its lock folder's variable.
std::vector<std::string> StillRunning(const std::string& marker) {
  std::vector<std::string> found;
  for (const std::string& pid : FilesIn("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::optional<std::string> env = ReadFile("/proc/" + pid + "/environ");
    if (!env || env->find(marker + '\0') == std::string::npos) continue;
    const std::optional<std::string> cmd = ReadFile("/proc/" + pid + "/cmdline");
    found.push_back(pid + " " + (cmd ? *cmd : std::string()));
  }
  return found;
}

// The tab-separated fields of the transfer log's last line.
std::vector<std::string> LastLogFields(const TempDir& dir) {
  const std::optional<std::string> text = ReadFile(dir / ".state/tarvane/transfers.log");
  if (!text) return {};
  const std::vector<std::string> lines = SplitLines(*text);
  if (lines.empty()) return {};
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t tab = lines.back().find('\t', from);
    fields.push_back(lines.back().substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// A transfer over a slow line, cancelled with `keys` while it runs: the red
// countdown, row 1 and the log say cancelled, the far end gives up too (the
// line is free for the next transfer), the port's lock files are gone and
// nothing the transfer started runs on.
void ExpectCancelled(PtyProgram& tarv, Cable& cable, const TempDir& dir, const std::string& keys,
                     const std::string& far_words) {
  ASSERT_TRUE(
      tarv.WaitUntil([&] { return AfterHeading(tarv).find('%') != std::string::npos; }, 15000))
      << tarv.Dump();
  EXPECT_FALSE(FilesIn(dir / "locks").empty()) << "the port is locked while the transfer runs";
  tarv.SendKeys(keys);
  LrzszTest::ExpectFinished(tarv, false, 15000);
  EXPECT_EQ(AfterHeading(tarv).rfind("Cancelled after ", 0), 0u) << tarv.Dump();
  const std::vector<std::string> fields = LastLogFields(dir);
  ASSERT_GT(fields.size(), 4u) << "no log line";
  EXPECT_EQ(fields[4], "cancelled");
  // In its own words (the cable's end alone would come with the line's
  // close), then the cable ends.
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end && dir.Read("far.log").find("Transfer incomplete") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(dir.Read("far.log").find(far_words), std::string::npos)
      << "the far end did not give up\n"
      << cable.Log();
  EXPECT_TRUE(cable.WaitEnd(5000)) << "the far end still runs\n" << cable.Log();
  EXPECT_TRUE(FilesIn(dir / "locks").empty()) << "a lock file outlived the transfer";
  const std::vector<std::string> left = StillRunning("TARVPORT_LOCK_DIR=" + dir / "locks");
  EXPECT_TRUE(left.empty()) << left.size() << " left running, first: " << left.front();
}

// Big enough to take half a minute and more on the slowed line.
constexpr size_t kLongFile = size_t{2} * 1024 * 1024;

TEST_F(LrzszTest, CtrlCCancelsAZmodemUploadAndTheFarReceiverGivesUpToo) {
  dir_.Write("up/long.bin", RandomBytes(kLongFile, 31));
  Cable cable(dir_, std::string("cd far/inbox && ") + kSlowPipe + " | rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectCancelled(*tarv, cable, dir_, "\x03", "Sender Canceled");
}

TEST_F(LrzszTest, CtrlCCancelsAZmodemDownloadAndTheFarSenderGivesUpToo) {
  dir_.Write("far/outbox/long.bin", RandomBytes(kLongFile, 32));
  Cable cable(dir_, std::string("cd far/outbox && sz -b long.bin | ") + kSlowPipe);
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/R");
  tarv->SendKeys("a");
  ExpectCancelled(*tarv, cable, dir_, "\x03", "Transfer incomplete");
}

// Five Ctrl+X in a row, lrzsz's own abort, cancel as well; typed in two
// pieces, with a key between that does not break the run's count of the
// five after it.
TEST_F(LrzszTest, FiveCtrlXInARowCancelAZmodemUpload) {
  dir_.Write("up/long.bin", RandomBytes(kLongFile, 33));
  Cable cable(dir_, std::string("cd far/inbox && ") + kSlowPipe + " | rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ASSERT_TRUE(
      tarv->WaitUntil([&] { return AfterHeading(*tarv).find('%') != std::string::npos; }, 15000))
      << tarv->Dump();
  // Four and another key: no cancel.
  tarv->SendKeys("\x18\x18\x18\x18x");
  tarv->Pump(1000);
  EXPECT_NE(AfterHeading(*tarv).find('%'), std::string::npos) << "still running\n" << tarv->Dump();
  ExpectCancelled(*tarv, cable, dir_, "\x18\x18\x18\x18\x18", "Sender Canceled");
}

// No cable at all: tarvport's one line names the device under the heading,
// and the countdown is red.
TEST_F(LrzszTest, AMissingDeviceShowsTarvportsLineAndTheRedCountdown) {
  dir_.Write("up/any.bin", "x");
  auto tarv = StartTarv("/S");
  tarv->SendKeys("a");
  ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
  TagFile(*tarv, 1);
  ExpectFinished(*tarv, false, 10000);
  EXPECT_TRUE(tarv->ScreenContains("tarvport: cannot open device " + dir_ / "ttyUSB1"))
      << tarv->Dump();
}

// Comm port 1 is a board on a serial server: the ports file names
// rfc2217: or tcp: at a ser2net serving the cable's near end, and the
// example templates' "%P %B" reach it unchanged. Every byte value crosses.
TEST_F(LrzszTest, ZmodemBothWaysThroughTarvToANetworkPort) {
  ASSERT_TRUE(InPath("ser2net")) << "ser2net is missing (tools/install-deps.sh)";
  std::string payload;
  for (int b = 0; b < 256; ++b) payload.push_back(static_cast<char>(b));
  payload += std::string(3000, '\xff') + RandomBytes(100000, 26) + "\xff\xff";
  dir_.Write("up/all bytes.bin", payload);
  dir_.Write("far/outbox/sample.bin", payload + RandomBytes(5000, 27));
  for (const char* kind : {"rfc2217", "tcp"}) {
    {
      Cable cable(dir_, "cd far/inbox && exec rz -b -E");
      ASSERT_TRUE(cable.Ready()) << cable.Log();
      Ser2net server(dir_, kind);
      ASSERT_TRUE(server.Start()) << server.Log();
      dir_.Write("config/tarvane/ports", "1 " + server.Device(kind) + "\n");
      auto tarv = StartTarv("/S");
      tarv->SendKeys("a");
      ASSERT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
      TagFile(*tarv, 1);
      ExpectFinished(*tarv, true);
      ExpectSameFile("far/inbox/all bytes.bin", "up/all bytes.bin");
      ASSERT_EQ(std::remove((dir_ / "far/inbox/all bytes.bin").c_str()), 0) << kind;
    }
    {
      Cable cable(dir_, "cd far/outbox && exec sz -b sample.bin");
      ASSERT_TRUE(cable.Ready()) << cable.Log();
      Ser2net server(dir_, kind);
      ASSERT_TRUE(server.Start()) << server.Log();
      dir_.Write("config/tarvane/ports", "1 " + server.Device(kind) + "\n");
      auto tarv = StartTarv("/R");
      tarv->SendKeys("a");
      ExpectFinished(*tarv, true);
      ExpectSameFile("down/sample.bin", "far/outbox/sample.bin");
      ASSERT_EQ(std::remove((dir_ / "down/sample.bin").c_str()), 0) << kind;
    }
  }
}

}  // namespace
}  // namespace tarv::e2e
