// The progress parser over what lrzsz's programs really wrote (captured
// from sz/rz, sb/rb and sx/rx runs over socat), fed whole and split at every
// byte; and the status and result texts of the heading row.
#include "transfer/transfer_progress.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"

namespace tarv::shell {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TARV_SOURCE_DIR) + "/tests/fixtures/lrzsz/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TransferProgress Parse(std::string_view output, size_t split = std::string::npos) {
  ProgressParser parser;
  if (split == std::string::npos) {
    parser.Feed(output);
  } else {
    parser.Feed(output.substr(0, split));
    parser.Feed(output.substr(split));
  }
  parser.Finish();
  return parser.progress();
}

struct ParserCase {
  const char* fixture;
  int files;
  int64_t total;  // every file's bytes
  int64_t last_bytes, last_size;
  std::vector<std::string> names;
  int retries;
  TransferProgress::End end;
};

using End = TransferProgress::End;

const ParserCase kParserCases[] = {
    {"zmodem-sender.txt", 2, 23000, 3000, 3000, {"a.bin", "b.txt"}, 0, End::kComplete},
    {"zmodem-receiver.txt", 2, 23000, 3000, 3000, {"a.bin", "b.txt"}, 0, End::kComplete},
    // YMODEM's sender counts in blocks and knows no size.
    {"ymodem-sender.txt", 2, 2048 + 1536, 1536, -1, {"c.bin", "d.txt"}, 0, End::kComplete},
    {"ymodem-receiver.txt", 2, 3500, 1500, 1500, {"c.bin", "d.txt"}, 0, End::kComplete},
    // sx announces its blocks, rounded down: no size.
    {"xmodem-sender.txt", 1, 2048, 2048, -1, {"c.bin"}, 0, End::kComplete},
    {"xmodem-receiver.txt", 1, 2048, 2048, -1, {"got.bin"}, 0, End::kComplete},
    {"zmodem-empty-sender.txt", 1, 0, 0, -1, {"empty.bin"}, 0, End::kComplete},
    {"zmodem-empty-receiver.txt", 1, 0, 0, 0, {"empty.bin"}, 0, End::kComplete},
    // CRC errors made by the receiver: the sender goes back and resends.
    {"zmodem-errors-sender.txt", 1, 20000, 20000, 20000, {"a.bin"}, 0, End::kComplete},
    {"zmodem-errors-receiver.txt", 1, 20000, 20000, 20000, {"a.bin"}, 6, End::kComplete},
    // The receiver interrupted half-way (and its side of that).
    {"zmodem-aborted-sender.txt", 1, 120832, 120832, 200000, {"f.bin"}, 1, End::kIncomplete},
    {"zmodem-aborted-receiver.txt", 1, 19456, 19456, 200000, {"f.bin"}, 0, End::kNone},
    // Over a line paced at 11,520 B/s. rb's block numbers wrap at 256
    // (313 blocks of 128); the file's end gives its bytes.
    {"ymodem-paced-receiver.txt", 1, 40000, 40000, 40000, {"w.bin"}, 0, End::kComplete},
    {"ymodem-paced-sender.txt", 1, 40064, 40064, -1, {"w.bin"}, 0, End::kComplete},
    {"ymodem-1k-paced-receiver.txt", 2, 45000, 5000, 5000, {"w.bin", "s.bin"}, 0, End::kComplete},
    {"ymodem-1k-paced-sender.txt",
     2,
     40064 + 5120,
     5120,
     -1,
     {"w.bin", "s.bin"},
     0,
     End::kComplete},
    {"xmodem-1k-paced-receiver.txt", 1, 40064, 40064, -1, {"got.bin"}, 0, End::kComplete},
    {"xmodem-1k-paced-sender.txt", 1, 40064, 40064, -1, {"w.bin"}, 0, End::kComplete},
    {"zmodem-paced-receiver.txt", 1, 60000, 60000, 60000, {"z.bin"}, 0, End::kComplete},
    {"zmodem-paced-sender.txt", 1, 60000, 60000, 60000, {"z.bin"}, 0, End::kComplete},
};

TEST(ProgressParser, ReadsRealOutputWholeAndSplitAtEveryByte) {
  for (const ParserCase& c : kParserCases) {
    const std::string output = Fixture(c.fixture);
    ASSERT_FALSE(output.empty()) << c.fixture;
    for (size_t split = 0; split <= output.size(); ++split) {
      const TransferProgress p = Parse(output, split == output.size() ? std::string::npos : split);
      SCOPED_TRACE(std::string(c.fixture) + " split at " + std::to_string(split));
      ASSERT_TRUE(p.understood);
      ASSERT_EQ(p.file_number, c.files);
      ASSERT_EQ(p.total(), c.total);
      ASSERT_EQ(p.bytes, c.last_bytes);
      ASSERT_EQ(p.size, c.last_size);
      ASSERT_EQ(p.names, c.names);
      ASSERT_EQ(p.retries, c.retries);
      ASSERT_EQ(p.end, c.end);
    }
  }
}

TEST(ProgressParser, FollowsAFileWhileItRuns) {
  const std::string output = Fixture("zmodem-receiver.txt");
  // Up to the first count of the first file and its ending CR.
  const size_t first = output.find("BPS:");
  const size_t cr = output.find('\r', first);
  const TransferProgress p = [&] {
    ProgressParser parser;
    parser.Feed(std::string_view(output).substr(0, cr + 1));
    return parser.progress();
  }();
  EXPECT_TRUE(p.understood);
  EXPECT_EQ(p.file_number, 1);
  EXPECT_EQ(p.file, "a.bin");
  EXPECT_EQ(p.bytes, 1024);
  EXPECT_EQ(p.size, 20000);
  EXPECT_GT(p.rate, 0);
  EXPECT_EQ(p.end, End::kNone);
}

TEST(ProgressParser, TakesTheReceiversCountsWhenBothEndsAreSeen) {
  // The sender's line runs ahead; the receiver's is what arrived.
  const TransferProgress p = Parse(
      "Sending: a.bin\n\rBytes Sent:  16384/  20000   BPS:9000     ETA 00:00  "
      "\rReceiving: a.bin\n\rBytes received:    8192/  20000   BPS:4000 ETA 00:00  "
      "\rBytes Sent:  18432/  20000   BPS:9100     ETA 00:00  \r");
  EXPECT_EQ(p.bytes, 8192);
  EXPECT_EQ(p.rate, 4000);
  EXPECT_EQ(p.file_number, 1);
}

// Runs of counting lines in one piece: the overwritten ones are skipped
// unless the last lacks a count, and a retry on any of them still counts.
// Each fed whole and a byte at a time.
struct RunCase {
  std::string output;
  int64_t total, bytes, size, rate;
  int retries, files;
};

TEST(ProgressParser, RunsOfCountsInOnePieceCountAsTheyDoLineByLine) {
  const std::string wide(600, ' ');
  const RunCase cases[] = {
      {"Sending: a\n\rBytes Sent:  100/ 1000 BPS:5 \rBytes Sent:  200/ 1000 BPS:6 Retry 2: x"
       "\rBytes Sent:  300/ 1000 BPS:7 \r",
       300, 300, 1000, 7, 1, 1},
      // The last has no size or rate: the earlier ones' stand.
      {"Receiving: a\n\rBytes received: 100/1000 BPS:5\r\rBytes received: 200\r", 200, 200, 1000, 5,
       0, 1},
      {"\rBytes Sent: 100/500 BPS:9\rBytes Sent: x\r\n", 100, 100, 500, 9, 0, 1},
      // A run ends at another line: each file's last count stands.
      {"Sending: a\n\rBytes Sent: 9/10 BPS:1\rBytes Sent: 10/10 BPS:1\r\nSending: b\n"
       "\rBytes Sent: 4/7 BPS:2\rBytes Sent: 5/7 BPS:3\r",
       15, 5, 7, 3, 0, 2},
      // Past a line's first 512 bytes nothing counts, in a run as elsewhere.
      {"\rBytes Sent: 1/9 BPS:1" + wide + "Retry 1: x\rBytes Sent: 2/9 BPS:1\r", 2, 2, 9, 1, 0, 1},
      {"\rBytes Sent: 1/9 BPS:1 Retry 1: x\rBytes Sent: 2/9 BPS:1 Retry 2: y\r\nRetry 3: z\n", 2, 2,
       9, 1, 3, 1},
      // A count that goes back within a run: the highest stands, as line by
      // line.
      {"\rBytes Sent: 500/900 BPS:1\rBytes Sent: 100/900 BPS:2\r", 500, 500, 900, 2, 0, 1},
      // A line not ended yet whose count is complete: taken at once,
      // whichever pieces it came in.
      {std::string("Bytes Sent:2\0\0\0e..999BPS:44$44", 30), 2, 2, -1, -1, 0, 1},
      {"\n\nBytes received:00000000/9999BPS:999-9yy 2:]", 0, 0, 9999, 999, 0, 1},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.output);
    ProgressParser bytewise, at_once;
    for (char ch : c.output) bytewise.Feed(std::string_view(&ch, 1));
    at_once.Feed(c.output);
    // Before the end too: a line not yet ended counts alike however cut.
    const TransferProgress a = at_once.progress(), b = bytewise.progress();
    EXPECT_EQ(std::tie(a.bytes, a.size, a.rate, a.retries, a.file_number, a.understood),
              std::tie(b.bytes, b.size, b.rate, b.retries, b.file_number, b.understood));
    bytewise.Finish();
    for (const TransferProgress& p : {Parse(c.output), bytewise.progress()}) {
      EXPECT_EQ(p.total(), c.total);
      EXPECT_EQ(p.bytes, c.bytes);
      EXPECT_EQ(p.size, c.size);
      EXPECT_EQ(p.rate, c.rate);
      EXPECT_EQ(p.retries, c.retries);
      EXPECT_EQ(p.file_number, c.files);
    }
  }
}

TEST(ProgressParser, IgnoresWhatItDoesNotKnow) {
  for (const char* text : {"", "hello\r\nworld\n", "Bytes Sent:\n", "Sending:\n",
                           "Blocks received: -10\r", "\x1b[31mred\x1b[0m\n", "Retry x: nope\n"}) {
    const TransferProgress p = Parse(text);
    EXPECT_FALSE(p.understood) << text;
    EXPECT_EQ(p.retries, 0) << text;
  }
  // A line of any length costs a bounded buffer and is still ignored.
  EXPECT_FALSE(Parse(std::string(100000, 'x') + "\n").understood);
  EXPECT_EQ(Parse(std::string(100000, 'x') + "\nReceiving: f\n").names,
            std::vector<std::string>{"f"});
  // A failure said at the end.
  EXPECT_EQ(Parse("Receiving: f\nTransfer incomplete\n").end, End::kIncomplete);
}

// A paced fixture fed in the pieces it arrived in, each at its time; `each`
// sees the progress after every piece.
template <typename Each>
TransferProgress Replay(const std::string& name, Each each) {
  const std::string output = Fixture(name + ".txt");
  std::istringstream times(Fixture(name + ".times"));
  ProgressParser parser;
  size_t at = 0;
  for (int64_t ms = 0, length = 0; times >> ms >> length;) {
    parser.Feed(std::string_view(output).substr(at, static_cast<size_t>(length)), ms);
    at += static_cast<size_t>(length);
    each(parser.progress(), ms);
  }
  EXPECT_EQ(at, output.size()) << name;
  parser.Finish();
  return parser.progress();
}

TEST(ProgressParser, BlockCountsBecomeBytesThatNeverGoDown) {
  struct Case {
    const char* fixture;
    int64_t least_midway;  // bytes shown half-way through the pieces, at least
  } cases[] = {
      // 313 blocks of 128: past the wrap of the block numbers at 256.
      {"ymodem-paced-receiver", 15000},
      // Blocks of 1024 (sb -k): counted as 128 until the first file's end
      // shows them larger, then as 1024.
      {"ymodem-1k-paced-receiver", 0},
      {"xmodem-1k-paced-receiver", 0},
      {"ymodem-paced-sender", 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    int file = 0, pieces = 0;
    int64_t bytes = 0, total = 0, midway = -1;
    std::vector<int64_t> totals;
    const TransferProgress end = Replay(c.fixture, [&](const TransferProgress& p, int64_t) {
      if (p.file_number != file) {
        file = p.file_number;
        bytes = 0;
      }
      EXPECT_GE(p.bytes, bytes);
      EXPECT_GE(p.total(), total);
      bytes = p.bytes;
      total = p.total();
      totals.push_back(total);
      ++pieces;
    });
    ASSERT_GT(pieces, 10);
    midway = totals[totals.size() / 2];
    EXPECT_GE(midway, c.least_midway);
    // Never more than arrived.
    for (int64_t t : totals) EXPECT_LE(t, end.total());
  }
  // The second file of a 1K batch counts in 1024s: 3 blocks are 2,048 bytes surely.
  const TransferProgress p = Parse(
      "Receiving: a\nBlocks received: 1\rBlocks received: 2\rBlocks received: -10\r\r"
      "Bytes received:    2000/   2000   BPS:998\r\n\rReceiving: b\nBlocks received: 1\r"
      "Blocks received: 2\rBlocks received: 3\r");
  EXPECT_EQ(p.bytes, 2048);
  // Without the lesson, in 128s; and the wrap of the block numbers.
  EXPECT_EQ(
      Parse("Receiving: a\nBlocks received: 255\rBlocks received: 0\rBlocks received: 4\r").bytes,
      (256 + 4 - 1) * 128);
}

TEST(ProgressParser, LargeCountsUpToFifteenDigits) {
  struct Case {
    std::string output;
    int64_t bytes, size;
  } cases[] = {
      // Above 4 GB, and above 1 GB: a count of ten digits and more.
      {"Receiving: a\n\rBytes received: 5000000000/ 6000000000   BPS:9", 5000000000, 6000000000},
      {"Sending: a\n\rBytes Sent: 1500000000/ 1600000000   BPS:9", 1500000000, 1600000000},
      {"Sending: a\n\rBytes Sent: 999999999999999/999999999999999 BPS:9", 999999999999999,
       999999999999999},
      // Sixteen digits is no count.
      {"Sending: a\n\rBytes Sent: 7/9\rBytes Sent: 1000000000000000/9", 7, 9},
      {"Sending: a\nYmodem sectors/kbytes sent: 99999999 /0k\r", 99999999LL * 128, -1},
  };
  for (const Case& c : cases) {
    const TransferProgress p = Parse(c.output);
    EXPECT_EQ(p.bytes, c.bytes) << c.output;
    EXPECT_EQ(p.size, c.size) << c.output;
  }
}

TEST(ProgressParser, SumsSaturateAndNothingNegativeIsShown) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* what;
    std::string line;  // one file's output, repeated
    int files;
    bool saturated;
  } cases[] = {
      {"19 files of 15 digits", "\rBytes Sent: 999999999999999/999999999999999 BPS:9\r\n", 19,
       false},
      {"80 YMODEM files", "\rYmodem sectors/kbytes sent: 999999999999999/0k\r\n", 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressParser parser;
    for (int64_t i = 0; i < c.files; ++i) {
      parser.Feed("Sending: f" + std::to_string(i) + "\n", i * 1000);
      parser.Feed(c.line, i * 1000 + 500);
    }
    parser.Finish();
    const TransferProgress p = parser.progress();
    EXPECT_EQ(p.file_number, c.files);
    EXPECT_GT(p.total(), 0);
    if (c.saturated) {
      EXPECT_EQ(p.total(), kMost);
    }
    const TransferEnding ok = ClassifyEnding({}, p), failed = ClassifyEnding({3, 0, "", false}, p);
    for (const std::string& text : {StatusText(p, true, 80, int64_t{c.files} * 1000, 115200),
                                    ResultText(p, ok, 1000, 80, 115200),
                                    ResultText(p, failed, 1000, 80), ResultText(p, ok, 1, 80)}) {
      EXPECT_EQ(text.find('-'), std::string::npos) << text;
      EXPECT_FALSE(text.empty());
    }
    EXPECT_GE(DataRate(p, kMost, 0), 0);
  }
}

TEST(ProgressParser, HoldsTheFirstNamesOfABigBatchAndCountsTheRest) {
  std::string output;
  for (int i = 0; i < 3500; ++i)
    output += "Receiving: " + std::string(80, 'n') + std::to_string(i) + "\n";
  const TransferProgress p = Parse(output);
  EXPECT_EQ(p.file_number, 3500);
  ASSERT_EQ(p.names.size(), TransferProgress::kHeldNames);
  EXPECT_EQ(p.names[0], std::string(80, 'n') + "0");
  EXPECT_EQ(p.more_names, 3500 - static_cast<int64_t>(TransferProgress::kHeldNames));
  EXPECT_EQ(p.file, std::string(80, 'n') + "3499");
}

TEST(ProgressParser, TheRateOverTheTimeDataMovedAgreesWithLrzszs) {
  // Over a line of 11,520 B/s, the far end started late. rz times a file
  // from its header on, as this rate does; rb and rx from their own start,
  // the idle lead-in included, so theirs is lower. The senders' counts run
  // ahead of the line through the pipes' buffers.
  constexpr int64_t kLine = 11520;
  struct Case {
    const char* fixture;
    int64_t lrzsz;   // the last BPS figure the program wrote
    bool same_time;  // lrzsz's figure is over the data time too
  } cases[] = {
      {"zmodem-paced-receiver", 10911, true},
      {"ymodem-paced-receiver", 6918, false},
      {"xmodem-1k-paced-receiver", 8738, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const TransferProgress p = Replay(c.fixture, [](const TransferProgress&, int64_t) {});
    ASSERT_GT(p.first_ms, 400) << "the idle lead-in is not data time";
    const int64_t rate = DataRate(p, p.last_ms, 100);
    std::printf("%s: %lld B/s, lrzsz %lld B/s\n", c.fixture, static_cast<long long>(rate),
                static_cast<long long>(c.lrzsz));
    if (c.same_time) {
      EXPECT_NEAR(static_cast<double>(rate), static_cast<double>(c.lrzsz),
                  static_cast<double>(c.lrzsz) * 0.02);
    } else {
      EXPECT_GT(rate, c.lrzsz);
    }
    EXPECT_LT(rate, kLine);
  }
}

TEST(ProgressParser, SaysWhyTheProgramGaveUp) {
  struct Case {
    const char* output;
    const char* reason;
  } cases[] = {
      {"Sending: a\nRetry 0: TIMEOUT\nRetry Count Exceeded\n\nTransfer incomplete\n",
       "too many retries"},
      {"Sending: a\nTimeout on pathname\nTransfer incomplete\n", "timed out"},
      {"Retry 0: TIMEOUT\r\nTransfer incomplete\n", "timed out"},
      {"rz waiting to receive.\rsz: caught signal 2; exiting\n", "caught signal 2"},
      {"Receiving: a\nSender Canceled\n", "cancelled by the sender"},
      {"Sending: a\nsz/zm.c: got ZCAN - receiver canceled\n", "cancelled by the receiver"},
      {"Sending: a\nTransfer incomplete\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.output).reason, c.reason) << c.output;
  // sz with no far end, as it wrote it: nothing understood but why.
  const TransferProgress lonely = Parse(Fixture("zmodem-nopeer-sender.txt"));
  EXPECT_FALSE(lonely.understood);
  EXPECT_EQ(lonely.reason, "timed out");
  EXPECT_EQ(lonely.end, End::kIncomplete);
}

TEST(ClassifyEnding, EveryEndingHasAWord) {
  using Kind = TransferEnding::Kind;
  TransferProgress complete, incomplete, gave_up;
  complete.end = End::kComplete;
  incomplete.end = End::kIncomplete;
  gave_up.end = End::kIncomplete;
  gave_up.reason = "timed out";
  struct Case {
    RunEnd run;
    TransferProgress seen;
    Kind kind;
    const char *word, *reason;
  } cases[] = {
      {{0, 0, "", false}, complete, Kind::kCompleted, "ok", ""},
      {{0, 0, "", false}, TransferProgress{}, Kind::kCompleted, "ok", ""},
      // The program said it failed, whatever its exit status.
      {{0, 0, "", false}, incomplete, Kind::kFailed, "failed", "transfer incomplete"},
      {{128, 0, "", false}, gave_up, Kind::kFailed, "failed", "timed out"},
      {{3, 0, "", false}, complete, Kind::kFailed, "exit 3", "exit code 3"},
      {{0x100 | 9, 0, "", false}, TransferProgress{}, Kind::kFailed, "signal 9", "signal 9"},
      // The user's cancel is the ending, however the program then ended.
      {{130, 0, "", true}, gave_up, Kind::kCancelled, "cancelled", ""},
      {{0x100 | 15, 0, "", true}, TransferProgress{}, Kind::kCancelled, "cancelled", ""},
      {{127, 2, "not found", false},
       TransferProgress{},
       Kind::kNotStarted,
       "not-started",
       "not found"},
  };
  for (const Case& c : cases) {
    const TransferEnding e = ClassifyEnding(c.run, c.seen);
    EXPECT_EQ(e.kind, c.kind) << c.word;
    EXPECT_EQ(e.word, c.word);
    EXPECT_EQ(e.reason, c.reason) << c.word;
  }
}

TransferProgress Running(int file, int64_t bytes, int64_t size, int64_t rate, int64_t earlier = 0) {
  TransferProgress p;
  p.understood = true;
  p.file_number = file;
  p.bytes = bytes;
  p.size = size;
  p.rate = rate;
  p.earlier = earlier;
  return p;
}

// The data moved from `first` (at `first_ms`) to the total now (at `last_ms`).
TransferProgress Moved(TransferProgress p, int64_t first_ms, int64_t first, int64_t last_ms) {
  p.first_ms = first_ms;
  p.first_total = first;
  p.last_ms = last_ms;
  p.last_total = p.total();
  return p;
}

TEST(StatusText, ShowsTheLongestFormThatFits) {
  struct Case {
    TransferProgress p;
    bool batch;
    size_t width;
    const char* text;
  } cases[] = {
      // Before a second of data time: the program's own figure.
      {Running(1, 12345, 100000, 11520), false, 43, "12%  12,345 bytes  11,520 B/s  ETA 0:08"},
      // The ETA before the long words.
      {Running(2, 12345, 100000, 11520), true, 43, "#2 12% 12,345 B 11,520 B/s ETA 0:08"},
      {Running(2, 12345, 100000, 11520), true, 48,
       "File 2  12%  12,345 bytes  11,520 B/s  ETA 0:08"},
      {Running(2, 12345, 100000, 11520), true, 35, "#2 12% 12,345 B 11,520 B/s ETA 0:08"},
      {Running(2, 12345, 100000, 11520), true, 28, "#2 12% 12,345 B ETA 0:08"},
      {Running(2, 12345, 100000, 11520), true, 20, "#2 12% 12,345 B"},
      {Running(2, 12345, 100000, 11520), true, 10, "12%"},
      {Running(1, 12345, 100000, 11520), false, 2, ""},
      // The size not known: no percentage, no ETA.
      {Running(1, 4096, -1, -1), false, 43, "4,096 bytes"},
      {Running(1, 4096, -1, 900), false, 43, "4,096 bytes  900 B/s"},
      // Nothing yet of an empty file.
      {Running(1, 0, 0, 0), false, 43, "100%  0 bytes  0 B/s"},
      // Never 100 % before the last byte.
      {Running(1, 999999, 1000000, 5), false, 43, "99%  999,999 bytes  5 B/s  ETA 0:01"},
      // A 4 GB file.
      {Running(1, 4294967295, 4294967296, 115200), false, 43,
       "99% 4,294,967,295 B 115,200 B/s ETA 0:01"},
      {Running(1, 4294967296, 4294967296, 115200), false, 28, "100% 4,294,967,296 B"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.p, c.batch, c.width), c.text) << c.text;
  EXPECT_EQ(StatusText(TransferProgress{}, true, 80), "");
}

TEST(StatusText, TheRateOverTheDataTimeWithItsEtaAndTheLinesCeiling) {
  // 10,000 of 100,000 bytes; the program says 2,000 B/s.
  const TransferProgress p = Running(1, 10000, 100000, 2000);
  struct Case {
    const char* what;
    TransferProgress p;
    int64_t now_ms, speed;
    size_t width;
    const char* text;
  } cases[] = {
      // 20 s waiting for the far end, then 9,000 bytes in 1 s: 9,000 B/s,
      // not 10,000 over 21 s.
      {"idle lead-in", Moved(p, 20000, 1000, 21000), 21000, 0, 80,
       "10%  10,000 bytes  9,000 B/s  ETA 0:11"},
      {"against the line", Moved(p, 20000, 1000, 21000), 21000, 115200, 80,
       "10%  10,000 bytes  9,000 B/s  78% of 115200  ETA 0:11"},
      {"the line's too long", Moved(p, 20000, 1000, 21000), 21000, 115200, 42,
       "10%  10,000 bytes  9,000 B/s  ETA 0:11"},
      // A stall: nothing moved for 2 s more, the rate falls and the ETA grows.
      {"a stall", Moved(p, 20000, 1000, 21000), 23000, 115200, 80,
       "10%  10,000 bytes  3,000 B/s  26% of 115200  ETA 0:31"},
      // Under a second of data: the program's own figure.
      {"early", Moved(p, 20000, 1000, 20500), 20900, 0, 80,
       "10%  10,000 bytes  2,000 B/s  ETA 0:46"},
      // Faster than the speed allows (a USB port): no share of it.
      {"above the line", Moved(p, 20000, 1000, 21000), 21000, 300, 80,
       "10%  10,000 bytes  9,000 B/s  ETA 0:11"},
      {"unknown size", Moved(Running(1, 10000, -1, -1), 20000, 1000, 21000), 21000, 115200, 80,
       "10,000 bytes  9,000 B/s  78% of 115200"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatusText(c.p, false, c.width, c.now_ms, c.speed), c.text) << c.what;
}

TEST(ResultText, SaysWhatMovedOrHowFarItGot) {
  const TransferEnding ok = ClassifyEnding({}, {});
  TransferProgress incomplete;
  incomplete.end = End::kIncomplete;
  const TransferEnding failed = ClassifyEnding({128, 0, "", false}, incomplete);
  const TransferEnding exit3 = ClassifyEnding({3, 0, "", false}, {});
  const TransferEnding cancelled = ClassifyEnding({130, 0, "", true}, {});
  const TransferEnding not_found = ClassifyEnding({127, 2, "not found", false}, {});
  // 3 files, the data moving for 80 of the 83 s.
  TransferProgress batch = Moved(Running(3, 1000, 1000, 0, 1233567), 3000, 0, 83000);
  TransferProgress moved = Running(1, 65536, 100000, 0);
  moved.retries = 3;
  TransferProgress one_retry = moved;
  one_retry.retries = 1;
  TransferProgress noisy = batch;
  noisy.retries = 25;
  struct Case {
    TransferProgress p;
    TransferEnding e;
    int64_t ms, speed;
    size_t width;
    const char* text;
  } cases[] = {
      {batch, ok, 83000, 0, 60, "3 files, 1,234,567 bytes in 1:23, 15,432 B/s"},
      {batch, ok, 83000, 230400, 60, "3 files, 1,234,567 bytes in 1:23, 15,432 B/s, 66% of 230400"},
      {batch, ok, 83000, 230400, 40, "3 files 1,234,567 B 1:23 15,432 B/s"},
      {batch, ok, 83000, 0, 30, "3 files 1,234,567 B 1:23"},
      {batch, ok, 83000, 0, 20, "1,234,567 B 1:23"},
      // A line that cost retries says so, before the rate where both do not fit.
      {noisy, ok, 83000, 0, 60, "3 files, 1,234,567 bytes in 1:23, 15,432 B/s, 25 retries"},
      {noisy, ok, 83000, 0, 40, "3 files 1,234,567 B 1:23 25 retries"},
      {noisy, ok, 83000, 0, 30, "1,234,567 B 1:23 25 retries"},
      // No data time: the program's own figure.
      {Running(1, 0, 0, 0), ok, 400, 0, 60, "1 file, 0 bytes in 0:00, 0 B/s"},
      {Running(1, 5, 5, -1), ok, 400, 0, 60, "1 file, 5 bytes in 0:00"},
      {Moved(Running(1, 4294967296, 4294967296, 0), 0, 0, 3600000), ok, 3600000, 0, 60,
       "1 file, 4,294,967,296 bytes in 60:00, 1,193,046 B/s"},
      {moved, failed, 12000, 0, 80,
       "Failed: transfer incomplete after 65,536 bytes in 0:12, 3 retries"},
      {one_retry, failed, 12000, 0, 60, "Failed: transfer incomplete at 65,536 B, 1 retry"},
      {moved, exit3, 12000, 0, 60, "Failed: exit code 3 after 65,536 bytes in 0:12, 3 retries"},
      {moved, exit3, 12000, 0, 30, "Failed: exit code 3, 3 retries"},
      {moved, exit3, 12000, 0, 20, "Failed at 65,536 B"},
      {moved, exit3, 12000, 0, 10, "Failed"},
      {moved, cancelled, 12000, 0, 60, "Cancelled after 65,536 bytes in 0:12, 3 retries"},
      // Nothing understood: the ending all the same.
      {TransferProgress{}, failed, 12000, 0, 60, "Failed: transfer incomplete"},
      {TransferProgress{}, cancelled, 12000, 0, 60, "Cancelled"},
      {TransferProgress{}, not_found, 0, 0, 60, "Not started: not found"},
      {TransferProgress{}, not_found, 0, 0, 12, "Not started"},
      {TransferProgress{}, ok, 1000, 0, 80, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResultText(c.p, c.e, c.ms, c.width, c.speed), c.text) << c.text;
}

}  // namespace
}  // namespace tarv::shell
