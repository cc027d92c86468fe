// Terminals of a locale that is not UTF-8: the same screens as on a UTF-8
// terminal, with box and line glyphs from the VT100 line-drawing set and
// only ASCII bytes sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

// What a cell shown on a UTF-8 terminal becomes on one that is not.
std::string Narrowed(const std::string& utf8) {
  static const std::map<std::string, std::string> kLines = {
      {"┌", "┌"}, {"┐", "┐"}, {"└", "└"}, {"┘", "┘"}, {"─", "─"}, {"│", "│"},
      {"├", "├"}, {"┤", "┤"}, {"┬", "┬"}, {"┴", "┴"}, {"┼", "┼"}, {"╔", "┌"},
      {"╗", "┐"}, {"╚", "└"}, {"╝", "┘"}, {"═", "─"}, {"║", "│"}, {"■", "▒"},
      {"░", "▒"}, {"▒", "▒"}, {"▓", "▒"}, {"»", ">"}, {"«", "<"}, {"\u00A0", " "},
  };
  if (utf8.size() == 1) return utf8;
  auto it = kLines.find(utf8);
  return it != kLines.end() ? it->second : "?";
}

struct Screens {
  std::vector<std::string> utf8, narrow;  // cell texts, row by row
  std::string narrow_bytes;
};

// Runs tarv twice on the same directory, once in each kind of locale, with
// the same keys, and keeps both screens.
Screens RunBoth(const TempDir& dir, const std::vector<std::string_view>& keys_sent,
                const std::string& wait_for) {
  Screens out;
  for (bool utf8 : {true, false}) {
    ProgramOptions options;
    options.Cwd(dir.path()).Utf8(utf8);
    if (!utf8) options.Env("LC_ALL", "C");
    PtyProgram p(TarvPath(), options);
    EXPECT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
    for (std::string_view k : keys_sent) p.SendKeys(k);
    EXPECT_TRUE(p.WaitForText(wait_for)) << p.Dump();
    p.WaitQuiet(150);
    auto& cells = utf8 ? out.utf8 : out.narrow;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) cells.push_back(p.Cell(col, row).text);
    p.SendKeys(term_bytes::Esc);
    p.SendKeys(term_bytes::Esc);
    p.SendKeys(term_bytes::Esc);
    p.WaitExit();
    if (!utf8) out.narrow_bytes = p.RawOutput();
  }
  return out;
}

void ExpectNarrowedAlike(const Screens& s) {
  ASSERT_EQ(s.utf8.size(), s.narrow.size());
  int lines = 0;
  for (size_t i = 0; i < s.utf8.size(); ++i) {
    EXPECT_EQ(s.narrow[i], Narrowed(s.utf8[i]))
        << "at " << i % 80 + 1 << "," << i / 80 + 1 << " (UTF-8 shows " << s.utf8[i] << ")";
    if (s.narrow[i] == "─" || s.narrow[i] == "│") ++lines;
  }
  EXPECT_GT(lines, 40) << "the screen has its box lines";
  for (unsigned char b : s.narrow_bytes) ASSERT_LT(b, 0x80) << "a byte above ASCII was sent";
  EXPECT_NE(s.narrow_bytes.find("\x1b(0"), std::string::npos);
  // The terminal is left with its ordinary character set.
  EXPECT_LT(s.narrow_bytes.rfind("\x1b(0"), s.narrow_bytes.rfind("\x1b(B"));
}

TEST(Charset, MenusDrawnWithTheLineDrawingSet) {
  TempDir dir;
  TestConfig config;
  config.downloads.push_back({"S", "Zmodem", "rz"});
  config.downloads.push_back({"S", "Caf\x82 Ymodem", "rb"});  // CP437 é in a name
  dir.Write("tarv.dat", ConfigText(config));
  Screens s = RunBoth(dir, {term_bytes::PgDn}, "Download Protocols");
  ExpectNarrowedAlike(s);
  std::string row7;
  for (int col = 1; col <= 80; ++col)
    row7 += s.narrow[size_t{6} * 80 + static_cast<size_t>(col) - 1];
  EXPECT_NE(row7.find("Caf? Ymodem"), std::string::npos) << row7;
}

TEST(Charset, FileNamesThatAreNotAsciiShowAsQuestionMarks) {
  TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string();
  dir.Write("up/caf\xC3\xA9.txt", "x");
  dir.Write("up/plain.txt", "x");
  TestConfig config;
  config.upload_dir = root + "/up";
  config.uploads.push_back({"S", "Single Up", "true %1"});
  dir.Write("tarv.dat", ConfigText(config));
  Screens s = RunBoth(dir, {term_bytes::PgUp, "a"}, "Current Directory:");
  ExpectNarrowedAlike(s);
  std::string names;
  for (size_t i = 0; i < s.narrow.size(); ++i) names += s.narrow[i];
  EXPECT_NE(names.find("caf?.txt"), std::string::npos);
  EXPECT_NE(names.find("plain.txt"), std::string::npos);
}

}  // namespace
}  // namespace tarv::e2e

namespace tarv::e2e {
namespace {

// The locale's name decides where it says its character set; "C", "POSIX"
// and a name without one are asked of the system (a name it does not know
// is judged by its name).
TEST(Charset, TheLocaleDecidesTheCharacterSet) {
  struct Case {
    const char* variable;
    const char* value;
    bool utf8;
  };
  const Case cases[] = {
      {"LC_ALL", "C.UTF-8", true},    {"LC_ALL", "en_US.utf8", true},
      {"LANG", "C.UTF-8@euro", true}, {"LC_ALL", "C", false},
      {"LC_CTYPE", "POSIX", false},   {"LANG", "de_DE.ISO-8859-1@euro", false},
      {"LANG", "xx_NOWHERE", false},  {"LANG", "xx_NOWHERE_UTF8", true},
  };
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(TestConfig{}));
  for (const Case& c : cases) {
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Env(c.variable, c.value));
    EXPECT_TRUE(p.WaitForText("Main Menu")) << c.value << "\n" << p.Dump();
    p.WaitQuiet(100);
    p.SendKeys(term_bytes::Esc);
    p.WaitExit();
    EXPECT_EQ(p.RawOutput().find("\x1b(0") == std::string::npos, c.utf8) << c.value;
  }
}

// A Latin-1 terminal: a name made there (Latin-1 bytes) shows with its
// letters in Latin-1, the boxes still in the line-drawing set, and a key
// typed there in Latin-1 lands in the field as that letter.
TEST(Charset, Latin1NamesShownAndKeysTyped) {
  TempDir dir;
  dir.MakeDir("up");
  dir.Write("up/m\xFCller.txt", "x");
  TestConfig config;
  config.upload_dir = dir / "up";
  config.download_dir = dir.path();
  config.uploads.push_back({"S", "Zmodem", "sz %1"});
  config.downloads.push_back({"S", "Xmodem", "rx %1"});
  dir.Write("tarv.dat", ConfigText(config));
  ProgramOptions options;
  // Judged by its name: the locale need not be installed.
  options.Cwd(dir.path()).Utf8(false).Env("LANG", "de_DE.ISO-8859-1");
  PtyProgram p(TarvPath(), options);
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.SendKeys("a");
  // libvterm reads bytes above 127 as 7-bit ones without UTF-8: the bytes
  // sent tell what a Latin-1 terminal shows.
  ASSERT_TRUE(p.WaitUntil([&] { return p.RawContains("m\xFCller.txt"); })) << p.Dump();
  EXPECT_TRUE(p.RawContains("\x1b(0"));
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextGone("Upload Protocols")) << p.Dump();
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();

  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitExit().has_value());

  // A protocol's name typed in tarvcfg: the Latin-1 letters go in as their
  // CP437 codes (the file's own set) and go out again in Latin-1.
  PtyProgram cfg(TarvcfgPath(), options);
  ASSERT_TRUE(cfg.WaitForText("1) General Configuration")) << cfg.Dump();
  cfg.WaitQuiet(100);
  cfg.SendKeys("2");
  ASSERT_TRUE(cfg.WaitForText("Downloads")) << cfg.Dump();
  cfg.WaitQuiet(100);
  const size_t before = cfg.RawOutput().size();
  cfg.SendKeys("\rGr\xFC\xDF\r");  // Grüß
  ASSERT_TRUE(cfg.WaitUntil([&] {
    return cfg.RawOutput().find("Gr\xFC\xDF", before) != std::string::npos;
  })) << cfg.Dump();
  for (unsigned char b : cfg.RawOutput().substr(before))
    EXPECT_TRUE(b < 0x80 || b == 0xFC || b == 0xDF) << "byte " << int{b};
  cfg.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(cfg.WaitForText("1) General Configuration")) << cfg.Dump();
  cfg.SendKeys("5");
  ASSERT_TRUE(cfg.WaitForText("Save Changes?")) << cfg.Dump();
  cfg.SendKeys("y\r");
  ASSERT_TRUE(cfg.WaitExit().has_value()) << cfg.Dump();
  EXPECT_NE(dir.Read("tarv.dat").find("Gr\x81\xE1"), std::string::npos) << dir.Read("tarv.dat");
}

}  // namespace
}  // namespace tarv::e2e
