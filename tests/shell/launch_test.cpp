// The launch of a protocol program and the finish after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "kit/screen_kit.h"
#include "os/dos_scripted.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace tarv::shell {
namespace {

using Args = std::vector<std::string>;

// The values of the substitution examples: port 2, speed 2400, download
// directory C:\DL, start directory C:\WORK.
void SetExampleValues(ShellProgram& program) {
  program.options.comm_port = 2;
  program.options.comm_speed = 2400;
  program.config.DownloadDir = "C:\\DL";
  program.start_dir = "C:\\WORK";
}

// Replaces one occurrence of each placeholder a pass until a pass finds
// none; the values must not hold placeholders, or this never ends.
std::string ReplacePassByPass(const ShellProgram& program, std::string text) {
  const std::pair<std::string, std::string> values[] = {
      {"%P", std::to_string(program.options.comm_port)},
      {"%B", std::to_string(program.options.comm_speed)},
      {"%D", program.config.DownloadDir},
      {"@LIST", Os().ListFilePath(program.start_dir)}};
  // A pass that replaced something is followed by another, so the loop ends only after a pass that
  // found nothing. "%P%P%P" takes three replacing passes and a fourth that finds none.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [placeholder, value] : values) {
      size_t at = text.find(placeholder);
      if (at == std::string::npos) continue;
      text.replace(at, placeholder.size(), value);
      found = true;
    }
  }
  return text;
}

TEST(Substitution, ExamplesAndSplitting) {
  World w;
  SetExampleValues(w.program);
  struct Case {
    std::string parameters;
    Args want;
  };
  // Placeholders are matched by exact case, so %p and @list stay. Blanks separate arguments and
  // runs of them count once; quotes keep blanks and join with the text beside them, so x"y z"w is
  // one argument. An empty pair of quotes still gives an empty argument, and a quote left open
  // runs to the end without the trailing blanks.
  const std::vector<Case> cases = {
      {"port %P speed %B dir %D list @LIST",
       {"port", "2", "speed", "2400", "dir", "C:\\DL", "list", "C:FILE.LST"}},
      {"%P %P %B", {"2", "2", "2400"}},
      {"%P%P%B%D", {"222400C:\\DL"}},
      {"-l@LIST -p%P", {"-lC:FILE.LST", "-p2"}},
      {"%1 %p %b %d @list", {"%1", "%p", "%b", "%d", "@list"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\" a", {"", "a"}},
      {"\"%D\"", {"C:\\DL"}},
      {"a  b", {"a", "b"}},
      {"a" + std::string(70, ' '), {"a"}},
      {"", {}},
      {"    ", {}},
      {"\"open  x   ", {"open  x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubstitutePlaceholders(w.program, c.parameters), c.want) << c.parameters;
}

TEST(Substitution, OneScanGivesWhatPassAfterPassGives) {
  World w;
  SetExampleValues(w.program);
  // None of these texts or values holds a blank or a quote, so the result is one argument and can
  // be compared with the plain string. In "%%PP" only the middle %P matches, which gives "%2P".
  for (const char* text : {"%P%B%D@LIST", "%P%P%P", "@LIST@LIST%B", "x%Py%Bz%D", "%%PP", "%@LIST",
                           "%D%D", "P%", "%", "@LIS", "%P@LIST%P"}) {
    EXPECT_EQ(SubstitutePlaceholders(w.program, text), Args{ReplacePassByPass(w.program, text)})
        << text;
  }
  w.program.options.comm_port = -3;
  EXPECT_EQ(SubstitutePlaceholders(w.program, "%P"), Args{"-3"});
}

// A value is searched in later passes for the other placeholders, never for
// its own (nor for one it came from), so every run of passes ends.
TEST(Substitution, PassesFillPlaceholdersInsideValues) {
  struct Case {
    std::string download_dir, parameters;
    Args want;
  };
  // With the directory C:\%D\%P, the parameter %D becomes C:\%D\2: the inner %P is filled in a
  // later pass, while the inner %D is the value's own placeholder and stays. A %D directly in the
  // parameters is still filled wherever it occurs.
  const std::vector<Case> cases = {
      {"/dl/port%P_%B", "dir=%D", {"dir=/dl/port2_2400"}},
      {"C:\\%D\\%P", "%D", {"C:\\%D\\2"}},
      {"C:\\%D\\%P", "x%Dy %P", {"xC:\\%D\\2y", "2"}},
      {"@LIST", "%D", {"C:FILE.LST"}},
      {"%D%D", "%D", {"%D%D"}},
      {"%P%D", "%D %D", {"2%D", "2%D"}},
      {"%B@LIST", "%D%P", {"2400C:FILE.LST2"}},
  };
  for (const Case& c : cases) {
    World w;
    SetExampleValues(w.program);
    w.program.config.DownloadDir = c.download_dir;
    EXPECT_EQ(SubstitutePlaceholders(w.program, c.parameters), c.want)
        << c.download_dir << " / " << c.parameters;
  }
}

TEST(SingleDownload, PromptBoxAndPrefilledField) {
  World w;
  w.Add(kDownload, "Zmodem", "S", "rz %1");
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  // The script ends while the prompt waits for input, which leaves the box on the screen to be
  // examined.
  ASSERT_TRUE(w.Run().keys_ran_out);
  EXPECT_EQ(Row(9, 10, 71), "┌" + Repeat("─", 60) + "┐");
  EXPECT_EQ(Row(10, 10, 71), "│ Enter File To Download:" + std::string(36, ' ') + "│");
  EXPECT_EQ(Row(11, 10, 71), "│ C:\\DL\\" + std::string(53, ' ') + "│");
  EXPECT_EQ(Row(12, 10, 71), "└" + Repeat("─", 60) + "┘");
  struct Colour {
    int col, row, fg;
  };
  // The frame looks raised: the left edge with the lower left corner is white, the right and
  // bottom edges are black. The field's text starts at column 12 and is black on the same grey.
  for (Colour c : std::vector<Colour>{{10, 11, 15},
                                      {11, 11, 15},
                                      {12, 11, 0},
                                      {70, 11, 0},
                                      {71, 11, 0},
                                      {10, 12, 15},
                                      {11, 12, 0},
                                      {71, 12, 0}}) {
    EXPECT_EQ(At(c.col, c.row).fg, c.fg) << c.col << "," << c.row;
    EXPECT_EQ(At(c.col, c.row).bg, 7) << c.col << "," << c.row;
  }
  EXPECT_EQ(Screen().AbsCursorColumn(), 18);
  EXPECT_EQ(Screen().AbsCursorRow(), 11);
  EXPECT_TRUE(Screen().cursor_visible);
}

TEST(SingleDownload, TheTypedNameReplacesTheFirstPercentOne) {
  struct Case {
    const char* what;
    std::string command;
    std::vector<int> keys;
    Args want;
  };
  const int Bs = Key::Backspace.code();
  // The typed name goes in as one piece: it is neither split at blanks or quotes nor searched for
  // placeholders, so a typed %P reaches the program as it is. Six backspaces erase the prefilled
  // C:\DL\. A bare -x becomes .\-x, so that the program cannot take the name for an option.
  const std::vector<Case> cases = {
      {"field left as prefilled", "rz %1 -p %P", {}, {"C:\\DL\\", "-p", "2"}},
      {"a typed name", "rz %1 -p %P", {'F', 'O', 'O'}, {"C:\\DL\\FOO", "-p", "2"}},
      {"a name with a blank stays one argument", "rz %1", {'m', 'y', ' ', 'f'}, {"C:\\DL\\my f"}},
      {"a name with a quote stays one argument", "rz %1", {'a', '"', 'b'}, {"C:\\DL\\a\"b"}},
      {"a name holding a placeholder is taken as it is",
       "rz %1 %P",
       {'%', 'P'},
       {"C:\\DL\\%P", "2"}},
      {"an erased field gives an empty name", "rz %1 x", {Bs, Bs, Bs, Bs, Bs, Bs}, {"", "x"}},
      {"a name beginning with - is named from the current directory",
       "rz %1",
       {Bs, Bs, Bs, Bs, Bs, Bs, '-', 'x'},
       {".\\-x"}},
      {"only the first %1 is replaced", "rz %1 %1", {'A'}, {"C:\\DL\\A", "%1"}},
      {"%1 inside an argument", "rz -f%1.x %1", {'A'}, {"-fC:\\DL\\A.x", "%1"}},
      {"quoted template words", "rz \"-o %1\" %D", {'A'}, {"-o C:\\DL\\A", "C:\\DL"}},
  };
  for (const Case& c : cases) {
    World w;
    w.Add(kDownload, "Zmodem", "S", c.command);
    // Read inside on_run, because only the state at the moment the program starts shows whether it
    // gets a visible cursor.
    bool cursor_shown = false;
    w.dos.on_run = [&](const ScriptedDos::Run&) {
      cursor_shown = Screen().cursor_visible;
      return RunResult{};
    };
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    w.Keys(c.keys);
    w.Keys({Key::Enter.code()});
    Ending o = w.Run({"tarv", "/P2"});
    w.ExpectCleanEnd(o, c.what);
    ASSERT_EQ(w.dos.runs.size(), 1u) << c.what;
    EXPECT_EQ(w.dos.runs[0].path, "rz") << c.what;
    EXPECT_EQ(w.dos.runs[0].args, c.want) << c.what;
    EXPECT_TRUE(cursor_shown) << c.what;
    EXPECT_EQ(w.con.child_terminals, std::vector<ChildTerminal>{ChildTerminal::kProtocol});
    // The heading's fixed part is 32 characters long and the entry's name is padded to 20, which
    // fills columns 1 to 52.
    EXPECT_EQ(Row(1, 1, 52), "Executing Single Download Using " + PadRight("Zmodem", 20)) << c.what;
  }
}

TEST(Launch, HeadingsOnABlueFirstRow) {
  struct Case {
    std::string kind, command;
    const char* heading;
  };
  for (const Case& c : std::vector<Case>{{"S", "rz %1", "Executing Single Download Using Kermit"},
                                         {"B", "rb", "Executing Batch Download Using Kermit"},
                                         {"L", "prog", "Loading Program...Please wait..."}}) {
    World w;
    w.Add(kDownload, "Kermit", c.kind, c.command);
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    // Only kind S asks for a file name, so only it needs a second Enter; the prefilled field is
    // accepted as it stands.
    if (c.kind == "S") w.Keys({Key::Enter.code()});
    w.ExpectCleanEnd(w.Run(), c.heading);
    EXPECT_EQ(Row(1, 1, static_cast<int>(std::strlen(c.heading))), c.heading);
    // The blue reaches across the whole row, not just under the heading's text, while the row
    // below is blank on black.
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(At(col, 1).bg, 1) << c.heading << ": column " << col;
      ASSERT_EQ(At(col, 1).fg, 15) << c.heading << ": column " << col;
    }
    EXPECT_EQ(Row(2), std::string(80, ' ')) << c.heading;
    EXPECT_EQ(At(1, 2).bg, 0) << c.heading;
  }
}

TEST(Launch, KindsThatRunAProgram) {
  struct Case {
    const char* what;
    std::string kind, command;
    const char* program;
    Args want;
  };
  // The case list below keeps a pointer into this string as its expected program, so the string
  // must outlive the list and stay unchanged.
  std::string no_blank = "prog" + std::string(74, 'y');
  // For kind L an upper-case /X drops every argument; otherwise the parameters are split but their
  // placeholders stay, so %P arrives as %P. Kind B fills %P and @LIST but leaves %1, since there
  // is no single file to name.
  const std::vector<Case> cases = {
      {"L with an upper-case X runs without arguments", "L", "prog /X foo %P", "prog", {}},
      {"L with a lower-case x keeps them unfilled",
       "L",
       "prog /x \"a b\" %P",
       "prog",
       {"/x", "a b", "%P"}},
      {"L without parameters", "L", "prog", "prog", {}},
      {"B keeps %1 and fills the rest",
       "B",
       "sz -b %1 @LIST %P",
       "sz",
       {"-b", "%1", "C:FILE.LST", "2"}},
      {"a command line without a blank is the program alone", "B", no_blank, no_blank.c_str(), {}},
  };
  for (const Case& c : cases) {
    World w;
    w.Add(kDownload, "Zmodem", c.kind, c.command);
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    Ending o = w.Run({"tarv", "/P2"});
    w.ExpectCleanEnd(o, c.what);
    ASSERT_EQ(w.dos.runs.size(), 1u) << c.what;
    EXPECT_EQ(w.dos.runs[0].path, c.program) << c.what;
    EXPECT_EQ(w.dos.runs[0].args, c.want) << c.what;
  }
}

TEST(Launch, KindsThatGoBackToTheMainMenu) {
  struct Case {
    const char* what;
    std::string kind, command, message;
  };
  // A kind S entry needs %1 behind a blank: in "rz%1" there is no blank, so the whole text is the
  // program's name and no %1 is left in the parameters. A kind that is not known, a lower-case s
  // among them, goes back to the menu without a message.
  for (const Case& c : std::vector<Case>{
           {"single without %1", "S", "rz -x", "Error in Config Files, Missing %1. Press Enter."},
           {"single without blank", "S", "rz%1", "Error in Config Files, Missing %1. Press Enter."},
           {"unavailable", "Q", "rz %1", "Protocol Unavailable For Transfer. Press Enter."},
           {"unknown kind", "Z", "rz %1", ""},
           {"lower-case kind", "s", "rz %1", ""},
       }) {
    {
      World w;
      w.Add(kDownload, "Zmodem", c.kind, c.command);
      w.Keys({Key::PgDn.code(), Key::Enter.code()});
      // This first run stops where its keys end, with the message or the main menu still on the
      // screen. The second world below goes on from there to a normal end.
      ASSERT_TRUE(w.Run().keys_ran_out) << c.what;
      if (!c.message.empty()) {
        EXPECT_EQ(Row(10, 12, 11 + static_cast<int>(c.message.size())), c.message) << c.what;
      } else {
        EXPECT_EQ(Row(8, 15, 55), " ■ │ │ Main Menu                   │ │ ■ ") << c.what;
      }
    }
    World w;
    w.Add(kDownload, "Zmodem", c.kind, c.command);
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    // The message must ignore q and Esc and close on Enter alone. If Esc closed it, the Enter
    // would reach the main menu and the Esc after it would no longer end the shell from there.
    if (!c.message.empty()) w.Keys({'q', Key::Esc.code(), Key::Enter.code()});
    w.Keys({Key::Esc.code()});  // ends the shell from the main menu
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.what);
    EXPECT_TRUE(w.dos.runs.empty()) << c.what;
  }
}

// The command line is never used for this kind: no program runs and no file name is asked for
// although it holds %1. The shell ends as it does after Esc on the main menu, with the box drawn,
// the last row blank and the cursor back.
TEST(Launch, KindXEndsTheShell) {
  World w;
  w.Add(kDownload, "Leave", "X", "anything %1");
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_TRUE(w.dos.runs.empty());
  EXPECT_EQ(Row(10, 10, 22), "│ Finished.  ");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Screen().Foreground(), 7);
}

TEST(Launch, AProgramThatCannotStartIsNamed) {
  struct Case {
    int error;
    std::string reason;
  };
  // Two errors have wording of their own; another one, here E2BIG, is shown in the system's words.
  for (const Case& c : std::vector<Case>{
           {ENOENT, "not found"}, {EACCES, "not executable"}, {E2BIG, std::strerror(E2BIG)}}) {
    World w;
    w.cfg.PauseType = 2;
    w.cfg.SecondsToWait = 1;
    w.Add(kDownload, "Zmodem", "B", "rb -v");
    // The second field is the error that kept the program from starting. It makes the run a
    // failure even though the exit code beside it is 0.
    w.dos.on_run = [&](const ScriptedDos::Run&) { return RunResult{0, c.error}; };
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.reason);
    const std::string line = "Cannot start rb: " + c.reason + ".";
    EXPECT_EQ(Row(2, 1, static_cast<int>(line.size())), line);
    ASSERT_FALSE(w.con.waits.empty());
    EXPECT_EQ(w.con.waits.back().first.fg, 12) << "the countdown is red";
  }
}

TEST(Upload, SingleUploadNamesTheTaggedFile) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.dos.AddFile("C:\\UP\\B.TXT", "there");
  w.Add(kUpload, "Zmodem", "S", "sz %1 %D");
  // PgUp opens the upload menu and Enter takes the entry. In the browser Down steps from ".." to
  // A.TXT, and for a single upload the Enter that tags it also starts the transfer.
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 1u);
  const Args& args = w.dos.runs[0].args;
  ASSERT_EQ(args.size(), 2u);
  EXPECT_NE(args[0].find("A.TXT"), std::string::npos);
  EXPECT_EQ(args[1], "C:\\DL");
  // The program runs in the start directory, although the file was picked in C:\UP.
  EXPECT_EQ(w.dos.runs[0].current_dir, "C:\\WORK");
  EXPECT_EQ(Row(1, 1, 30), "Executing Single Upload Using ");
}

TEST(Upload, SingleUploadConfirmedBeforeAnyTagNamesAnEmptyPath) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.Add(kUpload, "Zmodem", "S", "sz %1 x");
  // The blank confirms the browser with nothing tagged. The empty path is still passed as an
  // argument of its own, so x stays in second place.
  w.Keys({Key::PgUp.code(), Key::Enter.code(), ' '});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 1u);
  EXPECT_EQ(w.dos.runs[0].args, (Args{"", "x"}));
}

TEST(Upload, BatchUploadReadsTheListFileWhichIsDeletedAfter) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.dos.AddFile("C:\\UP\\B.TXT", "there");
  w.Add(kUpload, "Zmodem", "B", "sz -l @LIST %1");
  std::string listed;
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    // The list file exists only until the finish deletes it, so its content has to be copied while
    // the program runs.
    listed = w.dos.Content("C:\\WORK\\FILE.LST");
    return RunResult{};
  };
  // The first Enter tags A.TXT and moves the highlight on, so the second tags B.TXT without
  // another Down. The blank then confirms the batch.
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code(),
          Key::Enter.code(), ' '});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 1u);
  EXPECT_EQ(w.dos.runs[0].args, (Args{"-l", "C:FILE.LST", "%1"}));
  EXPECT_NE(listed.find("A.TXT"), std::string::npos) << listed;
  EXPECT_NE(listed.find("B.TXT"), std::string::npos) << listed;
  EXPECT_FALSE(w.dos.Exists("C:\\WORK\\FILE.LST"));
  EXPECT_EQ(Row(1, 1, 29), "Executing Batch Upload Using ");
}

TEST(Upload, EscInTheBrowserGoesBackToTheMainMenu) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.Add(kUpload, "Zmodem", "S", "sz %1");
  // The first Esc leaves the browser for the main menu, the second ends the shell there; no
  // program has run.
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Esc.code(), Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_TRUE(w.dos.runs.empty());
}

// --- the finish ---

// A run of program "prog" (kind L) with the given finish settings; `keys`
// arrive after the program ended, at the virtual times given.
struct Finish {
  // A pause of 1 waits for Enter and 2 counts down the seconds; the other values tried in these
  // tests end at once. The defaults are a silent countdown of 3 seconds after a run that
  // succeeded.
  int pause = 2, seconds = 3, beep = 0;
  RunResult result;
  std::vector<int> typed_during_run;
  // Each pair is a time in milliseconds on the virtual clock and a key. The start-up uses the
  // first 200 ms, so a countdown begins at 200.
  std::vector<std::pair<int64_t, int>> keys_later;
};

// Sets up a kind L entry, starts it from the download menu and runs the shell to its end or until
// the keys run out. Call it once for each World, after any other settings, since it adds the entry
// and replaces on_run.
Ending RunFinish(World& w, const Finish& f) {
  w.cfg.PauseType = static_cast<int16_t>(f.pause);
  w.cfg.SecondsToWait = static_cast<int16_t>(f.seconds);
  w.cfg.BeepWhenFinished = static_cast<int16_t>(f.beep);
  w.Add(kDownload, "Zmodem", "L", "prog");
  // The settings are captured by value because on_run stays in the world after this function has
  // returned, when the caller's Finish may be gone.
  w.dos.on_run = [&w, f](const ScriptedDos::Run&) {
    w.Keys(f.typed_during_run);
    return f.result;
  };
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  // Queued by time rather than typed ahead: keys already waiting when the program ends are thrown
  // away and would never reach the finish.
  for (auto [at, k] : f.keys_later) w.con.KeyAt(at, k);
  return w.Run();
}

// The numbers the countdown showed, one a step.
std::vector<std::string> CountdownNumbers(const World& w) {
  // Waits with other text, such as the one at start-up, are skipped. Of "Exiting Program In 10
  // seconds..." the part up to the next blank is kept, here "10".
  const std::string prefix = "Exiting Program In ";
  std::vector<std::string> out;
  for (const auto& line : w.con.waits) {
    if (line.text.compare(0, prefix.size(), prefix) != 0) continue;
    out.push_back(
        line.text.substr(prefix.size(), line.text.find(' ', prefix.size()) - prefix.size()));
  }
  return out;
}

// Spells out a run-length list: {"2", 6}, {"1", 5} becomes six times "2" and then five times "1",
// one string for each step of the countdown.
std::vector<std::string> Shown(std::initializer_list<std::pair<const char*, int>> runs) {
  std::vector<std::string> out;
  for (auto [number, times] : runs)
    for (int i = 0; i < times; ++i) out.push_back(number);
  return out;
}

// Padded to the full 80 columns, so a comparison also shows that nothing of a longer line before
// it is left at the end.
std::string CountdownLine(const std::string& number) {
  std::string line =
      "Exiting Program In " + number + " seconds...press enter to bypass...esc to pause.  ";
  return line + std::string(80 - line.size(), ' ');
}

const std::string kPauseLine = "<Pausing - press enter to continue.>" + std::string(44, ' ');
// After a failed run R is offered on the line.
const std::string kRetryPauseLine =
    "<Pausing - press enter to continue, R to retry.>" + std::string(32, ' ');
std::string RetryCountdownLine(const std::string& number) {
  std::string line =
      "Exiting Program In " + number + " seconds...enter to bypass...esc to pause...R to retry.  ";
  return line + std::string(80 - line.size(), ' ');
}

TEST(Finish, CountdownShowsEachSecondRounded) {
  struct Case {
    int seconds;
    std::vector<std::string> shown;
    bool pauses;
  };
  // A step lasts 100 ms and shows the time left rounded, halves upwards. From 3 seconds, 3.0 to
  // 2.5 show "3" (6 steps), 2.4 to 1.5 show "2" (10) and 1.4 to 1.0 show "1" (5); below 1 it ends.
  // Zero or a negative number is shown once and then turns into the pause.
  const std::vector<Case> cases = {
      {0, Shown({{"0", 1}}), true},
      {1, Shown({{"1", 1}}), false},
      {3, Shown({{"3", 6}, {"2", 10}, {"1", 5}}), false},
      {10,
       Shown({{"10", 6},
              {"9", 10},
              {"8", 10},
              {"7", 10},
              {"6", 10},
              {"5", 10},
              {"4", 10},
              {"3", 10},
              {"2", 10},
              {"1", 5}}),
       false},
      {-2, Shown({{"-2", 1}}), true},
  };
  for (const Case& c : cases) {
    World w;
    Finish f;
    f.seconds = c.seconds;
    // Without an Enter these cases would wait on the pause line until the keys ran out.
    if (c.pauses) f.keys_later = {{100000, Key::Enter.code()}};
    Ending o = RunFinish(w, f);
    w.ExpectCleanEnd(o, std::to_string(c.seconds));
    EXPECT_EQ(CountdownNumbers(w), c.shown) << c.seconds;
    EXPECT_EQ(Row(25), c.pauses ? kPauseLine : CountdownLine("1")) << c.seconds;
    EXPECT_TRUE(Screen().cursor_visible);
    EXPECT_EQ(Screen().Foreground(), 7);
  }
  // The line as each step writes it, a shorter number leaving nothing behind.
  World w;
  Finish f;
  f.seconds = 10;
  RunFinish(w, f);
  ASSERT_GE(w.con.waits.size(), 8u);
  EXPECT_EQ(w.con.waits[1].text, CountdownLine("10"));  // [0] is the start-up's wait
  EXPECT_EQ(w.con.waits[7].text, CountdownLine("9"));
  // The start-up's 200 ms, then 6 + 8 * 10 + 5 = 91 steps of 100 ms.
  EXPECT_EQ(w.con.now_ms, 200 + 91 * 100);
}

TEST(Finish, EnterBypassesAndEscPauses) {
  {
    World w;
    Finish f;
    f.seconds = 50;
    f.keys_later = {{700, Key::Enter.code()}};
    Ending o = RunFinish(w, f);
    w.ExpectCleanEnd(o, "Enter");
    // Steps begin at 200, 300, 400, 500 and 600, and the last of them is cut short by the key at
    // 700. The time left is then 49.6 seconds, which still rounds to 50.
    EXPECT_EQ(CountdownNumbers(w).size(), 5u);  // the key came during the fifth step
    EXPECT_EQ(Row(25), CountdownLine("50"));
  }
  World w;
  Finish f;
  f.seconds = 50;
  // The Esc at 700 turns the countdown into the pause. There x and a second Esc do nothing, and
  // only the Enter at 1000 ends it, as the clock shows.
  f.keys_later = {
      {700, Key::Esc.code()}, {900, 'x'}, {950, Key::Esc.code()}, {1000, Key::Enter.code()}};
  Ending o = RunFinish(w, f);
  w.ExpectCleanEnd(o, "Esc");
  EXPECT_EQ(CountdownNumbers(w).size(), 5u);
  EXPECT_EQ(Row(25), kPauseLine);
  EXPECT_EQ(w.con.now_ms, 1000);
}

TEST(Finish, ColoursTellHowTheProgramEnded) {
  struct Case {
    const char* what;
    RunResult result;
    int fg;
  };
  // A run counts as a success only with exit code 0 and no start error. Success is shown in colour
  // 9, every other ending here in colour 12.
  for (Case c : std::vector<Case>{{"exit code 0", {0, 0}, 9},
                                  {"exit code 3", {3, 0}, 12},
                                  {"ended by a signal", {0x100 + 15, 0}, 12},
                                  {"not started", {0, ENOENT}, 12}}) {
    {
      World w;
      Finish f;
      f.result = c.result;
      f.seconds = 2;
      Ending o = RunFinish(w, f);
      w.ExpectCleanEnd(o, c.what);
      ASSERT_FALSE(w.con.waits.empty());
      EXPECT_EQ(w.con.waits.back().first.fg, c.fg) << c.what;
      EXPECT_FALSE(w.con.waits.back().first.blink) << c.what;
      EXPECT_EQ(w.con.waits.back().first.bg, 0) << c.what;
    }
    World w;
    Finish f;
    f.result = c.result;
    f.pause = 1;
    // The x arrives first and must not end the pause; the Enter behind it does.
    f.keys_later = {{1000, 'x'}, {1000, Key::Enter.code()}};
    Ending o = RunFinish(w, f);
    w.ExpectCleanEnd(o, c.what);  // exit code 0 whatever the program returned
    EXPECT_EQ(Row(25), c.fg == 9 ? kPauseLine : kRetryPauseLine) << c.what;
    EXPECT_EQ(At(1, 25).fg, c.fg) << c.what;
    // The pause line blinks, the countdown above does not, whatever the ending.
    EXPECT_TRUE(At(1, 25).blink) << c.what;
    EXPECT_EQ(At(1, 25).bg, 0) << c.what;
    EXPECT_TRUE(Screen().cursor_visible);
  }
}

TEST(Finish, FiveBellsWhenConfigured) {
  // The setting is a switch and not a count: 7 gives the same five bells as 1.
  for (int beep : {0, 1, 7}) {
    World w;
    Finish f;
    f.pause = 0;
    f.beep = beep;
    w.ExpectCleanEnd(RunFinish(w, f), std::to_string(beep));
    // Bells not yet presented when the program ended reach the terminal at exit.
    EXPECT_EQ(w.con.bells + Screen().bells_pending, beep ? 5 : 0) << beep;
  }
}

TEST(Finish, KeysTypedDuringTheRunAreDiscarded) {
  {
    World w;
    Finish f;
    f.seconds = 2;
    // Left in the queue, the Enter would bypass the countdown or the Esc would pause it. The full
    // 11 steps for 2 seconds show that neither was seen.
    f.typed_during_run = {Key::Enter.code(), Key::Esc.code(), Key::PgUp.code(), 'x'};
    Ending o = RunFinish(w, f);
    w.ExpectCleanEnd(o);
    EXPECT_EQ(CountdownNumbers(w), Shown({{"2", 6}, {"1", 5}}));
  }
  // The pause still waits for an Enter typed after the program.
  World w;
  Finish f;
  f.pause = 1;
  f.typed_during_run = {Key::Enter.code()};
  Ending o = RunFinish(w, f);
  // The shell is still waiting when the script ends, so the Enter typed during the run did not
  // answer the pause.
  EXPECT_TRUE(o.keys_ran_out);
  EXPECT_EQ(Row(25), kPauseLine);
}

TEST(Finish, NoPauseEndsAtOnce) {
  // Values other than 1 and 2 mean no pause. The run fails with code 3, so not even a failure
  // holds the shell up to offer R.
  for (int pause : {0, 7, -1}) {
    World w;
    Finish f;
    f.pause = pause;
    f.result = {3, 0};
    Ending o = RunFinish(w, f);
    w.ExpectCleanEnd(o, std::to_string(pause));
    EXPECT_EQ(w.con.now_ms, 200) << pause;  // only the start-up waited
    EXPECT_EQ(Row(25), std::string(80, ' ')) << pause;
    EXPECT_TRUE(Screen().cursor_visible);
    EXPECT_EQ(Screen().Foreground(), 7);
  }
}

TEST(Finish, ListFileDeletedOnlyWhenWritten) {
  for (bool written : {true, false}) {
    World w;
    w.dos.AddFile("C:\\WORK\\FILE.LST", "C:\\UP\\A.TXT\n");
    w.program.config.PauseType = 0;
    // An empty name means that the shell wrote no list file. A file of that name which is there
    // anyway belongs to someone else and must stay.
    w.program.list_file = written ? "C:\\WORK\\FILE.LST" : "";
    const Outcome o = FinishTransfer(w.program, {});
    EXPECT_TRUE(o.ends());
    EXPECT_EQ(o.exit_code(), 0);
    EXPECT_EQ(w.dos.Exists("C:\\WORK\\FILE.LST"), !written) << written;
  }
  // A list file already gone is no error.
  World w;
  w.program.config.PauseType = 0;
  w.program.list_file = "C:\\WORK\\FILE.LST";
  EXPECT_TRUE(FinishTransfer(w.program, {}) == Outcome::End(0));
}

// With --again each way through the finish leads back to the main menu,
// read afresh from the file: a revised command line is gone, a change made
// to the file meanwhile is there. Esc then ends as always.
TEST(Finish, AgainBringsTheMainMenuBack) {
  struct Case {
    const char* what;
    int pause, seconds;
    std::vector<std::pair<int64_t, int>> keys_later;
  };
  const std::vector<Case> cases = {
      {"no pause", 0, 0, {}},
      {"pause", 1, 0, {{1000, Key::Enter.code()}}},
      {"countdown", 2, 2, {}},
      {"countdown bypassed", 2, 9, {{500, Key::Enter.code()}}},
      {"countdown paused", 2, 9, {{500, Key::Esc.code()}, {900, Key::Enter.code()}}},
  };
  for (const Case& c : cases) {
    World w;
    w.cfg.PauseType = static_cast<int16_t>(c.pause);
    w.cfg.SecondsToWait = static_cast<int16_t>(c.seconds);
    w.Add(kDownload, "Zmodem", "L", "prog");
    int runs = 0;
    w.dos.on_run = [&](const ScriptedDos::Run&) {
      // The file changes while the program runs: the menu shows the change.
      ConfigRecord changed = w.cfg;
      changed.DownloadProtocols[1].Name = "Ymodem";
      w.dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(changed));
      ++runs;
      return RunResult{};
    };
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    int64_t at = 0;
    // The assignment inside the call keeps the time of the last finish key, or 0 if there is none.
    // The keys for the menu are set 100 seconds after it, when the finish is surely over.
    for (auto [t, k] : c.keys_later) w.con.KeyAt(at = t, k);
    // PgDn opens the download menu again, the first Esc closes it and the second ends the shell
    // from the main menu.
    w.con.KeyAt(at + 100000, Key::PgDn.code());
    w.con.KeyAt(at + 100000, Key::Esc.code());
    w.con.KeyAt(at + 100000, Key::Esc.code());
    w.WriteConfig();
    const Ending o = w.RunAsItIs({"tarv", "--again"});
    w.ExpectCleanEnd(o, c.what);
    EXPECT_EQ(runs, 1) << c.what;
    // The download menu opened the second time on the file as it now is.
    bool ymodem = false;
    // The screen ends with the closing box, so the new name has to be looked for in the frames
    // drawn before it.
    for (const auto& frame : w.con.frames) ymodem = ymodem || frame.Row(6, 24, 29) == "Ymodem";
    EXPECT_TRUE(ymodem) << c.what;
    EXPECT_EQ(Row(10, 10, 22), "│ Finished.  ") << c.what;
  }
}

TEST(Finish, AgainWithTheFileGoneEndsWithTheMessage) {
  World w;
  w.cfg.PauseType = 0;
  w.Add(kDownload, "Zmodem", "L", "prog");
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    // The file is there at the start and vanishes during the run, so it is the reading afresh for
    // the second menu that fails. The Enter at 1000 answers the message.
    w.dos.DeleteFile("C:\\WORK\\tarv.dat");
    return RunResult{};
  };
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  w.con.KeyAt(1000, Key::Enter.code());
  w.WriteConfig();
  w.ExpectCleanEnd(w.RunAsItIs({"tarv", "-a"}));
  EXPECT_NE(Row(10).find("Finished With Program Error."), std::string::npos) << Row(10);
}

// The program said the transfer was incomplete but ended with 0: the
// ending is a failure, and so are the colours of the countdown and the
// pause (and R is offered).
TEST(Finish, AnIncompleteTransferEndingWithZeroIsInTheFailuresColour) {
  for (int pause : {1, 2}) {
    World w;
    w.cfg.PauseType = static_cast<int16_t>(pause);
    w.cfg.SecondsToWait = 2;
    w.Add(kDownload, "Zmodem", "B", "rz");
    // Only this text tells of the failure: 4096 of 9000 bytes arrived, yet the run itself reports
    // exit code 0.
    w.dos.program_output = "Bytes received:    4096/   9000   BPS:1200\r\nTransfer incomplete\r\n";
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    // The countdown runs out by itself; the pause needs an Enter.
    if (pause == 1) w.con.KeyAt(1000, Key::Enter.code());
    Ending o = w.Run();
    w.ExpectCleanEnd(o, std::to_string(pause));
    EXPECT_NE(Row(1).find("Failed"), std::string::npos) << Row(1);
    EXPECT_EQ(Row(25), pause == 1 ? kRetryPauseLine : RetryCountdownLine("1")) << pause;
    EXPECT_EQ(At(1, 25).fg, 12) << pause;
    EXPECT_EQ(At(1, 25).blink, pause == 1) << pause;
  }
}

// R on a failed transfer's countdown or pause runs the same entry again
// with the same files; %R, dropped the first time, says "-r" then. Both
// runs are logged. A run that completed offers no R, and R does nothing.
TEST(Finish, RRunsAFailedTransferAgainResuming) {
  struct Case {
    const char* what;
    int pause;
    std::string kind, command;
    int retry_key;
    Args first, again;
  };
  // On the first run %R disappears altogether and leaves no empty argument behind. On the retry
  // "-r" stands in its place, and the file or the list is the same as before.
  const std::vector<Case> cases = {
      {"single upload, countdown",
       2,
       "S",
       "sz %R -b %1 %P",
       'R',
       {"-b", "C:\\UP\\A.TXT", "2"},
       {"-r", "-b", "C:\\UP\\A.TXT", "2"}},
      {"batch upload, pause",
       1,
       "B",
       "sz %R -l @LIST",
       'r',
       {"-l", "C:FILE.LST"},
       {"-r", "-l", "C:FILE.LST"}},
  };
  for (const Case& c : cases) {
    World w;
    w.dos.AddFile("C:\\UP\\A.TXT", "hello");
    w.dos.AddFile("C:\\UP\\B.TXT", "there");
    w.cfg.PauseType = static_cast<int16_t>(c.pause);
    w.cfg.SecondsToWait = 5;
    w.Add(kUpload, "Zmodem", c.kind, c.command);
    std::vector<std::string> listed;
    w.dos.on_run = [&](const ScriptedDos::Run&) {
      listed.push_back(w.dos.Content("C:\\WORK\\FILE.LST"));
      // The first run fails, the retry completes.
      return RunResult{w.dos.runs.size() == 1 ? 3 : 0, 0};
    };
    w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code()});
    // Kind S starts with the first tag. A batch tags B.TXT as well and is then confirmed with the
    // blank.
    if (c.kind == "B") w.Keys({Key::Enter.code(), ' '});
    // 'x' does nothing; R runs the transfer again; after the retry's
    // success R has no effect, and the finish goes on as always.
    w.con.KeyAt(500, 'x');
    // The first finish starts at 200, so this key falls within its countdown or pause. The R at
    // 1500 meets the finish of the retry, where a third run would show up in the count below.
    w.con.KeyAt(700, c.retry_key);
    w.con.KeyAt(1500, 'R');
    if (c.pause == 1) w.con.KeyAt(1600, Key::Enter.code());
    Ending o = w.Run({"tarv", "/P2"});
    w.ExpectCleanEnd(o, c.what);
    ASSERT_EQ(w.dos.runs.size(), 2u) << c.what;
    EXPECT_EQ(w.dos.runs[0].path, "sz") << c.what;
    EXPECT_EQ(w.dos.runs[0].args, c.first) << c.what;
    EXPECT_EQ(w.dos.runs[1].path, "sz") << c.what;
    EXPECT_EQ(w.dos.runs[1].args, c.again) << c.what;
    if (c.kind == "B") {
      // The list file is there for the retry, as it was, and gone after.
      ASSERT_EQ(listed.size(), 2u);
      EXPECT_NE(listed[0].find("A.TXT"), std::string::npos) << listed[0];
      EXPECT_EQ(listed[1], listed[0]);
      EXPECT_FALSE(w.dos.Exists("C:\\WORK\\FILE.LST"));
    }
    // The line offered R after the failure, and not after the success.
    bool offered = false;
    if (c.pause == 1) {
      // The last screen belongs to the successful retry, so the offer made after the failure can
      // only be found in earlier frames or waits.
      for (const auto& frame : w.con.frames) offered = offered || frame.Row(25) == kRetryPauseLine;
    } else {
      for (const auto& line : w.con.waits)
        offered = offered || line.text == RetryCountdownLine("5");
    }
    EXPECT_TRUE(offered) << c.what;
    EXPECT_EQ(Row(25), c.pause == 1 ? kPauseLine : CountdownLine("1")) << c.what;
    EXPECT_EQ(At(1, 25).fg, 9) << c.what;
    // The retry's heading, drawn afresh.
    EXPECT_EQ(Row(1, 1, 30),
              c.kind == "S" ? "Executing Single Upload Using " : "Executing Batch Upload Using Z");
    std::vector<std::string> log;
    std::istringstream lines(w.dos.Content("C:\\STATE\\TRANSFERS.LOG"));
    for (std::string line; std::getline(lines, line);) log.push_back(line);
    ASSERT_EQ(log.size(), 2u) << c.what;
    // The tabs on both sides make sure that the whole field matches. The failed run is logged
    // first and the retry after it.
    EXPECT_NE(log[0].find("\texit 3\t"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("\tok\t"), std::string::npos) << log[1];
  }
}

// A retry of a batch upload whose list file cannot be written again says
// so, runs nothing, and the finish ends as it would have.
TEST(Finish, ARetryWhoseListFileCannotBeWrittenSaysSo) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.cfg.PauseType = 1;
  w.Add(kUpload, "Zmodem", "B", "sz %R -l @LIST");
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    // Set only once the program runs, so the list file was written for the first run and it is the
    // writing for the retry that fails.
    w.dos.fail_writes = EACCES;
    return RunResult{3, 0};
  };
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code(), ' '});
  w.con.KeyAt(500, 'R');
  // A single Enter has to do for both: it answers the message, and the shell then ends without
  // going back to the pause.
  w.con.KeyAt(600, Key::Enter.code());
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_EQ(w.dos.runs.size(), 1u);
  // The message is gone from the final screen, so the frames are searched, in the rows where a
  // message box stands.
  bool told = false;
  for (const auto& frame : w.con.frames)
    for (int row = 9; row <= 12; ++row)
      told = told || frame.Row(row).find("Cannot write C:FILE.LST: Access denied. Press Enter.") !=
                         std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(Screen().cursor_visible);
}

// Esc pauses a failed run's countdown, and R on the pause line still
// retries; an extended key whose second code is "R" (Ins) does not.
TEST(Finish, RetryFromThePauseAfterEscAndNotByIns) {
  World w;
  w.cfg.PauseType = 2;
  w.cfg.SecondsToWait = 9;
  w.Add(kDownload, "Zmodem", "B", "rz %R");
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    return RunResult{w.dos.runs.size() == 1 ? 1 : 0, 0};
  };
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  const int ins = Key::Ins.code();
  // Ins is sent once during the countdown and once on the pause line after the Esc. A retry on
  // either would use up the one failing run early and leave the R at 900 without effect.
  w.con.KeyAt(400, ins);
  w.con.KeyAt(500, Key::Esc.code());
  w.con.KeyAt(800, ins);
  w.con.KeyAt(900, 'R');
  // The retry succeeds and starts a countdown of its own from 9 seconds; this Enter bypasses it.
  w.con.KeyAt(1000, Key::Enter.code());
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 2u);
  EXPECT_EQ(w.dos.runs[0].args, Args{});
  EXPECT_EQ(w.dos.runs[1].args, Args{"-r"});
}

// With --again the countdown says that the menu comes back; its layout and
// colours are those of the line without it.
TEST(Finish, AgainCountsDownToTheMenu) {
  for (int code : {0, 3}) {
    World w;
    w.cfg.PauseType = 2;
    w.cfg.SecondsToWait = 2;
    w.Add(kDownload, "Zmodem", "L", "prog");
    w.dos.on_run = [code](const ScriptedDos::Run&) { return RunResult{code, 0}; };
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    // Long after the countdown of 2 seconds the main menu is back and waiting; this Esc ends the
    // shell there.
    w.con.KeyAt(100000, Key::Esc.code());
    w.WriteConfig();
    Ending o = w.RunAsItIs({"tarv", "--again"});
    w.ExpectCleanEnd(o);
    // The line of the first steps, while the number is still 2. Only the failed run's line offers
    // R, and it shortens "press enter" to "enter" to make room.
    std::string want =
        code == 0
            ? "Back To The Menu In 2 seconds...press enter to bypass...esc to pause.  "
            : "Back To The Menu In 2 seconds...enter to bypass...esc to pause...R to retry.  ";
    want += std::string(80 - want.size(), ' ');
    bool shown = false;
    for (const auto& line : w.con.waits) {
      if (line.text != want) continue;
      shown = true;
      EXPECT_EQ(line.first.fg, code == 0 ? 9 : 12);
      EXPECT_EQ(line.first.bg, 0);
    }
    EXPECT_TRUE(shown) << code;
  }
}

}  // namespace
}  // namespace tarv::shell
