// The progress parser over what lrzsz's programs really wrote (captured
// from sz/rz, sb/rb and sx/rx runs over socat), fed whole and split at every
// byte; and the status and result texts of the heading row.
#include "transfer/transfer_progress.h"

#include <fstream>
#include <sstream>
#include <string>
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
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.output);
    ProgressParser bytewise;
    for (char ch : c.output) bytewise.Feed(std::string_view(&ch, 1));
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

TEST(StatusText, ShowsTheLongestFormThatFits) {
  struct Case {
    TransferProgress p;
    bool batch;
    size_t width;
    const char* text;
  } cases[] = {
      {Running(1, 12345, 100000, 11520), false, 43, "12%  12,345 bytes  11,520 B/s"},
      {Running(2, 12345, 100000, 11520), true, 43, "File 2  12%  12,345 bytes  11,520 B/s"},
      {Running(2, 12345, 100000, 11520), true, 28, "#2 12% 12,345 B 11,520 B/s"},
      {Running(2, 12345, 100000, 11520), true, 20, "#2 12% 12,345 B"},
      {Running(2, 12345, 100000, 11520), true, 10, "12%"},
      {Running(1, 12345, 100000, 11520), false, 2, ""},
      // The size not known: no percentage.
      {Running(1, 4096, -1, -1), false, 43, "4,096 bytes"},
      // Nothing yet of an empty file.
      {Running(1, 0, 0, 0), false, 43, "100%  0 bytes  0 B/s"},
      // Never 100 % before the last byte.
      {Running(1, 999999, 1000000, 5), false, 43, "99%  999,999 bytes  5 B/s"},
      // A 4 GB file.
      {Running(1, 4294967295, 4294967296, 115200), false, 43,
       "99%  4,294,967,295 bytes  115,200 B/s"},
      {Running(1, 4294967296, 4294967296, 115200), false, 28, "100% 4,294,967,296 B"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.p, c.batch, c.width), c.text) << c.text;
  EXPECT_EQ(StatusText(TransferProgress{}, true, 80), "");
}

TEST(ResultText, SaysWhatMovedOrHowFarItGot) {
  TransferProgress batch = Running(3, 1000, 1000, 0, 1233567);
  TransferProgress failed = Running(1, 65536, 100000, 0);
  failed.retries = 3;
  TransferProgress one_retry = failed;
  one_retry.retries = 1;
  struct Case {
    TransferProgress p;
    bool failed;
    int64_t ms;
    size_t width;
    const char* text;
  } cases[] = {
      {batch, false, 83000, 60, "3 files, 1,234,567 bytes in 1:23, 14,874 B/s"},
      {batch, false, 83000, 40, "3 files 1,234,567 B 1:23 14,874 B/s"},
      {batch, false, 83000, 30, "3 files 1,234,567 B 1:23"},
      {batch, false, 83000, 20, "1,234,567 B 1:23"},
      {Running(1, 0, 0, 0), false, 400, 60, "1 file, 0 bytes in 0:00, 0 B/s"},
      {Running(1, 4294967296, 4294967296, 0), false, 3600000, 60,
       "1 file, 4,294,967,296 bytes in 60:00, 1,193,046 B/s"},
      {failed, true, 12000, 60, "Failed after 65,536 bytes in 0:12, 3 retries"},
      {one_retry, true, 12000, 60, "Failed after 65,536 bytes in 0:12, 1 retry"},
      {failed, true, 12000, 30, "Failed at 65,536 B, 3 retries"},
      {failed, true, 12000, 20, "Failed at 65,536 B"},
      {failed, true, 12000, 10, "Failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultText(c.p, c.failed, c.ms, c.width), c.text) << c.text;
  EXPECT_EQ(ResultText(TransferProgress{}, true, 1000, 80), "");
}

}  // namespace
}  // namespace tarv::shell
