/*
 * Feeds configuration texts to the loader, normaliser and serialiser of tarv.dat and checks the
 * record, the bytes or the error report that comes out. Most tests take the example lines, change
 * or remove some by index, join them with line ends and pass them to the loading helper, which
 * turns a fatal report into a code and a text. Loading, normalising and saving are separate steps,
 * and a test that compares whole records or files has to normalise first. The shell and editor
 * variants treat the same input differently in places, so each load names its variant.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/dos_scripted.h"
#include "os/os.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

// The last line gets its line end as well, so a test that wants an unfinished last line has to
// take the characters off again.
std::string Lines(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// Names are padded to 20 characters and commands to 78, the widths that normalising pads to. That
// is why the example can go through loading, normalising and serialising without a byte changing.
const std::string kDownName = PadRight("Zmodem Receive", 20);
const std::string kDownCommand = PadRight("C:\\PROTO\\RZ.EXE -p%P -b%B %D%1", 78);
const std::string kUpName = PadRight("Zmodem Batch Send", 20);
const std::string kUpCommand = PadRight("C:\\PROTO\\SZ.EXE -p%P -b%B @LIST", 78);

// One download and one upload protocol, a 10-second countdown and the
// editor's default colours: 29 lines.
std::vector<std::string> ExampleLines() {
  // The tests address these lines by index: 0 and 1 are the download and upload counts, 2 and 3
  // the directories, 4 the beep, 5 the pause type, 6 the seconds, 7 the mouse, 8 to 22 three sets
  // of five colours. Then come three lines per entry, kind, name and command: 23 to 25 for the
  // download, 26 to 28 for the upload. A line added before index 23 shifts the edits in nearly
  // every test below.
  return {"1",  "1",  "C:\\DOWN", "C:\\UP", "1",       "2",          "10", "0",     "1",       "15",
          "14", "15", "12",       "13",     "8",       "14",         "9",  "13",    "11",      "8",
          "13", "9",  "11",       "S",      kDownName, kDownCommand, "B",  kUpName, kUpCommand};
}

// What the program would end with: its exit code and error report.
template <typename F>
int Guarded(F run, std::string* report) {
  // Only a FatalReport counts as an expected end. Any other exception passes through to the test
  // framework and fails the test.
  try {
    run();
    report->clear();
    return 0;
  } catch (const FatalReport& end) {
    *report = end.report;
    return end.code;
  }
}

struct Loaded {
  int code = 0;
  std::string report;
  ConfigRecord config;
};

// `start` is the record before loading. Filling it with odd values lets a test tell a field that
// was read from one that was left alone.
Loaded Load(const std::string& text, ConfigVariant variant, ConfigRecord start = {}) {
  Loaded out;
  out.config = std::move(start);
  StringLineReader in(text);
  out.code = Guarded([&] { LoadConfig(out.config, in, variant); }, &out.report);
  return out;
}

// The world brings `dos`, the scripted system whose C:\TARV.DAT the save tests look into, and
// Use(), with which a test puts another system in its place.
class ConfigFileTest : public ::testing::Test,
                       protected testing::BasicScreenWorld<HeadlessConsole> {};

TEST_F(ConfigFileTest, ExampleLoadsAndSerialisesByteForByte) {
  std::vector<std::string> lines = ExampleLines();
  // Guards the indices: were the example to change its length, the edits by index in the other
  // tests would hit the wrong lines.
  ASSERT_EQ(lines.size(), 29u);
  std::string file = Lines(lines);
  Loaded l = Load(file, ConfigVariant::kEditor);
  ASSERT_EQ(l.code, 0) << l.report;
  const ConfigRecord& c = l.config;
  EXPECT_EQ(c.DownCount, 1);
  EXPECT_EQ(c.UpCount, 1);
  EXPECT_EQ(c.DownloadDir, "C:\\DOWN");
  EXPECT_EQ(c.UploadDir, "C:\\UP");
  EXPECT_EQ(c.BeepWhenFinished, 1);
  EXPECT_EQ(c.PauseType, 2);
  EXPECT_EQ(c.SecondsToWait, 10);
  EXPECT_EQ(c.MouseActivated, 0);
  ConfigRecord defaults;
  SetEditorDefaultColors(defaults);
  EXPECT_EQ(c.MainMenuColors, defaults.MainMenuColors);
  EXPECT_EQ(c.DownloadMenuColors, defaults.DownloadMenuColors);
  EXPECT_EQ(c.UploadMenuColors, defaults.UploadMenuColors);
  EXPECT_EQ(c.DownloadProtocols[1], (ProtocolEntry{kDownName, "S", kDownCommand}));
  EXPECT_EQ(c.UploadProtocols[1], (ProtocolEntry{kUpName, "B", kUpCommand}));

  // Normalising also pads the unused entries, but the counts stay at 1, so only one entry of each
  // kind is written and the file keeps its 29 lines.
  ConfigRecord normalized = c;
  NormalizeConfig(normalized, ConfigVariant::kEditor);
  EXPECT_EQ(SerializeConfig(normalized), file);
}

TEST_F(ConfigFileTest, DefaultColoursAreTheEditorsTable) {
  ConfigRecord c;
  SetEditorDefaultColors(c);
  EXPECT_EQ(c.MainMenuColors, (MenuColors{1, 15, 14, 15, 12}));
  EXPECT_EQ(c.DownloadMenuColors, (MenuColors{13, 8, 14, 9, 13}));
  EXPECT_EQ(c.UploadMenuColors, (MenuColors{11, 8, 13, 9, 11}));
}

// The seconds line exists only when the pause type is 2. With any other type the loader must go
// straight on to the mouse line, or everything after it would be read one line late.
TEST_F(ConfigFileTest, SecondsLineOnlyWithPauseTypeTwo) {
  std::vector<std::string> lines = ExampleLines();
  lines[5] = "1";
  lines.erase(lines.begin() + 6);  // every later line moves up by one
  ConfigRecord start;
  // A value the file doesn't contain, so finding 77 afterwards proves that the field was not
  // touched.
  start.SecondsToWait = 77;
  Loaded l = Load(Lines(lines), ConfigVariant::kEditor, start);
  ASSERT_EQ(l.code, 0) << l.report;
  EXPECT_EQ(l.config.PauseType, 1);
  EXPECT_EQ(l.config.SecondsToWait, 77) << "kept, not read";
  EXPECT_EQ(l.config.MouseActivated, 0);
  // The last colours and the last command line together show that the reading stayed in step to
  // the end of the file.
  EXPECT_EQ(l.config.UploadMenuColors.HighlightBackground, 11);
  EXPECT_EQ(l.config.UploadProtocols[1].CommandLine, kUpCommand);
  EXPECT_EQ(SerializeConfig(l.config), Lines(lines)) << "no seconds line is written";
}

// Kind, name and command keep 1, 20 and 78 characters. What is cut off is dropped and doesn't run
// on into the next line: "SX" gives "S", and the name is still read from the line below it.
TEST_F(ConfigFileTest, EntryLinesAreCutToTheirWidths) {
  std::vector<std::string> lines = ExampleLines();
  lines[23] = "SX";
  lines[24] = std::string(30, 'n');
  lines[25] = std::string(100, 'c');
  Loaded l = Load(Lines(lines, "\n"), ConfigVariant::kEditor);  // LF alone ends lines too
  ASSERT_EQ(l.code, 0) << l.report;
  EXPECT_EQ(l.config.DownloadProtocols[1].Kind, "S");
  EXPECT_EQ(l.config.DownloadProtocols[1].Name, std::string(20, 'n'));
  EXPECT_EQ(l.config.DownloadProtocols[1].CommandLine, std::string(78, 'c'));
}

TEST_F(ConfigFileTest, TextLinesKeepTheirFirst255Characters) {
  std::vector<std::string> lines = ExampleLines();
  lines[2] = std::string(10000, 'd');
  // The cut falls inside the run of 300 letters, so the two trailing blanks never reach the
  // record.
  lines[3] = std::string(300, 'u') + "  ";
  Loaded l = Load(Lines(lines), ConfigVariant::kEditor);
  ASSERT_EQ(l.code, 0) << l.report;
  EXPECT_EQ(l.config.DownloadDir, std::string(255, 'd'));
  EXPECT_EQ(l.config.UploadDir, std::string(255, 'u'));
  EXPECT_EQ(l.config.BeepWhenFinished, 1) << "the rest of the long line was skipped";
}

// With a count of 0 the shell sets the count to 1 and writes a notice into the name of entry 1.
// The editor leaves both count and entry alone.
TEST_F(ConfigFileTest, EmptyTablesInTheShellShowOneEntry) {
  std::vector<std::string> lines = ExampleLines();
  lines[0] = "0";
  // Takes out the download entry's three lines (23 to 25), so that the upload entry follows the
  // colours directly, as a count of 0 requires.
  lines.erase(lines.begin() + 23, lines.begin() + 26);
  ConfigRecord start;
  // Shows how far the shell's notice reaches: only the name is replaced, while kind "Q" and
  // command "OLD.EXE" stay.
  start.DownloadProtocols[1] = {"old", "Q", "OLD.EXE"};

  Loaded shell = Load(Lines(lines), ConfigVariant::kShell, start);
  ASSERT_EQ(shell.code, 0) << shell.report;
  EXPECT_EQ(shell.config.DownCount, 1);
  EXPECT_EQ(shell.config.DownloadProtocols[1], (ProtocolEntry{"File Is Empty.", "Q", "OLD.EXE"}));
  EXPECT_EQ(shell.config.UpCount, 1);
  EXPECT_EQ(shell.config.UploadProtocols[1].Name, kUpName);

  Loaded editor = Load(Lines(lines), ConfigVariant::kEditor, start);
  ASSERT_EQ(editor.code, 0) << editor.report;
  EXPECT_EQ(editor.config.DownCount, 0);
  EXPECT_EQ(editor.config.DownloadProtocols[1].Name, "old");
}

// The shell's notice is for a count of exactly 0. A negative count is kept by both variants and
// reads no entries, so the upload entry has to follow the colours here too.
TEST_F(ConfigFileTest, NegativeCountReadsNoEntriesAndStaysNegative) {
  std::vector<std::string> lines = ExampleLines();
  lines[0] = "-3";
  lines.erase(lines.begin() + 23, lines.begin() + 26);
  for (ConfigVariant v : {ConfigVariant::kShell, ConfigVariant::kEditor}) {
    Loaded l = Load(Lines(lines), v);
    ASSERT_EQ(l.code, 0) << l.report;
    EXPECT_EQ(l.config.DownCount, -3);
    EXPECT_EQ(l.config.UploadProtocols[1].Kind, "B");
    EXPECT_EQ(l.config.DownloadProtocols[1].Name, "");
  }
  ConfigRecord c;
  c.DownCount = -3;
  c.UpCount = 1;
  std::string file = SerializeConfig(c);
  // A default record writes no seconds line, which leaves 22 header lines: two counts, two
  // directories, beep, pause type, mouse and 15 colours. The one upload entry adds three more, and
  // the download count of -3 adds none.
  size_t lines_written = 0;
  for (size_t p = 0; (p = file.find("\r\n", p)) != std::string::npos; p += 2) ++lines_written;
  EXPECT_EQ(lines_written, 22u + 3u) << "the header and one upload entry, no download entries";
}

// Loading accepts up to 20 entries, but normalising pads only slots 1 to 18. Entries 19 and 20
// must come through exactly as read.
TEST_F(ConfigFileTest, TwentyEntriesLoadAndOnlyEighteenArePadded) {
  std::vector<std::string> lines = ExampleLines();
  lines[0] = "20";
  lines.erase(lines.begin() + 23, lines.begin() + 26);
  std::vector<std::string> entries;
  for (int i = 1; i <= 20; ++i) {
    entries.push_back("X");
    entries.push_back("P" + std::to_string(i));
    entries.push_back("RUN" + std::to_string(i));
  }
  // The 60 new lines go where the old download entry stood, between the colours and the upload
  // entry.
  lines.insert(lines.begin() + 23, entries.begin(), entries.end());
  Loaded l = Load(Lines(lines), ConfigVariant::kShell);
  ASSERT_EQ(l.code, 0) << l.report;
  NormalizeConfig(l.config, ConfigVariant::kShell);
  EXPECT_EQ(l.config.DownloadProtocols[18].Name, PadRight("P18", 20));
  EXPECT_EQ(l.config.DownloadProtocols[18].CommandLine.size(), 78u);
  EXPECT_EQ(l.config.DownloadProtocols[19], (ProtocolEntry{"P19", "X", "RUN19"}));
  EXPECT_EQ(l.config.DownloadProtocols[20], (ProtocolEntry{"P20", "X", "RUN20"}));
  EXPECT_EQ(l.config.UploadProtocols[1].Name, kUpName);
  // Slot 2 lies beyond the upload count of 1 and is padded all the same: padding goes by slot, not
  // by count.
  EXPECT_EQ(l.config.UploadProtocols[2].Name, std::string(20, ' '));
}

TEST_F(ConfigFileTest, ShellCutsDosDirectoriesAtTheFirstBlank) {
  ConfigRecord c;
  // 11 characters and 41 blanks make a field of 52. The second directory has a blank in its
  // middle, which tells cutting at the first blank from trimming the end.
  c.DownloadDir = "C:\\DOWNLOAD" + std::string(41, ' ');
  c.UploadDir = "C:\\UP OTHER  ";
  ConfigRecord editor = c;
  NormalizeConfig(c, ConfigVariant::kShell);
  EXPECT_EQ(c.DownloadDir, "C:\\DOWNLOAD");
  EXPECT_EQ(c.UploadDir, "C:\\UP");
  NormalizeConfig(editor, ConfigVariant::kEditor);
  EXPECT_EQ(editor.DownloadDir, "C:\\DOWNLOAD" + std::string(41, ' ')) << "the editor keeps them";
}

TEST_F(ConfigFileTest, ShellKeepsBlanksInsidePosixDirectories) {
  // What the shell asks of a POSIX system: "/" paths, whose names may
  // hold blanks.
  struct SlashDos : ScriptedDos {
    char Separator() const override { return '/'; }
  } posix;
  // The separator alone changes the rule: with '/' the shell takes off the trailing blanks and
  // keeps those inside the name. The system must be in place before normalising asks for it.
  Use(posix);
  ConfigRecord c;
  c.DownloadDir = "/home/ann/my files" + std::string(30, ' ');
  c.UploadDir = "/srv/up";
  NormalizeConfig(c, ConfigVariant::kShell);
  EXPECT_EQ(c.DownloadDir, "/home/ann/my files");
  EXPECT_EQ(c.UploadDir, "/srv/up");
}

// A line missing at the end reads as 0 or as empty text, replaces what the record held, and is no
// error. An empty line that is present where a number belongs does end with an error, as the
// malformed numbers below show.
TEST_F(ConfigFileTest, EarlyEndGivesZerosAndEmptyTexts) {
  ConfigRecord start;
  start.DownloadDir = "stale";
  start.MainMenuColors.Header = 9;
  Loaded empty = Load("", ConfigVariant::kEditor, start);
  ASSERT_EQ(empty.code, 0) << empty.report;
  EXPECT_EQ(empty.config.DownCount, 0);
  EXPECT_EQ(empty.config.DownloadDir, "");
  EXPECT_EQ(empty.config.MainMenuColors.Header, 0);

  // Both counts read as 0, so the shell's notice appears in both tables.
  Loaded shell = Load("", ConfigVariant::kShell);
  EXPECT_EQ(shell.config.DownCount, 1);
  EXPECT_EQ(shell.config.UploadProtocols[1].Name, "File Is Empty.");

  std::vector<std::string> lines = ExampleLines();
  lines.pop_back();
  std::string file = Lines(lines);
  // The upload name is now the last line and has no line end. It must still be read whole, while
  // the command after it comes out empty.
  file.pop_back();  // the last line present has lost its CR LF as well
  file.pop_back();
  Loaded missing = Load(file, ConfigVariant::kEditor);
  ASSERT_EQ(missing.code, 0) << missing.report;
  EXPECT_EQ(missing.config.UploadProtocols[1].Name, kUpName);
  EXPECT_EQ(missing.config.UploadProtocols[1].CommandLine, "");
}

// Each case replaces the beep line. Blanks and tabs around a number, a plus sign and leading zeros
// are accepted; anything else after the digits is a bad number. Values must fit 16 bits: 32767
// loads and 40000 is out of range. A line of 10000 digits is reported as a bad number, not as a
// range error.
TEST_F(ConfigFileTest, MalformedNumbersEndWithTheErrorReport) {
  struct Case {
    size_t line;  // 0-based index in the example
    std::string text;
    int code;  // 0 for a value that loads
    int16_t value;
  };
  const Case cases[] = {
      {4, "abc", kErrorBadNumber, 0},
      {4, "", kErrorBadNumber, 0},
      {4, "   ", kErrorBadNumber, 0},
      {4, "1 2", kErrorBadNumber, 0},
      {4, "7x", kErrorBadNumber, 0},
      {4, "-", kErrorBadNumber, 0},
      {4, "$10", kErrorBadNumber, 0},
      {4, std::string(10000, '1'), kErrorBadNumber, 0},
      {4, "40000", kErrorNumberRange, 0},
      {4, "-32769", kErrorNumberRange, 0},
      {4, "99999999999999999999999", kErrorNumberRange, 0},
      {4, "32767", 0, 32767},
      {4, "-32768", 0, -32768},
      {4, " \t+7  ", 0, 7},
      {4, "007", 0, 7},
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines = ExampleLines();
    lines[k.line] = k.text;
    Loaded l = Load(Lines(lines), ConfigVariant::kEditor);
    // Keeps the failure message short, as one of the inputs has 10000 characters.
    std::string input = k.text.substr(0, 30);
    EXPECT_EQ(l.code, k.code) << "input '" << input << "': " << l.report;
    if (k.code != 0) {
      EXPECT_NE(l.report.find("error " + std::to_string(k.code)), std::string::npos) << l.report;
      EXPECT_NE(l.report.find("tarv.dat, line " + std::to_string(k.line + 1)), std::string::npos)
          << l.report;
    } else {
      EXPECT_EQ(l.config.BeepWhenFinished, k.value) << "input '" << input << "'";
    }
  }
}

// The two count lines are laxer than the other numbers: after a blank or a tab the rest of the
// line is ignored, so "1 download protocol" gives 1, though "1 2" on the beep line is an error.
// Text directly after the digits, as in "1x", is still refused.
TEST_F(ConfigFileTest, CountLinesIgnoreWhatFollowsTheNumber) {
  struct Case {
    size_t line;
    std::string text;
    int code;
    int16_t count;
  };
  const Case cases[] = {
      {0, "1 download protocol", 0, 1}, {1, " +1\tupload" + std::string(300, 'x'), 0, 1},
      {0, "1x", kErrorBadNumber, 0},    {0, "+ 1", kErrorBadNumber, 0},
      {1, "", kErrorBadNumber, 0},
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines = ExampleLines();
    lines[k.line] = k.text;
    Loaded l = Load(Lines(lines), ConfigVariant::kEditor);
    const std::string input = k.text.substr(0, 30);
    ASSERT_EQ(l.code, k.code) << "input '" << input << "': " << l.report;
    if (k.code != 0) continue;
    EXPECT_EQ(k.line == 0 ? l.config.DownCount : l.config.UpCount, k.count)
        << "input '" << input << "'";
    // The upload name stands near the end of the file, so it is right only if the long rest of the
    // count line was skipped whole.
    EXPECT_EQ(l.config.UploadProtocols[1].Name, kUpName) << "input '" << input << "'";
  }
}

// 20 entries are the limit, and 21 is the first count refused. The report names the line of the
// count and its value.
TEST_F(ConfigFileTest, MoreThanTwentyEntriesEndWithTheErrorReport) {
  std::vector<std::string> down = ExampleLines();
  down[0] = "21";
  Loaded l = Load(Lines(down), ConfigVariant::kShell);
  EXPECT_EQ(l.code, kErrorTooManyEntries);
  EXPECT_NE(l.report.find("tarv.dat, line 1: 21 download protocols"), std::string::npos)
      << l.report;

  std::vector<std::string> up = ExampleLines();
  up[1] = "30000";
  l = Load(Lines(up), ConfigVariant::kEditor);
  EXPECT_EQ(l.code, kErrorTooManyEntries);
  EXPECT_NE(l.report.find("tarv.dat, line 2: 30000 upload protocols"), std::string::npos)
      << l.report;

  // A bad number after the counts is met first, as the file is read in order.
  down[10] = "x";
  EXPECT_EQ(Load(Lines(down), ConfigVariant::kShell).code, kErrorBadNumber);
}

TEST_F(ConfigFileTest, RandomBytesLoadOrEndWithADocumentedError) {
  // A fixed seed gives the same inputs on every run, so the round number in a failure message is
  // enough to find the input again.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 400, '\0');
    // Mostly digits, signs and line ends, so that many inputs get far.
    const char alphabet[] = "0123456789-+ \r\n\n\n\t$aZ\x80\xff";
    // One byte in four can have any value, the others come from the alphabet. The -1 leaves out
    // the zero byte that ends the array.
    for (char& b : bytes)
      b = rng() % 4 == 0 ? static_cast<char>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
    for (ConfigVariant v : {ConfigVariant::kShell, ConfigVariant::kEditor}) {
      Loaded l = Load(bytes, v);
      if (l.code == 0) continue;
      EXPECT_TRUE(l.code == kErrorBadNumber || l.code == kErrorNumberRange ||
                  l.code == kErrorTooManyEntries)
          << "round " << round << ": " << l.report;
      EXPECT_NE(l.report.find("tarv.dat, line "), std::string::npos) << l.report;
    }
  }
}

TEST_F(ConfigFileTest, EditorSaveAndReloadGiveTheSameRecord) {
  ConfigRecord c;
  SetEditorDefaultColors(c);
  c.DownCount = 2;
  c.UpCount = 18;
  c.DownloadDir = PadRight("C:\\DL", 52);
  c.UploadDir = "";
  c.BeepWhenFinished = 1;
  c.MouseActivated = -5;
  for (int i = 1; i <= 18; ++i) {
    c.DownloadProtocols[i] = {"Down " + std::to_string(i), "S", "DL.EXE %1"};
    c.UploadProtocols[i] = {"Up " + std::to_string(i), "B", "UL.EXE @LIST"};
  }
  // Saving writes the record as it is, and the reloaded record is normalised below. Without this
  // step the two would differ in their padding.
  NormalizeConfig(c, ConfigVariant::kEditor);

  for (int pause : {0, 1, 2, 3}) {
    c.PauseType = static_cast<int16_t>(pause);
    // Set anew in each round, but written only with pause type 2. With the other types the
    // reloaded record keeps its initial 0, which the expected record allows for.
    c.SecondsToWait = 4999;
    SaveConfig(c);
    std::string saved = dos.Content("C:\\TARV.DAT");
    EXPECT_EQ(saved, SerializeConfig(c));
    ConfigRecord reloaded;  // the editor's start: everything cleared first
    StringLineReader in(saved);
    LoadConfig(reloaded, in, ConfigVariant::kEditor);
    NormalizeConfig(reloaded, ConfigVariant::kEditor);
    ConfigRecord expected = c;
    if (pause != 2) expected.SecondsToWait = 0;
    // Entries beyond the counts are not in the file; the editor pads them blank.
    for (int i = c.DownCount + 1; i <= 18; ++i)
      expected.DownloadProtocols[i] = {std::string(20, ' '), " ", std::string(78, ' ')};
    EXPECT_EQ(reloaded, expected) << "PauseType " << pause;
  }
}

// The write error's number becomes the exit code and appears in the report. The old contents must
// survive, so a save that fails may not have emptied the file first.
TEST_F(ConfigFileTest, FailedSaveEndsTheProgramAndKeepsTheOldFile) {
  dos.AddFile("C:\\TARV.DAT", "old contents\r\n");
  dos.fail_writes = 28;
  std::string report;
  int code = Guarded([] { SaveConfig(ConfigRecord{}); }, &report);
  EXPECT_EQ(code, 28);
  EXPECT_NE(report.find("error 28: cannot write tarv.dat"), std::string::npos) << report;
  EXPECT_EQ(dos.Content("C:\\TARV.DAT"), "old contents\r\n");
}

}  // namespace
}  // namespace tarv
