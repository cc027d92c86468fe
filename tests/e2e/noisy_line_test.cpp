// ZMODEM over a line that damages bytes in flight: tarv runs the ZMODEM
// templates through tarvport on socat's cable (as the lrzsz tests do), and
// the far end's program sits behind zzuf, which flips bits in what it reads
// from the line (the data of an upload, the acknowledgements of a download)
// and, as a filter, in what it writes back. zzuf's damage is fixed by its
// seed and the byte's offset in the stream, so a case damages the same
// bytes on every run; where the retransmissions fall still follows the
// timing. lrzsz's own `rz --errors N` (a CRC error every N bytes) is the
// second source of damage, on whichever end receives.
//
// Whatever the damage, a transfer either ends with the file byte for byte
// and the retries seen, or ends reported as failed: nothing may claim
// success over a damaged or missing file. The far end is bounded by zzuf's
// -U: a line too noisy for ZMODEM is cut after FarEndSeconds, and the near
// program must then end, failed.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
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

// The example configuration's ZMODEM templates ("a" in each menu).
constexpr const char* kUploadTemplate = "tarvport %P %B sz -b -vv %1";
constexpr const char* kDownloadTemplate = "tarvport --cd %D %P %B rz -b -E -vv";

bool InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    out.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return out;
    from = tab + 1;
  }
}

// "Retry N:" as lrzsz writes it, on a line of its own or after a count.
int RetriesIn(const std::string& output) {
  int n = 0;
  for (size_t at = output.find("Retry "); at != std::string::npos;
       at = output.find("Retry ", at + 1)) {
    size_t digits = at + 6;
    while (digits < output.size() && output[digits] >= '0' && output[digits] <= '9') ++digits;
    if (digits > at + 6 && digits < output.size() && output[digits] == ':') ++n;
  }
  return n;
}

// What a finished transfer left behind, each read in one way.
struct Ending {
  bool exited_zero = false;  // tarv itself ended with 0
  bool countdown_seen = false;
  int countdown_colour = -1;  // the countdown's foreground
  std::string result;         // row 1 after the heading
  std::string log_end;        // the log line's end field
  size_t log_lines = 0;
  std::optional<std::string> received;  // the file at the receiving end
  int program_retries = 0;              // "Retry N:" in the near program's output
  int far_retries = 0;                  // and in the far end's
};

// ---- How tarv reports the ending. Only these read tarv's words and
// colours, so a change to them is made here alone.

// The countdown is light blue after a success, light red after a failure.
constexpr int kSuccessColour = 9, kFailureColour = 12;

// The log's end field of a success.
bool LogSaysSuccess(const std::string& end) { return end == "0" || end == "ok"; }

// Row 1's result of a success names the files moved.
bool ResultSaysSuccess(const std::string& result) { return result.rfind("1 file", 0) == 0; }

// Whether row 1's result of a success tells the retries the program
// reported.
constexpr bool kSuccessShowsRetries = true;
// Whether a failure always has a result on row 1, also when the program
// gave up before any file began.
constexpr bool kFailureAlwaysHasResult = true;

// The retries row 1 shows, -1 when it shows none.
int ResultRetries(const std::string& result) {
  const size_t at = result.find(" retr");
  if (at == std::string::npos) return -1;
  size_t from = at;
  while (from > 0 && (std::isdigit(static_cast<unsigned char>(result[from - 1])) != 0 ||
                      result[from - 1] == ','))
    --from;
  std::string digits;
  for (size_t i = from; i < at; ++i)
    if (result[i] != ',') digits += result[i];
  return digits.empty() ? -1 : std::atoi(digits.c_str());
}

// The one judgement every case makes. Every report of the ending agrees,
// and a success is claimed only over the whole file. Returns whether the
// transfer succeeded.
bool ExpectHonestEnding(const Ending& e, const std::string& sent, const std::string& what) {
  EXPECT_TRUE(e.exited_zero) << what;
  EXPECT_TRUE(e.countdown_seen) << what;
  EXPECT_EQ(e.log_lines, 1u) << what;
  const bool whole = e.received.has_value() && *e.received == sent;
  const bool blue = e.countdown_colour == kSuccessColour;
  EXPECT_TRUE(blue || e.countdown_colour == kFailureColour) << what << e.countdown_colour;
  EXPECT_EQ(LogSaysSuccess(e.log_end), blue) << what << "log end " << e.log_end;
  if (blue) {
    EXPECT_TRUE(whole) << what << "success claimed over a damaged or missing file";
    EXPECT_TRUE(ResultSaysSuccess(e.result)) << what << e.result;
    if (kSuccessShowsRetries && e.program_retries > 0) {
      EXPECT_EQ(ResultRetries(e.result), e.program_retries) << what << e.result;
    }
  } else {
    EXPECT_FALSE(ResultSaysSuccess(e.result)) << what << e.result;
    if (kFailureAlwaysHasResult) {
      EXPECT_FALSE(e.result.empty()) << what;
    }
    // Retries the program reported are shown with the failure.
    if (e.program_retries > 0 && (kFailureAlwaysHasResult || !e.result.empty())) {
      EXPECT_EQ(ResultRetries(e.result), e.program_retries) << what << e.result;
    }
  }
  return blue;
}

// ---- The cases.

enum class Direction { kUpload, kDownload };
enum class Expect { kWhole, kFailed, kEither };

struct NoisyCase {
  const char* name;
  Direction direction;
  double ratio;   // zzuf's share of flipped bits, both ways; 0: none
  unsigned seed;  // zzuf's seed (the way back uses seed + 100)
  int rz_errors;  // rz --errors N on the receiver; 0: none
  Expect expect;
};

void PrintTo(const NoisyCase& c, std::ostream* os) { *os << c.name; }

// How long the far end may take before the cable is cut. A case that must
// come through whole is given time for one of lrzsz's 10-second timeouts:
// now and then a lost frame is only noticed by one (on a slow build under
// the sanitizers above all), and ZMODEM then goes on.
int FarEndSeconds(const NoisyCase& c) { return c.expect == Expect::kWhole ? 30 : 10; }

class NoisyLineTest : public ::testing::TestWithParam<NoisyCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"socat", "sz", "rz", "zzuf"})
      ASSERT_TRUE(InPath(tool)) << tool << " is missing: install lrzsz, socat and zzuf "
                                << "(tools/install-deps.sh)";
    dir_.MakeDir("up");
    dir_.MakeDir("down");
    dir_.MakeDir("far/inbox");
    dir_.MakeDir("far/outbox");
    dir_.MakeDir("config/tarvane");
    dir_.MakeDir("locks");
    dir_.Write("config/tarvane/ports", "1 " + dir_ / "ttyUSB1" + "\n");
  }

  // The far end's command line: `program` behind zzuf, which damages what it
  // reads on its standard input (-E . spares every file it opens, the file
  // sz sends among them) and, as a filter, what it writes, and ends it
  // after FarEndSeconds.
  static std::string FarEnd(const NoisyCase& c, const std::string& program) {
    const std::string ratio = std::to_string(c.ratio);
    return "zzuf -i -E . -U " + std::to_string(FarEndSeconds(c)) + " -r " + ratio + " -s " +
           std::to_string(c.seed) + " " + program + " | zzuf -r " + ratio + " -s " +
           std::to_string(c.seed + 100);
  }

  Ending Run(const NoisyCase& c, const std::string& sent) {
    const bool up = c.direction == Direction::kUpload;
    const std::string errors = c.rz_errors > 0 ? " --errors " + std::to_string(c.rz_errors) : "";
    TestConfig config;
    config.download_dir = dir_ / "down";
    config.upload_dir = dir_ / "up";
    config.pause_type = 2;  // a one-second countdown, then tarv ends
    config.seconds = 1;
    config.uploads = {{"S", "Zmodem", kUploadTemplate}};
    config.downloads = {{"B", "Zmodem", std::string(kDownloadTemplate) + errors}};
    dir_.Write("tarv.dat", ConfigText(config));
    if (up)
      dir_.Write("up/noisy.bin", sent);
    else
      dir_.Write("far/outbox/noisy.bin", sent);
    Cable cable(dir_, up ? "cd far/inbox && " + FarEnd(c, "rz -b -E -vv" + errors)
                         : "cd far/outbox && " + FarEnd(c, "sz -b -vv noisy.bin"));
    EXPECT_TRUE(cable.Ready()) << cable.Log();
    const char* path = std::getenv("PATH");
    PtyProgram tarv(TarvPath(),
                    ProgramOptions()
                        .Args({"/P1", "/B115200", up ? "/S" : "/R"})
                        // One row more than the screen: the line end tarv
                        // leaves after the countdown scrolls nothing away.
                        .Size(80, 26)
                        .Cwd(dir_.path())
                        .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + (path ? path : ""))
                        .Env("XDG_CONFIG_HOME", dir_ / "config")
                        .Env("TARVPORT_LOCK_DIR", dir_ / "locks"));
    Ending e;
    EXPECT_TRUE(tarv.WaitForText(up ? "Upload Protocols" : "Download Protocols")) << tarv.Dump();
    tarv.SendKeys("a");
    if (up) {
      EXPECT_TRUE(tarv.WaitForText("Current Directory:")) << tarv.Dump();
      tarv.SendKeys(term_bytes::Down);  // past ".."
      tarv.SendKeys(term_bytes::Enter);
    }
    e.countdown_seen = tarv.WaitForText("Exiting Program In", (FarEndSeconds(c) + 40) * 1000);
    if (e.countdown_seen) e.countdown_colour = tarv.Cell(1, 25).fg;
    const std::string row = tarv.Row(1);
    const size_t gap = row.find("  ");
    if (gap != std::string::npos) {
      const size_t from = row.find_first_not_of(' ', gap);
      const size_t to = row.find_last_not_of(' ');
      if (from != std::string::npos) e.result = row.substr(from, to - from + 1);
    }
    auto st = tarv.WaitExit(10000);
    e.exited_zero = st.has_value() && st->exited && st->code == 0;
    e.program_retries = RetriesIn(tarv.RawOutput());
    e.far_retries = RetriesIn(dir_.Read("far.log"));
    if (auto log = ReadFile(dir_ / ".state/tarvane/transfers.log")) {
      const std::vector<std::string> lines = SplitLines(*log);
      e.log_lines = lines.size();
      if (!lines.empty() && Fields(lines.back()).size() > 4) e.log_end = Fields(lines.back())[4];
    }
    // An upload's receiver is the far end: its last writes may land after
    // the near sender has ended.
    const std::string received = up ? dir_ / "far/inbox/noisy.bin" : dir_ / "down/noisy.bin";
    const auto until = Clock::now() + std::chrono::seconds(up ? 3 : 0);
    do {
      e.received = ReadFile(received);
      if (e.received && e.received->size() >= sent.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    // The far end's progress lines run to many kilobytes: their end tells.
    const std::string far = cable.Log();
    dump_ = tarv.Dump() + far.substr(far.size() - std::min<size_t>(far.size(), 3000));
    return e;
  }

  TempDir dir_;
  std::string dump_;
};

TEST_P(NoisyLineTest, ArrivesWholeOrEndsReportedAsFailed) {
  const NoisyCase& c = GetParam();
  const std::string sent = RandomBytes(size_t{100} * 1024, c.seed);
  const Ending e = Run(c, sent);
  const std::string what = std::string(c.name) + ": " + e.result + "\n";
  const bool succeeded = ExpectHonestEnding(e, sent, what + dump_);
  // The damage reached the line: one end or the other saw it.
  EXPECT_GT(e.program_retries + e.far_retries, 0) << what << dump_;
  if (c.expect == Expect::kWhole) {
    EXPECT_TRUE(succeeded) << what << dump_;
  } else if (c.expect == Expect::kFailed) {
    EXPECT_FALSE(succeeded) << what << dump_;
  }
  std::printf("[ outcome  ] %s: %s, %s, near retries %d, far retries %d, log end %s\n", c.name,
              succeeded ? "whole" : "failed", e.result.c_str(), e.program_retries, e.far_retries,
              e.log_end.c_str());
}

// The ratio is of bits: 0.00002 flips about one byte in 6,000. Rare damage
// comes through whole, and damage that no handshake survives fails, on
// every run. In between the outcome follows the timing (whether a lost
// frame costs the near program one of its 10-second timeouts before the
// far end's bound), so those cases are kEither and only the honesty of
// their ending is judged.
const NoisyCase kCases[] = {
    {"UploadRare", Direction::kUpload, 0.00002, 1, 0, Expect::kWhole},
    {"UploadSome", Direction::kUpload, 0.00005, 2, 0, Expect::kWhole},
    {"UploadMany", Direction::kUpload, 0.0001, 3, 0, Expect::kEither},
    {"UploadHeavy", Direction::kUpload, 0.005, 4, 0, Expect::kFailed},
    {"DownloadRare", Direction::kDownload, 0.00002, 1, 0, Expect::kWhole},
    {"DownloadSome", Direction::kDownload, 0.00005, 2, 0, Expect::kEither},
    {"DownloadMany", Direction::kDownload, 0.0001, 3, 0, Expect::kEither},
    {"DownloadHeavy", Direction::kDownload, 0.005, 4, 0, Expect::kFailed},
    {"UploadRzErrorsEvery2000", Direction::kUpload, 0, 5, 2000, Expect::kWhole},
    {"UploadRzErrorsEvery200", Direction::kUpload, 0, 6, 200, Expect::kEither},
    {"DownloadRzErrorsEvery2000", Direction::kDownload, 0, 5, 2000, Expect::kWhole},
    {"DownloadRzErrorsEvery200", Direction::kDownload, 0, 6, 200, Expect::kEither},
};

INSTANTIATE_TEST_SUITE_P(Zmodem, NoisyLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NoisyCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tarv::e2e
