// The transfer log's line, field by field; reading a log's tail back; and
// what a launch writes to the log and shows on row 1 after its program.
#include "transfer/transfer_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/shell_fixture.h"

namespace tarv::shell {
namespace {

using Fields = std::vector<std::string>;

// Each tab closes a field and the end of the line closes the last one, so n tabs give n + 1
// fields. Empty fields are kept, which lets the tests find a field by its position.
Fields SplitTabs(const std::string& line) {
  Fields out;
  std::string field;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  out.push_back(field);
  return out;
}

// The entry is padded with blanks that the log line drops. The file names hold a tab, a line feed,
// a backslash and two control bytes, so names written raw would split the line in the wrong
// places.
TransferRecord Example() {
  TransferRecord r;
  // The last number is the offset from UTC in minutes: 60 is written as +01:00, and -330 in a
  // later test as -05:30.
  r.start = {2026, 12, 24, 18, 5, 9, 60};
  r.download = false;
  r.kind = 'B';
  r.entry = "Zmodem              ";
  r.end = "0";
  r.elapsed_ms = 12345;
  r.bytes = 23000;
  r.files = {"/up/a.bin", "/up/tab\there", "/up/line\nend", "/up/back\\slash\x01\x7f"};
  r.port = "2";
  r.speed = "115200";
  return r;
}

TEST(TransferLog, OneLineOfTabSeparatedFields) {
  const std::string line = LogLine(Example());
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the names hold";
  const Fields f = SplitTabs(line.substr(0, line.size() - 1));
  EXPECT_EQ(f,
            (Fields{"2026-12-24T18:05:09+01:00", "upload", "B", "Zmodem", "0", "12.3", "23000",
                    "/up/a.bin", "/up/tab\\there", "/up/line\\nend", "/up/back\\\\slash\\x01\\x7F",
                    // The files' end, then the port, the speed, the files left out, the
                    // reason and the retries.
                    "", "2", "115200", "0", "", ""}));
}

TEST(TransferLog, FieldsOfEveryEnd) {
  TransferRecord r = Example();
  r.start = {2027, 1, 2, 3, 4, 5, -330};
  r.download = true;
  // Seconds are rounded to one decimal: 49 ms gives 0.0, while 3600050 ms below gives 3600.1.
  r.elapsed_ms = 49;
  // A byte count of -1 means unknown and is written as a dash.
  r.bytes = -1;
  r.files.clear();
  r.end = "failed";
  r.reason = "timed out";
  EXPECT_EQ(LogLine(r),
            "2027-01-02T03:04:05-05:30\tdownload\tB\tZmodem\tfailed\t0.0\t-\t\t2\t115200\t0\t"
            "timed out\t\n");
  r.elapsed_ms = 3600050;
  // This is 2 to the 32nd power, so a byte count held in 32 bits would come out as 0.
  r.bytes = 4294967296;
  EXPECT_EQ(SplitTabs(LogLine(r))[5], "3600.1");
  EXPECT_EQ(SplitTabs(LogLine(r))[6], "4294967296");
}

// ShownEnd turns the end and reason fields into a short word and a longer text. Newer lines keep
// the reason in its own field; older ones hold a bare exit code or carry the reason inside the end
// field, as in "not started: not found", and must still read the same way.
TEST(TransferLog, EveryEndReadsAsWordsOldAndNew) {
  struct Case {
    const char *end, *reason, *word, *whole;
  } cases[] = {
      {"ok", "", "Completed", "Completed"},
      {"failed", "timed out", "Failed", "Failed: timed out"},
      {"cancelled", "", "Cancelled", "Cancelled"},
      {"not-started", "not found", "Not found", "Not started: not found"},
      {"not-started", "not executable", "Not run", "Not started: not executable"},
      {"signal 9", "", "Failed", "Failed: ended by signal 9"},
      {"exit 3", "", "Failed", "Failed: exit code 3"},
      // As lines were written before the words.
      {"0", "", "Completed", "Completed"},
      {"130", "", "Failed", "Failed: exit code 130"},
      {"not started: not found", "", "Not found", "Not started: not found"},
      {"not started: Permission denied", "", "Not run", "Not started: Permission denied"},
  };
  for (const Case& c : cases) {
    const EndWords w = ShownEnd(c.end, c.reason);
    EXPECT_EQ(w.word, c.word) << c.end;
    EXPECT_EQ(w.whole, c.whole) << c.end;
  }
}

TEST(TransferLog, ABatchOfThousandsLogsItsFirstNamesAndCountsTheRest) {
  TransferRecord r = Example();
  r.files.clear();
  // The index at the end shows which names were kept. The 3500 names come to over 280,000 bytes,
  // so the 8 KiB limit below holds because most are left out.
  for (int i = 0; i < 3500; ++i) r.files.push_back(std::string(80, 'n') + std::to_string(i));
  r.more_files = 20;  // the parser held no more
  const std::string line = LogLine(r);
  EXPECT_LT(line.size(), size_t{8} * 1024);
  const std::optional<LoggedTransfer> t = ParseLogLine(line.substr(0, line.size() - 1));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->files.size(), kLoggedFiles);
  EXPECT_EQ(t->files.back(), std::string(80, 'n') + std::to_string(kLoggedFiles - 1));
  // The count of the rest adds the names this line leaves out to the 20 that the record itself did
  // not hold.
  EXPECT_EQ(t->more, std::to_string(3500 - kLoggedFiles + 20));
  EXPECT_EQ(t->port, "2");
  EXPECT_EQ(t->speed, "115200");
}

// A name that is already absolute, by a leading slash or a drive letter, replaces the directory.
// Other names are joined to it with one separator, even if the directory ends in one, and a
// leading "./" is dropped.
TEST(TransferLog, ADownloadsFileAsAFullPath) {
  struct Case {
    const char *dir, *name, *path;
    char separator;
  } cases[] = {
      {"/home/u/dl", "far2.bin", "/home/u/dl/far2.bin", '/'},
      {"/home/u/dl/", "sub/far2.bin", "/home/u/dl/sub/far2.bin", '/'},
      {"/home/u", "./-x", "/home/u/-x", '/'},
      {"/home/u", "/tmp/abs.bin", "/tmp/abs.bin", '/'},
      {"C:\\DL", "IN.BIN", "C:\\DL\\IN.BIN", '\\'},
      {"C:\\DL", "D:\\X.BIN", "D:\\X.BIN", '\\'},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.dir, c.name, c.separator), c.path) << c.name;
}

// The backslash itself must be escaped: a name holding the four characters \x41 would otherwise
// come back as the letter A, and one ending in a backslash would leave an unfinished escape.
TEST(TransferLog, EscapedFieldsReadBackAsTheyWere) {
  for (const std::string& text :
       {std::string(), std::string("plain name.bin"), std::string("tab\there"),
        std::string("a\nb\r\n"), std::string("\\x41 is not A"), std::string("\x01\x1f\x7f"),
        std::string("caf\xc3\xa9"), std::string("ends in \\")}) {
    const std::string escaped = EscapeField(text);
    EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos) << escaped;
    EXPECT_EQ(UnescapeField(escaped), text) << escaped;
  }
}

TEST(TransferLog, TheTailReadsNewestFirst) {
  TransferRecord a = Example(), b = Example();
  a.entry = "First";
  b.entry = "Second";
  b.files = {"tab\tname"};
  const std::string log = LogLine(a) + LogLine(b);
  // The flag says whether the text begins at the start of a line. With false, the piece before the
  // first line feed is dropped, since it may be half a line.
  std::vector<LoggedTransfer> all = ParseLogTail(log, true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].entry, "Second");
  EXPECT_EQ(all[0].files, Fields{"tab\tname"});
  EXPECT_EQ(all[1].entry, "First");
  EXPECT_EQ(all[1].files.size(), 4u);
  EXPECT_EQ(all[1].start, "2026-12-24T18:05:09+01:00");
  EXPECT_EQ(all[1].direction, "upload");
  EXPECT_EQ(all[1].seconds, "12.3");
  EXPECT_EQ(all[1].bytes, "23000");
  // A tail that starts inside a line leaves that line out.
  EXPECT_EQ(ParseLogTail(std::string_view(log).substr(5), false).size(), 1u);
  // A last line still being written, blank lines and lines of too few
  // fields are left out.
  EXPECT_EQ(ParseLogTail(log + "\n\nnot a line\n" + LogLine(a).substr(0, 40), true).size(), 2u);
  EXPECT_TRUE(ParseLogTail("", true).empty());
  // A line as written before the later fields: eight fields, and seven.
  const std::vector<LoggedTransfer> old = ParseLogTail(
      "2026-12-24T18:05:09+01:00\tdownload\tS\tZmodem\t130\t2.0\t-\tfar2.bin\n"
      "2026-12-24T18:06:09+01:00\tupload\tB\tZmodem\t0\t2.0\t10\n",
      true);
  // The newest comes first, so old[0] is the line of seven fields, which names no file, and old[1]
  // the one of eight. Fields that such lines lack read as empty strings.
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[1].files, Fields{"far2.bin"});
  EXPECT_EQ(old[1].end, "130");
  EXPECT_EQ(old[1].port, "");
  EXPECT_TRUE(old[0].files.empty());
  // And the later fields read back.
  b.reason = "timed out";
  // The empty field after the names marks where the files stop, so the port is not taken for
  // another file name.
  const std::vector<LoggedTransfer> later = ParseLogTail(LogLine(b), true);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].files, Fields{"tab\tname"});
  EXPECT_EQ(later[0].port, "2");
  EXPECT_EQ(later[0].speed, "115200");
  EXPECT_EQ(later[0].more, "0");
  EXPECT_EQ(later[0].reason, "timed out");
}

// Binary mode keeps the recorded output's carriage returns as they are on systems that translate
// line ends. A file that can't be opened gives an empty string, which shows up in the calling
// test's expectations.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TARV_SOURCE_DIR) + "/tests/fixtures/lrzsz/" + name,
                   std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

constexpr auto kUpload = TransferDirection::kUpload;
constexpr auto kDownload = TransferDirection::kDownload;

// The fields stay escaped as they stand in the file, so the tests expect each backslash of a DOS
// path doubled.
std::vector<Fields> LoggedLines(const ScriptedDos& dos) {
  std::vector<Fields> out;
  std::istringstream in(dos.Content(dos.log_path));
  for (std::string line; std::getline(in, line);) out.push_back(SplitTabs(line));
  return out;
}

TEST(TransferLog, ABatchUploadLogsItsTaggedFilesAndShowsTheResultOnRowOne) {
  World w;
  w.dos.AddFile("C:\\UP\\A.TXT", "hello");
  w.dos.AddFile("C:\\UP\\B.TXT", "there");
  w.Add(kUpload, "Zmodem", "B", "sz -l @LIST");
  // The byte counts expected below come from this replayed output; the two files on the scripted
  // disk have five bytes each.
  w.dos.program_output = Fixture("zmodem-sender.txt");
  w.dos.now = {2026, 12, 24, 18, 5, 9, 60};
  w.dos.run_ms = 2500;
  // PgUp opens the upload menu and Enter launches its one entry. In the browser Down reaches
  // A.TXT, two Enters tag both files because the cursor moves on after a tag, and the blank
  // confirms.
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code(),
          Key::Enter.code(), ' '});
  w.ExpectCleanEnd(w.Run({"tarv", "/P3", "/B38400"}));
  const std::vector<Fields> lines = LoggedLines(w.dos);
  ASSERT_EQ(lines.size(), 1u) << w.dos.Content(w.dos.log_path);
  EXPECT_EQ(lines[0],
            (Fields{"2026-12-24T18:05:09+01:00", "upload", "B", "Zmodem", "ok", "2.5", "23000",
                    "C:\\\\UP\\\\A.TXT", "C:\\\\UP\\\\B.TXT", "", "3", "38400", "0", "", "0"}));
  // Row 1: the heading, then the result right-aligned to column 80. All
  // the output came at once, so no data time was seen: the rate is the
  // program's own figure.
  const std::string heading = "Executing Batch Upload Using Zmodem";
  const std::string result = "2 files 23,000 B 0:02 8,355,187 B/s";
  // Heading and result are 35 characters each, so 10 blanks stand between them.
  EXPECT_EQ(Row(1), heading + std::string(80 - heading.size() - result.size(), ' ') + result);
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(At(col, 1).bg, 1) << col;
    ASSERT_EQ(At(col, 1).fg, 15) << col;
  }
  // While it ran the status cells were the columns after the heading.
  ASSERT_EQ(w.dos.statuses.size(), 1u);
  const std::string last = "File 2  100%  3,000 bytes  8,355,187 B/s";
  // The status area is what the heading leaves, less two columns: 80 - 35 - 2 = 43. The text of 40
  // characters is set against its right end, after 3 blanks.
  EXPECT_EQ(w.dos.statuses[0], std::string(80 - heading.size() - 2 - last.size(), ' ') + last);
}

TEST(TransferLog, AFailedRunSaysHowFarItGot) {
  World w;
  w.dos.AddFile("C:\\UP\\F.BIN", "data");
  w.Add(kUpload, "Zmodem", "S", "sz %1");
  w.dos.program_output = Fixture("zmodem-aborted-sender.txt");
  w.dos.run_ms = 12400;
  // The program ends with code 128, but the log says "failed" with the reason read from the output
  // in place of "exit 128".
  w.dos.on_run = [](const ScriptedDos::Run&) { return RunResult{128, 0}; };
  w.Keys({Key::PgUp.code(), Key::Enter.code(), Key::Down.code(), Key::Enter.code()});
  w.ExpectCleanEnd(w.Run());
  const std::string heading = "Executing Single Upload Using Zmodem";
  // The program said why; the long forms are too wide, and the retry is
  // kept before the bytes.
  const std::string result = "Failed: transfer incomplete, 1 retry";
  EXPECT_EQ(Row(1), heading + std::string(80 - heading.size() - result.size(), ' ') + result);
  const std::vector<Fields> lines = LoggedLines(w.dos);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0].begin() + 4, lines[0].end()),
            (Fields{"failed", "12.4", "120832", "C:\\\\UP\\\\F.BIN", "", "0", "0", "0",
                    "transfer incomplete", "1"}));
}

TEST(TransferLog, OutputNotUnderstoodLeavesRowOneAsItWas) {
  World w;
  w.Add(kDownload, "Kermit", "B", "gkermit -r");
  w.dos.program_output = "gkermit: receiving\r\nfoo.txt => FOO.TXT [OK]\r\n";
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  w.ExpectCleanEnd(w.Run());
  const std::string heading = "Executing Batch Download Using Kermit";
  EXPECT_EQ(Row(1), heading + std::string(80 - heading.size(), ' '));
  ASSERT_EQ(w.dos.statuses.size(), 1u);
  EXPECT_EQ(w.dos.statuses[0], std::string(80 - heading.size() - 2, ' '));
  const std::vector<Fields> lines = LoggedLines(w.dos);
  ASSERT_EQ(lines.size(), 1u);
  // Unknown bytes are a dash and unknown retries an empty field, where an understood run without
  // retries logs 0.
  EXPECT_EQ(lines[0][6], "-");
  // A batch download names what was understood: nothing.
  EXPECT_EQ(Fields(lines[0].begin() + 4, lines[0].end()),
            (Fields{"ok", "0.0", "-", "", "0", "0", "0", "", ""}));
}

TEST(TransferLog, EveryKindThatRunsIsLogged) {
  // In a RunResult the first number is the exit code, or 0x100 plus the signal that ended the
  // program, so 0x100 | 15 reads as signal 15. The second is the error that kept it from starting;
  // 2 gives the reason "not found".
  struct Case {
    const char* kind;
    std::string command;
    RunResult result;
    Fields tail;       // from the end field on
    std::string row1;  // the result on row 1; nothing understood, the ending all the same
  } cases[] = {
      {"S",
       "rz %1",
       {3, 0},
       {"exit 3", "0.0", "-", "C:\\\\DL\\\\IN.BIN", "", "0", "0", "0", "", ""},
       "Failed: exit code 3"},
      {"B",
       "rz",
       {0x100 | 15, 0},
       {"signal 15", "0.0", "-", "", "0", "0", "0", "", ""},
       "Failed: signal 15"},
      {"L", "prog", {0, 2}, {"not-started", "0.0", "-", "", "0", "0", "0", "not found", ""}, ""},
  };
  for (const Case& c : cases) {
    World w;
    w.Add(kDownload, "Zmodem", c.kind, c.command);
    w.dos.on_run = [&](const ScriptedDos::Run&) { return c.result; };
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    // Of the three kinds here, the single download is the one that asks for a file name. It is
    // logged joined to the download directory C:\DL.
    if (std::string(c.kind) == "S") w.Keys({'I', 'N', '.', 'B', 'I', 'N', Key::Enter.code()});
    w.ExpectCleanEnd(w.Run(), c.kind);
    const std::vector<Fields> lines = LoggedLines(w.dos);
    ASSERT_EQ(lines.size(), 1u) << c.kind;
    EXPECT_EQ(Fields(lines[0].begin() + 4, lines[0].end()), c.tail) << c.kind;
    EXPECT_EQ(lines[0][2], c.kind);
    if (!c.row1.empty()) {
      EXPECT_EQ(Row(1).substr(80 - c.row1.size()), c.row1) << c.kind;
    }
  }
}

// Two faults are tried: no place for the log at all, and a plain file standing where its folder
// has to be. In both, the program still runs once and the shell ends with code 0; the exit note
// names the cause.
TEST(TransferLog, ALogThatCannotBeWrittenCostsTheTransferNothing) {
  for (bool no_place : {false, true}) {
    World w;
    w.Add(kDownload, "Zmodem", "B", "rz");
    if (no_place) {
      w.dos.log_path.clear();
      w.dos.log_missing_why = "no home directory";
    } else {
      w.dos.AddFile("C:\\STATE", "a file where the folder should be");
    }
    w.Keys({Key::PgDn.code(), Key::Enter.code()});
    w.ExpectCleanEnd(w.Run());
    EXPECT_EQ(w.dos.runs.size(), 1u);
    EXPECT_EQ(w.program.exit_note.rfind("the transfer log ", 0), 0u) << w.program.exit_note;
    EXPECT_NE(w.program.exit_note.find(no_place ? "no home directory" : "C:\\STATE"),
              std::string::npos)
        << w.program.exit_note;
  }
}

}  // namespace
}  // namespace tarv::shell
