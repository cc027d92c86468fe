// The status drawn over a protocol program's output leaves the program's
// terminal as it would be without tarv, and the program's modes never
// reach tarv's own drawing: a program that turns on insert mode, origin
// mode or line drawing between its progress lines, one that saves and
// restores its cursor around the status's time, one whose text ends in
// the last column.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

class RelayModesTest : public ShellSession {
 protected:
  RelayModesTest() : ShellSession(PosixShell()) {
    dir.MakeDir("dl");
    config.download_dir = dir / "dl";
    config.upload_dir = "@";
    config.pause_type = 2;  // a countdown that counts (2, 1), then the end
    config.seconds = 2;
  }

  // Runs a B entry whose program is `script` (sh) until its file
  // "shown" appears: the script touches it once the status had time to
  // be drawn, then waits for "go" before it goes on.
  std::unique_ptr<PtyProgram> RunUntilShown(const std::string& script) {
    WriteFile(dir / "prog.sh", "#!/bin/sh\n" + script, true);
    config.downloads.push_back({"B", "Fake Batch", dir / "prog.sh"});
    // One row more than the screen: the line end tarv leaves after the
    // countdown scrolls nothing away.
    auto p = StartShell(ProgramOptions().Size(80, 26));
    p->SendKeys(term_bytes::PgDn);
    EXPECT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys("a");
    EXPECT_TRUE(p->WaitUntil([&] { return ReadFile(dir / "shown").has_value(); })) << p->Dump();
    p->WaitQuiet(300);
    return p;
  }

  void Go(PtyProgram& p) {
    dir.Write("go", "");
    ExpectEndsWithZero(p);
  }

  // The script's lines: a file announced, a count and the wait for its
  // status, `between`, the next count, the wait for the status and the
  // test, `after`, the end.
  static std::string Progress(const std::string& between, const std::string& after = "") {
    return "printf 'Receiving: f.bin\\r\\n'\n"
           "printf 'Bytes received:    1024/  10240   BPS:1000 ETA 00:09'\n"
           "sleep 0.4\n"
           "printf '" +
           between +
           "'\n"
           "printf '\\rBytes received:    2048/  10240   BPS:2000 ETA 00:04'\n"
           "sleep 0.5; touch shown\n"
           "while [ ! -e go ]; do sleep 0.05; done\n"
           "printf '" +
           after +
           "'\n"
           "printf '\\rBytes received:   10240/  10240   BPS:2000 ETA 00:00\\r\\n"
           "Transfer complete\\r\\n'\n";
  }
};

// Each of these modes, left on by the program, would garble row 1: the
// status pushed along by insert mode, drawn on row 2 in origin mode, or in
// line-drawing glyphs; and the countdown after the run the same way.
TEST_F(RelayModesTest, TheProgramsModesNeverReachTarvsDrawing) {
  struct Case {
    const char* what;
    const char* modes;
  };
  const Case cases[] = {
      {"insert mode", "\\033[4h"},
      {"origin mode", "\\033[?6h"},
      {"line drawing in G0", "\\033(0"},
      {"line drawing in G1, shifted in", "\\033)0\\016"},
      {"reverse video and underline", "\\033[7;4m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config.downloads.clear();
    ::unlink((dir / "shown").c_str());
    ::unlink((dir / "go").c_str());
    auto p = RunUntilShown(Progress(c.modes));
    const std::string heading = "Executing Batch Download Using Fake Batch";
    const std::string row = p->Row(1);
    EXPECT_EQ(row.substr(0, heading.size()), heading) << p->Dump();
    EXPECT_NE(row.find("   #1 20% 2,048 B "), std::string::npos) << p->Dump();
    // No line-drawing glyph (UTF-8 in the harness's rows) anywhere on it.
    EXPECT_EQ(row.find_first_of("\x80\xc0\xe0\xe2"), std::string::npos) << p->Dump();
    EXPECT_EQ(p->Row(2).find("2,048"), std::string::npos) << p->Dump();
    const size_t at = row.find("2,048 B");
    if (at != std::string::npos) {
      const PcCell cell = p->Cell(static_cast<int>(at) + 1, 1);
      EXPECT_EQ(cell.bg, 1) << p->Dump();
      EXPECT_EQ(cell.fg, 15) << p->Dump();
    }
    Go(*p);
    EXPECT_EQ(p->Text(25, 1, 28), "Exiting Program In 1 seconds") << p->Dump();
  }
}

// The program's own output goes on as it would without tarv: after its
// modes were set aside for the status and given back, its text is
// written in them.
TEST_F(RelayModesTest, TheProgramKeepsItsModes) {
  auto p = RunUntilShown(Progress("\\033[?6h\\033(0", "\\033[5;1Hqqq\\033[4hx\\033[4l\\033[8;1H"));
  Go(*p);
  // Origin mode: row 5 of the region (rows 2..25) is the screen's row 6;
  // 'q' in line drawing is a horizontal line.
  EXPECT_EQ(p->Text(6, 1, 4), "\u2500\u2500\u2500\u2502") << p->Dump();
}

// The program saves its cursor, writes elsewhere while the status is due,
// and restores it: its text lands where it saved it. Text that ends in
// the last column wraps with the next character.
TEST_F(RelayModesTest, TheProgramsCursorStaysItsOwn) {
  auto p = RunUntilShown(
      "printf 'Receiving: f.bin\\r\\n'\n"
      "printf '\\033[4;1Hsaved here\\0337'\n"
      "printf '\\033[12;1HBytes received:    1024/  10240   BPS:1000 ETA 00:09'\n"
      "sleep 0.3\n"
      "printf '\\rBytes received:    2048/  10240   BPS:2000 ETA 00:04'\n"
      "sleep 0.5\n"
      "printf '\\0338 and back\\033[20;1H'\n"
      "printf '%080d' 0\n"
      "printf '\\rBytes received:    4096/  10240   BPS:2000 ETA 00:03'\n"
      "printf '\\033[22;1H%080d' 0\n"
      "sleep 0.5; touch shown\n"
      "while [ ! -e go ]; do sleep 0.05; done\n"
      "printf 'wrapped'\n");
  Go(*p);
  EXPECT_EQ(p->Text(4, 1, 19), "saved here and back") << p->Dump();
  EXPECT_EQ(p->Text(12, 1, 9), "Bytes rec") << p->Dump();
  // The 80th zero stays, the next row starts with the text after it.
  EXPECT_EQ(p->Text(22, 80, 80), "0") << p->Dump();
  EXPECT_EQ(p->Text(23, 1, 7), "wrapped") << p->Dump();
}

// A program that writes a count every 10 ms gets the status redrawn at
// most five times a second (and at least now and then), never a count at
// a time.
TEST_F(RelayModesTest, TheStatusIsDrawnAtMostFiveTimesASecond) {
  WriteFile(dir / "prog.sh",
            "#!/bin/sh\n"
            "printf 'Receiving: f.bin\\r\\n'\n"
            "i=0\n"
            "while [ $i -lt 150 ]; do\n"
            "  printf '\\rBytes received: %7d/ 1500000   BPS:10000 ETA 00:10' $((i * 10000))\n"
            "  i=$((i + 1)); sleep 0.01\n"
            "done\n"
            "printf '\\rBytes received: 1500000/ 1500000   BPS:10000 ETA 00:00\\r\\n"
            "Transfer complete\\r\\n'\n",
            true);
  config.downloads.push_back({"B", "Fake Batch", dir / "prog.sh"});
  auto p = StartShell();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  const size_t before = p->RawOutput().size();
  const auto t0 = std::chrono::steady_clock::now();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForText("Exiting Program In", 30000)) << p->Dump();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  // Each update saves the cursor and sets the heading's colours.
  const std::string update =
      "\x1b"
      "7\x1b[97;44m";
  const std::string out = p->RawOutput().substr(before);
  int updates = 0;
  for (size_t at = out.find(update); at != std::string::npos; at = out.find(update, at + 1))
    ++updates;
  EXPECT_GE(updates, 2) << p->Dump();
  EXPECT_LE(updates, ms / 200 + 2) << "in " << ms << " ms";
  ExpectEndsWithZero(*p);
}

}  // namespace
}  // namespace tarv::e2e
