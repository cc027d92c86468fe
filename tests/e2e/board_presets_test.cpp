// The entries of examples/tarv.dat for boards that do not run rz, run by
// tarv as a user would (a key, the browser, the countdown) over socat's
// cable against a far end that behaves like the board: one that takes
// typed text only after its prompt, what U-Boot's loadx, loady and loadb
// run (rx, rb, gkermit), a receiver with a small buffer that loses what
// overflows it, and receivers and senders that resume a cut transfer.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"
#include "support/transfer_rows.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The menu letter of the entry named `name`; 0 when there is none.
char Letter(const std::vector<ProtocolLine>& table, const std::string& name) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return static_cast<char>('a' + i);
  return 0;
}

// Six lines of a BASIC program as they stand in the file and as the board
// takes them, each line end a CR.
constexpr const char* kProgram =
    "10 FOR I = 1 TO 10\n20 PRINT I\n30 NEXT I\n40 PRINT \"DONE\"\n50 END\nRUN\n";
std::string Typed(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

class BoardPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"socat", "perl", "sx", "rx", "sb", "rb", "sz", "rz", "gkermit"}) {
      const std::string check = std::string("command -v ") + tool + " >/dev/null";
      ASSERT_EQ(system(check.c_str()), 0)
          << tool << " is missing: install lrzsz, gkermit and socat (tools/install-deps.sh)";
    }
    tables_ = ReadProtocolTables(SourcePath("examples/tarv.dat"));
    ASSERT_TRUE(tables_.whole) << "examples/tarv.dat cannot be read as a whole";
    dir_.MakeDir("up");
    dir_.MakeDir("down");
    dir_.MakeDir("far/inbox");
    dir_.MakeDir("far/outbox");
    dir_.MakeDir("locks");
    TestConfig config;
    config.download_dir = dir_ / "down";
    config.upload_dir = dir_ / "up";
    config.pause_type = 2;
    config.seconds = 1;
    config.downloads = tables_.downloads;
    config.uploads = tables_.uploads;
    dir_.Write("tarv.dat", ConfigText(config));
    dir_.Write("config/tarvane/ports", "1 " + dir_ / "ttyUSB1" + "\n");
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
                        .Env("XDG_CONFIG_HOME", dir_ / "config")
                        .Env("TARVPORT_LOCK_DIR", dir_ / "locks"));
    EXPECT_TRUE(p->WaitForText(menu == "/S" ? "Upload Protocols" : "Download Protocols"))
        << p->Dump();
    return p;
  }

  // Runs the upload entry `name` on the files the browser lists `moves`
  // Downs after "..": the first tagged with Enter (a single upload ends
  // there), the rest too for a batch, which Space then sends.
  std::unique_ptr<PtyProgram> Upload(const std::string& name, int files = 1) {
    const char letter = Letter(tables_.uploads, name);
    EXPECT_NE(letter, 0) << "no upload entry " << name;
    auto tarv = StartTarv("/S");
    tarv->SendKeys(std::string(1, letter));
    EXPECT_TRUE(tarv->WaitForText("Current Directory:")) << tarv->Dump();
    tarv->SendKeys(term_bytes::Down);
    for (int i = 0; i < files; ++i) tarv->SendKeys(term_bytes::Enter);
    if (files > 1) tarv->SendKeys(term_bytes::Space);
    return tarv;
  }

  static void ExpectFinished(PtyProgram& p, bool success, int timeout_ms = 60000) {
    auto st = p.WaitExit(timeout_ms);
    ASSERT_TRUE(st.has_value()) << "tarv did not end\n" << p.Dump();
    EXPECT_EQ(st->code, 0);
    EXPECT_EQ(p.Text(25, 1, 28), "Exiting Program In 1 seconds") << p.Dump();
    EXPECT_EQ(p.Cell(1, 25).fg, success ? 9 : 12) << p.Dump();
  }

  // What the far end wrote at `rel`, once it is `want` or has stopped
  // growing for a second.
  std::string FarFile(const std::string& rel, const std::string& want) {
    std::string got = dir_.Read(rel);
    auto changed = Clock::now();
    while (got != want && Clock::now() - changed < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::string now = dir_.Read(rel);
      if (now != got) changed = Clock::now();
      got = std::move(now);
    }
    return got;
  }

  // A far end that is running (and so reads the line) before tarv starts,
  // as a board is.
  std::unique_ptr<Cable> Board(const std::string& options, const std::string& out) {
    auto cable = std::make_unique<Cable>(dir_,
                                         "rm -f ready; exec perl " +
                                             SourcePath("tests/e2e/text_far_end.pl") +
                                             " --ready ready " + options + " " + out,
                                         Cable::FarEnd::kAtOnce);
    EXPECT_TRUE(cable->Ready()) << cable->Log();
    for (int i = 0; i < 500 && !dir_.Exists("ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(dir_.Exists("ready")) << cable->Log();
    return cable;
  }

  TempDir dir_;
  ProtocolTables tables_;
};

// U-Boot after each line needs its time and shows "=> " when it is ready
// for the next: the text entry waits for it, and row 1 shows the progress.
TEST_F(BoardPresetsTest, TheTextEntryWaitsForTheBoardsPromptAfterEachLine) {
  dir_.Write("up/prog.bas", kProgram);
  auto cable = Board("--busy 250 --prompt '=> '", "far/got.txt");
  auto tarv = Upload("Text waiting for >");
  ASSERT_TRUE(
      tarv->WaitUntil([&] { return AfterHeading(*tarv).find('%') != std::string::npos; }, 10000))
      << tarv->Dump();
  EXPECT_EQ(Heading(*tarv), "Executing Single Upload Using Text waiting for >") << tarv->Dump();
  EXPECT_NE(AfterHeading(*tarv).find(" B/s"), std::string::npos) << tarv->Dump();
  ExpectFinished(*tarv, true);
  // What moved, as much of it as fits beside the long heading.
  EXPECT_EQ(AfterHeading(*tarv).rfind("1 file 67 B ", 0), 0u) << tarv->Dump();
  EXPECT_EQ(FarFile("far/got.txt", Typed(kProgram)), Typed(kProgram));
  // What the board said is shown under the heading.
  EXPECT_TRUE(tarv->ScreenContains("=> ")) << tarv->Dump();
}

TEST_F(BoardPresetsTest, TheTextBatchEntrySendsTheTaggedFilesOneAfterAnother) {
  dir_.Write("up/a.py", "print('a')\n");
  dir_.Write("up/b.py", "print('b')\nprint('c')\n");
  auto cable = Board("--busy 100 --prompt '>>> '", "far/got.txt");
  auto tarv = Upload("Texts waiting for >", 2);
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Upload Using Texts waiting for >") << tarv->Dump();
  EXPECT_EQ(AfterHeading(*tarv).rfind("2 files 33 B ", 0), 0u) << tarv->Dump();
  const std::string want = "print('a')\rprint('b')\rprint('c')\r";
  EXPECT_EQ(FarFile("far/got.txt", want), want);
}

// A board that never prompts: the entry ends red after its timeout, and the
// line that got no answer is named.
TEST_F(BoardPresetsTest, TheTextEntryFailsRedWhenNoPromptComes) {
  dir_.Write("up/prog.bas", kProgram);
  auto cable = Board("", "far/got.txt");
  auto tarv = Upload("Text waiting for >");
  ExpectFinished(*tarv, false, 20000);
  EXPECT_TRUE(tarv->RawContains("prog.bas, line 1: no prompt \">\" within 10 seconds\r\n"))
      << tarv->Dump();
  EXPECT_EQ(AfterHeading(*tarv).rfind("Failed", 0), 0u) << tarv->Dump();
}

// What U-Boot's loaders run on the board side, after "loadx", "loady" or
// "loadb" was typed there.
TEST_F(BoardPresetsTest, TheUBootLoaderEntriesReachTheirProtocolsReceiver) {
  struct Loader {
    const char* entry;
    const char* far;  // in far/inbox
    const char* received;
    size_t size;  // XMODEM pads to 128-byte blocks: a whole number of them
  } loaders[] = {
      {"U-Boot loadx", "exec rx -b got.bin", "got.bin", size_t{128} * 80},
      {"U-Boot loady", "exec rb -b", "image.bin", 30000},
      {"U-Boot loadb", "exec gkermit -i -r -q", "image.bin", 30000},
  };
  unsigned seed = 40;
  for (const Loader& l : loaders) {
    SCOPED_TRACE(l.entry);
    std::remove((dir_ / "up/image.bin").c_str());
    const std::string image = RandomBytes(l.size, ++seed);
    dir_.Write("up/image.bin", image);
    Cable cable(dir_, std::string("cd far/inbox && ") + l.far);
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    auto tarv = Upload(l.entry);
    ExpectFinished(*tarv, true);
    EXPECT_EQ(Heading(*tarv), std::string("Executing Single Upload Using ") + l.entry)
        << tarv->Dump();
    const std::string got = FarFile(std::string("far/inbox/") + l.received, image);
    EXPECT_EQ(got.size(), image.size());
    EXPECT_TRUE(got == image) << l.received << " differs";
    if (std::string(l.entry) == "U-Boot loady") {
      EXPECT_TRUE(tarv->RawContains("Ymodem sectors/kbytes sent:")) << "sb did not send";
    }
  }
}

// A receiver whose buffer holds 1 KiB and is emptied at 20,000 bytes a
// second loses what overflows it: the plain ZMODEM entry streams faster,
// loses bytes at once and does not get through; the small-window entry
// loses none and gets there.
TEST_F(BoardPresetsTest, TheSmallBufferEntryNeverOverflowsTheReceiver) {
  const std::string image = RandomBytes(20000, 51);
  dir_.Write("up/image.bin", image);
  const std::string far = "cd far/inbox && perl " + SourcePath("tests/e2e/small_buffer.pl") +
                          " 1024 20000 ../dropped | rz -b -E";
  {
    // sz as the plain entry runs it, for three seconds at most.
    Cable cable(dir_, far);
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    const std::string plain = "cd '" + dir_.path() + "' && XDG_CONFIG_HOME=config " +
                              "TARVPORT_LOCK_DIR=locks timeout 3 '" + BinaryPath("tarvport") +
                              "' 1 115200 sz -b up/image.bin 2>/dev/null";
    EXPECT_NE(system(plain.c_str()), 0) << "the plain entry got through";
    EXPECT_GT(std::atoi(dir_.Read("far/dropped").c_str()), 0)
        << "the plain entry did not overflow the buffer";
  }
  std::remove((dir_ / "far/dropped").c_str());
  std::remove((dir_ / "far/inbox/image.bin").c_str());
  Cable cable(dir_, far);
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  auto tarv = Upload("Zmodem small buffer");
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Single Upload Using Zmodem small buffer") << tarv->Dump();
  EXPECT_TRUE(FarFile("far/inbox/image.bin", image) == image);
  EXPECT_EQ(dir_.Read("far/dropped"), "0\n");
}

// A file cut at 40 KiB, the rest sent: lrzsz's rz resumes when it is told
// so (-r), the far end's receiver (upload) or the download entry's.
TEST_F(BoardPresetsTest, TheResumeEntriesSendOnlyTheRestOfACutFile) {
  const std::string image = RandomBytes(100000, 61);
  constexpr size_t kCut = 40960;
  dir_.Write("up/image.bin", image);
  dir_.Write("far/inbox/image.bin", image.substr(0, kCut));
  {
    Cable cable(dir_, "cd far/inbox && exec rz -b -r");
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    auto tarv = Upload("Zmodem resume");
    ExpectFinished(*tarv, true);
    EXPECT_EQ(Heading(*tarv), "Executing Single Upload Using Zmodem resume") << tarv->Dump();
    EXPECT_TRUE(FarFile("far/inbox/image.bin", image) == image);
    // sz's first count shown is at least where the far end's file ended
    // (the relay may leave out a count the next one overwrote at once).
    const std::string raw = tarv->RawOutput();
    const size_t first = raw.find("Bytes Sent:");
    ASSERT_NE(first, std::string::npos) << raw;
    EXPECT_GE(std::atol(raw.c_str() + first + 11), static_cast<long>(kCut)) << raw;
    EXPECT_FALSE(tarv->RawContains("Bytes Sent:   1024/ 100000")) << "started over";
  }
  dir_.Write("far/outbox/image.bin", image);
  dir_.Write("down/image.bin", image.substr(0, kCut));
  Cable cable(dir_, "cd far/outbox && exec sz -b image.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  const char letter = Letter(tables_.downloads, "Zmodem resume");
  ASSERT_NE(letter, 0);
  auto tarv = StartTarv("/R");
  tarv->SendKeys(std::string(1, letter));
  ExpectFinished(*tarv, true);
  EXPECT_EQ(Heading(*tarv), "Executing Batch Download Using Zmodem resume") << tarv->Dump();
  EXPECT_TRUE(FarFile("down/image.bin", image) == image);
  EXPECT_FALSE(dir_.Exists("down/image.bin.0")) << "received anew under another name";
  EXPECT_FALSE(tarv->RawContains("Bytes received:    1024/ 100000")) << "started over";
}

}  // namespace
}  // namespace tarv::e2e
