// Faults found by attack in the configuration file's reading and saving,
// end to end: the file an error report names, a file that is there but
// cannot be read, and saves that must neither lose edits nor show them to
// others.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

constexpr unsigned kNobody = 65534;

// The program and its arguments that run `program` as "nobody" when the
// test runs as root (permissions bind only an ordinary user), from a copy
// in `dir` that nobody may run, wherever the build is.
std::pair<std::string, std::vector<std::string>> AsNobody(const std::string& program,
                                                          const TempDir& dir,
                                                          std::vector<std::string> args = {}) {
  if (::geteuid() != 0) return {program, args};
  const std::string copy = dir / std::filesystem::path(program).filename().string();
  if (!std::filesystem::exists(copy)) std::filesystem::copy_file(program, copy);
  ::chmod(copy.c_str(), 0755);
  std::vector<std::string> all = {"--reuid=" + std::to_string(kNobody),
                                  "--regid=" + std::to_string(kNobody), "--clear-groups", copy};
  all.insert(all.end(), args.begin(), args.end());
  return {"/usr/bin/setpriv", all};
}

// A configuration with one download protocol whose first line is `first`.
std::string ConfigWithFirstLine(const std::string& first) {
  TestConfig config;
  config.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  std::string text = ConfigText(config);
  return first + text.substr(text.find('\r'));
}

// A malformed file reports the file that was read: the one named with -c,
// or the one found in the user's configuration folder, by either program.
TEST(HardeningConfig, TheErrorReportNamesTheFileThatWasRead) {
  struct Case {
    const char* what;
    bool editor;
    bool named;  // -c radio.dat, else $XDG_CONFIG_HOME/tarvane/tarv.dat
  };
  const Case cases[] = {
      {"tarv -c", false, true},
      {"tarv, found under XDG_CONFIG_HOME", false, false},
      {"tarvcfg -c", true, true},
      {"tarvcfg, found under XDG_CONFIG_HOME", true, false},
  };
  for (const Case& c : cases) {
    TempDir cwd, xdg;
    std::string file = "radio.dat";
    if (c.named) {
      cwd.Write(file, ConfigWithFirstLine("x"));
    } else {
      file = xdg / "tarvane/tarv.dat";
      xdg.Write("tarvane/tarv.dat", ConfigWithFirstLine("x"));
    }
    ProgramOptions options;
    options.Cwd(cwd.path()).Env("XDG_CONFIG_HOME", xdg.path()).Stderr(cwd / "stderr.txt");
    if (c.named) options.Args({"-c", "radio.dat"});
    PtyProgram p(c.editor ? TarvcfgPath() : TarvPath(), options);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(st->code, kErrorBadNumber) << c.what;
    const std::string err = cwd.Read("stderr.txt");
    const std::string name = c.editor ? "tarvcfg" : "tarv";
    EXPECT_NE(
        err.find(name + ": error " + std::to_string(kErrorBadNumber) + ": " + file + ", line 1: "),
        std::string::npos)
        << c.what << ": " << err;
  }
}

// A file that is there but cannot be read is named with the reason, not
// said to be missing; a FIFO by that name is never waited on.
TEST(HardeningConfig, AnUnreadableConfigurationIsNamedWithTheReason) {
  struct Case {
    const char* what;
    const char* reason;
  };
  const Case cases[] = {
      {"mode 000", "Permission denied"},
      {"a directory", "Is a directory"},
      {"a FIFO", "not a regular file"},
  };
  for (const Case& c : cases) {
    for (const bool editor : {false, true}) {
      TempDir dir;
      const std::string path = dir / "tarv.dat";
      const std::string what = std::string(c.what) + (editor ? ", tarvcfg" : ", tarv");
      if (c.reason == std::string("Permission denied")) {
        dir.Write("tarv.dat", ConfigWithFirstLine("1"));
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
      } else if (c.reason == std::string("Is a directory")) {
        dir.MakeDir("tarv.dat");
      } else {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      }
      ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
      auto [program, args] = AsNobody(editor ? TarvcfgPath() : TarvPath(), dir);
      // The report goes to a file in a folder of the test's own, which
      // "nobody" need not write.
      TempDir out;
      PtyProgram p(program, ProgramOptions().Cwd(dir.path()).Args(args).Stderr(out / "err.txt"));
      if (editor) {
        const auto st = p.WaitExit();
        ASSERT_TRUE(st.has_value()) << what << "\n" << p.Dump();
        EXPECT_NE(st->code, 0) << what;
        EXPECT_FALSE(p.ScreenContains("Creating A New One")) << what << "\n" << p.Dump();
        EXPECT_NE(out.Read("err.txt").find(": cannot read tarv.dat: " + std::string(c.reason)),
                  std::string::npos)
            << what << ": " << out.Read("err.txt");
      } else {
        ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
            << what << "\n"
            << p.Dump();
        p.SendKeys(term_bytes::Enter);
        const auto st = p.WaitExit();
        ASSERT_TRUE(st.has_value()) << what << "\n" << p.Dump();
        EXPECT_EQ(st->code, 0) << what;
        EXPECT_EQ(out.Read("err.txt"),
                  "tarv: cannot read tarv.dat: " + std::string(c.reason) + "\n")
            << what;
      }
      EXPECT_TRUE(p.Cooked()) << what;
      ::chmod(path.c_str(), 0644);
    }
  }
}

// In tarvcfg from its main menu: the download count set to 0, then saved
// with Y. Returns once the exit dialog has been answered.
void EmptyTheDownloadTableAndSave(PtyProgram& p) {
  ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration", 4000)) << p.Dump();
  p.WaitQuiet(100);
  p.SendKeys("1");
  ASSERT_TRUE(p.WaitForText("Number Of Down Protocols:")) << p.Dump();
  p.SendKeys(term_bytes::Enter);
  p.SendKeys("0");
  p.SendKeys(term_bytes::Enter);
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
  p.WaitQuiet(100);
  p.SendKeys("5");
  ASSERT_TRUE(p.WaitForText("Save Changes?")) << p.Dump();
  p.SendKeys("y");
  p.SendKeys(term_bytes::Enter);
}

// The temporaries that saves leave beside "tarv.dat" in `dir`.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".tarv.dat.", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      found.push_back(e.path().string());
  }
  return found;
}

// A folder where the user may not make a file, holding a file the user may
// write: the save writes the file in place, whole, and keeps its owner. A
// save whose file cannot be synced to the disk (its fsync failed by strace)
// ends with the error report: the file is not known to be saved.
TEST(HardeningConfig, ASaveWritesTheFileInPlaceWhenNoNewFileCanBeMadeBesideIt) {
  struct Case {
    const char* what;
    mode_t folder_mode;
    bool sync_fails = false;
  };
  const Case cases[] = {
      {"a folder the user cannot write", 0755},
      {"a sticky folder, another user's file", 01777},
      {"a folder the user cannot write, the sync failing", 0755, true},
  };
  for (const Case& c : cases) {
    TempDir dir, out;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string folder = dir / "conf", file = folder + "/tarv.dat";
    dir.Write("conf/tarv.dat", ConfigWithFirstLine("1"));
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    auto [program, args] = AsNobody(TarvcfgPath(), dir);
    ProgramOptions options;
    if (c.sync_fails) {
      std::vector<std::string> traced = {
          "-f", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO", program};
      traced.insert(traced.end(), args.begin(), args.end());
      program = "/usr/bin/strace";
      args = traced;
      // LeakSanitizer cannot run under a tracer.
      options.Env("ASAN_OPTIONS", "detect_leaks=0");
    }
    PtyProgram p(program, options.Cwd(folder).Args(args).Stderr(out / "err.txt"));
    EmptyTheDownloadTableAndSave(p);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(st->code, c.sync_fails ? EIO : 0) << c.what << ": " << out.Read("err.txt");
    if (c.sync_fails) {
      EXPECT_NE(out.Read("err.txt").find("cannot write tarv.dat: Input/output error"),
                std::string::npos)
          << c.what << ": " << out.Read("err.txt");
    }
    const std::string saved = ReadFile(file).value_or("");
    EXPECT_EQ(saved.substr(0, 3), "0\r\n") << c.what;
    EXPECT_EQ(SplitLines(saved).size(), SplitLines(ConfigWithFirstLine("1")).size() - 3)
        << c.what << ": the whole record, and nothing of the old file after it";
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    EXPECT_EQ(after.st_mode & 07777, 0666u) << c.what;
    EXPECT_TRUE(Temporaries(folder).empty()) << c.what;
    ::chmod(folder.c_str(), 0755);
  }
}

// The save's new file is never open to others: while the save waits (its
// fchown held back by strace), the temporary beside a 0600 file is already
// owner-only, whatever the umask would give a new file.
TEST(HardeningConfig, TheSavesTemporaryIsOwnerOnlyFromTheStart) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigWithFirstLine("1"));
  ASSERT_EQ(::chmod((dir / "tarv.dat").c_str(), 0600), 0);
  // LeakSanitizer cannot run under a tracer; the sanitizer build's tarvcfg
  // is checked for leaks by every other test.
  PtyProgram p("/usr/bin/strace", ProgramOptions()
                                      .Cwd(dir.path())
                                      .Env("ASAN_OPTIONS", "detect_leaks=0")
                                      .Args({"-f", "-o", "/dev/null", "-e", "trace=fchown", "-e",
                                             "inject=fchown:delay_enter=1500000", "/bin/sh", "-c",
                                             "umask 022; exec \"$0\"", TarvcfgPath()}));
  EmptyTheDownloadTableAndSave(p);
  std::vector<std::string> temps;
  ASSERT_TRUE(p.WaitUntil([&] { return !(temps = Temporaries(dir.path())).empty(); })) << p.Dump();
  struct stat st {};
  ASSERT_EQ(::stat(temps[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << temps[0];
  const auto end = p.WaitExit();
  ASSERT_TRUE(end.has_value()) << p.Dump();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(ReadFile(dir / "tarv.dat").value_or("").substr(0, 3), "0\r\n");
  struct stat saved {};
  ASSERT_EQ(::stat((dir / "tarv.dat").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);
}

// A save killed while it writes (here by the file size limit) leaves its
// temporary and the old file whole; the next save removes the temporary.
TEST(HardeningConfig, ATemporaryLeftByAKilledSaveIsRemovedByTheNextSave) {
  TempDir dir;
  const std::string old_text = ConfigWithFirstLine("1");
  dir.Write("tarv.dat", old_text);
  {
    PtyProgram p(
        "/bin/sh",
        ProgramOptions().Cwd(dir.path()).Args({"-c", "ulimit -f 0; exec \"$0\"", TarvcfgPath()}));
    EmptyTheDownloadTableAndSave(p);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << p.Dump();
    EXPECT_EQ(st->signal, SIGXFSZ) << p.Dump();
  }
  ASSERT_EQ(Temporaries(dir.path()).size(), 1u);
  EXPECT_EQ(dir.Read("tarv.dat"), old_text);
  PtyProgram p(TarvcfgPath(), ProgramOptions().Cwd(dir.path()));
  EmptyTheDownloadTableAndSave(p);
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(dir.Read("tarv.dat").substr(0, 3), "0\r\n");
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

}  // namespace
}  // namespace tarv::e2e

namespace tarv::e2e {
namespace {

// tarv.dat is replaced by a link to another of the user's files while
// tarvcfg runs (anyone who may write the folder can do it): the save never
// writes through the new link, it ends with the error report, and both
// files stay as they were. A link that was there when the file was read is
// saved through as ever.
TEST(HardeningConfig, ASaveNeverWritesThroughALinkPutThereAfterTheLoad) {
  struct Case {
    const char* what;
    enum { kFile, kNothing, kLink } start;
  };
  const Case cases[] = {{"a loaded file replaced by a link", Case::kFile},
                        {"a link where a new file was to be made", Case::kNothing},
                        {"a link read at the start", Case::kLink}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string notes = "my notes\n", original = ConfigWithFirstLine("1");
    const std::string name = dir / "tarv.dat";
    dir.Write("notes.txt", notes);
    if (c.start == Case::kFile) dir.Write("tarv.dat", original);
    if (c.start == Case::kLink) {
      dir.Write("dotfiles.dat", original);
      ASSERT_EQ(::symlink("dotfiles.dat", name.c_str()), 0);
    }
    PtyProgram p(TarvcfgPath(), ProgramOptions().Cwd(dir.path()).Stderr(dir / "err.txt"));
    if (c.start == Case::kNothing) {
      ASSERT_TRUE(p.WaitForText("Creating A New One")) << p.Dump();
      p.SendKeys(term_bytes::Enter);
    }
    ASSERT_TRUE(p.WaitForText("5) Exit Program")) << c.what << "\n" << p.Dump();
    if (c.start != Case::kLink) {
      ::unlink(name.c_str());
      ASSERT_EQ(::symlink("notes.txt", name.c_str()), 0);
    }
    p.SendKeys("5");
    ASSERT_TRUE(p.WaitForText("Save Changes?")) << p.Dump();
    p.SendKeys("y");
    p.SendKeys(term_bytes::Enter);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(dir.Read("notes.txt"), notes) << c.what << ": written through the link";
    struct stat lst {};
    EXPECT_EQ(::lstat(name.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode)) << c.what << ": the link is left as it is";
    const std::string err = dir.Read("err.txt");
    if (c.start == Case::kLink) {
      EXPECT_EQ(st->code, 0) << c.what << ": " << err;
      // Saved through the link: the names come back padded.
      EXPECT_NE(dir.Read("dotfiles.dat").find("Zmodem              \r\n"), std::string::npos)
          << c.what;
      continue;
    }
    EXPECT_EQ(st->code, ELOOP) << c.what;
    EXPECT_EQ(err.rfind("tarvcfg: error " + std::to_string(ELOOP) + ": cannot write tarv.dat: ", 0),
              0u)
        << c.what << ": " << err;
  }
}

}  // namespace
}  // namespace tarv::e2e
