// What tarv shows and keeps of a transfer beyond the program's own output:
// row 1 for a program it does not understand, the transfer log, and a log
// that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

class ProgressTest : public ShellSession {
 protected:
  ProgressTest() : ShellSession(PosixShell()), fake(InstallFakeProtocol(dir)) {
    dir.MakeDir("dl");
    config.download_dir = dir / "dl";
    config.upload_dir = "@";
  }

  // The key "a" picks the first download entry, so the list must be empty before the call. The
  // ended program stays in p, where the tests read its last screen.
  void RunBatchDownload(ProgramOptions options = {}) {
    config.downloads.push_back({"B", "Fake Batch", fake + " %D"});
    p = StartShell(std::move(options));
    p->SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys("a");
    ExpectEndsWithZero(*p);
  }

  // The mask drops the file type but keeps the set-id and sticky bits, so a stray one fails the
  // comparison too. A failed stat is reported and gives 0.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  std::string fake;
  std::unique_ptr<PtyProgram> p;
};

TEST_F(ProgressTest, AProgramNotUnderstoodLeavesRowOneAsItWas) {
  RunBatchDownload();
  const std::string heading = "Executing Batch Download Using Fake Batch";
  // The heading takes 41 columns, so the other 39 must be blank: no count or result was added.
  EXPECT_EQ(p->Row(1), heading + std::string(80 - heading.size(), ' ')) << p->Dump();
  for (int col : {1, 60, 80}) EXPECT_EQ(p->Cell(col, 1).bg, 1) << col;
  EXPECT_EQ(p->Row(2).substr(0, 17), "fake protocol ran") << p->Dump();
}

TEST_F(ProgressTest, EveryRunIsOneLineOfTheLog) {
  RunBatchDownload();
  const std::string log = dir / ".state/tarvane/transfers.log";
  auto text = ReadFile(log);
  ASSERT_TRUE(text.has_value()) << p->Dump();
  std::vector<std::string> lines = SplitLines(*text);
  ASSERT_EQ(lines.size(), 1u) << *text;
  std::vector<std::string> fields;
  // Splits by hand so that empty fields count, even at the end: "a\t" gives "a" and "". For the
  // last field tab is npos and substr stops at the line's end.
  for (size_t from = 0;;) {
    const size_t tab = lines[0].find('\t', from);
    fields.push_back(lines[0].substr(from, tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  ASSERT_EQ(fields.size(), 13u) << lines[0];
  EXPECT_EQ(fields[0].size(), 25u) << fields[0];  // 2026-12-24T18:05:09+01:00
  EXPECT_EQ(fields[0][10], 'T') << fields[0];
  EXPECT_EQ(fields[1], "download");
  EXPECT_EQ(fields[2], "B");
  EXPECT_EQ(fields[3], "Fake Batch");
  EXPECT_EQ(fields[4], "ok");
  EXPECT_EQ(fields[5].find('.'), fields[5].size() - 2) << fields[5];
  EXPECT_EQ(fields[6], "-");
  // No file understood; then the port, the speed, none left out, no reason,
  // no retries known.
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 7, fields.end()),
            (std::vector<std::string>{"", fields[8], fields[9], "0", "", ""}));
  // The list above compares these two with themselves, so only here are they tested.
  EXPECT_FALSE(fields[8].empty());
  EXPECT_FALSE(fields[9].empty());
  EXPECT_EQ(Mode(dir / ".state/tarvane"), 0700u);
  EXPECT_EQ(Mode(log), 0600u);
}

TEST_F(ProgressTest, ALogThatCannotBeWrittenIsOneLineOnStandardError) {
  dir.Write("not a folder", "x");
  RunBatchDownload(
      ProgramOptions().Env("XDG_STATE_HOME", dir / "not a folder").Stderr(dir / "stderr.txt"));
  // The transfer went as ever.
  EXPECT_EQ(p->Row(2).substr(0, 17), "fake protocol ran") << p->Dump();
  auto err = ReadFile(dir / "stderr.txt");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "tarv: the transfer log " + (dir / "not a folder/tarvane/transfers.log") +
                      " was not written: Not a directory\n");
}

// A log of a million lines opens at once: only its end is read.
TEST_F(ProgressTest, HistoryOpensAHugeLogAtItsEnd) {
  dir.MakeDir(".state");
  dir.MakeDir(".state/tarvane");
  std::string log;
  // The lines come to about 66.8 million bytes, just under this reserve, so the string never has
  // to grow.
  log.reserve(64 << 20);
  for (int n = 1; n <= 1000000; ++n)
    log += "2026-12-24T18:05:09+01:00\tupload\tB\tEntry " + std::to_string(n) + "\t0\t1.5\t" +
           std::to_string(n) + "\tf.bin\n";
  dir.Write(".state/tarvane/transfers.log", log);
  log.clear();
  p = StartShell();
  p->SendKeys("h");
  ASSERT_TRUE(p->WaitForText("Transfer History")) << p->Dump();
  // The newest entry, 1000000, comes first, its name cut to 12 characters.
  ASSERT_TRUE(p->WaitForTextAt(4, "2026-12-24 18:05 Up   Entry 100000 f.bin")) << p->Dump();
  EXPECT_NE(p->Row(4).find("1,000,000 Completed"), std::string::npos) << p->Dump();
  EXPECT_NE(p->Row(5).find("Entry 999999"), std::string::npos) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitUntil([&] { return !p->ScreenContains("Transfer History"); })) << p->Dump();
  EXPECT_TRUE(p->ScreenContains("Main Menu")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
}

}  // namespace
}  // namespace tarv::e2e
