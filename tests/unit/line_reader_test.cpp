// The line splitting that the file readers of both systems share, fed in
// blocks of every small size: a CR LF, or a CR held back at the end of one
// block, must split the same way wherever a block ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace tarv {
namespace {

// Hands out `text` at most `block` bytes at a time.
class BlockReader : public BufferedLineReader {
 public:
  BlockReader(std::string text, size_t block) : text_(std::move(text)), block_(block) {}

 protected:
  size_t Fill(char* buffer, size_t size) override {
    size_t n = std::min({size, block_, text_.size() - pos_});
    text_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t block_, pos_ = 0;
};

using Lines = std::vector<std::pair<std::string, bool>>;  // kept part, truncated

Lines ReadAll(LineReader& in, size_t max) {
  Lines lines;
  std::string line = "left over";
  bool cut = true;
  while (in.ReadLine(line, max, &cut)) lines.emplace_back(line, cut);
  EXPECT_TRUE(line.empty()) << "the end of the file leaves no line behind";
  return lines;
}

TEST(BufferedLineReaderTest, SplitsAlikeWhereverABlockEnds) {
  struct Case {
    const char* what;
    std::string text;
    size_t max;
    Lines lines;
  } cases[] = {
      {"LF and CR LF", "a\nbc\r\nd", 10, {{"a", false}, {"bc", false}, {"d", false}}},
      {"empty lines", "\n\r\n\n", 10, {{"", false}, {"", false}, {"", false}}},
      {"a CR inside a line stays", "a\rb\r\n", 10, {{"a\rb", false}}},
      {"CR CR LF keeps one CR", "a\r\r\nb\n", 10, {{"a\r", false}, {"b", false}}},
      {"a CR at the very end is dropped", "a\r", 10, {{"a", false}}},
      {"a lone CR is a line", "\r", 10, {{"", false}}},
      {"cut at max, the rest skipped", "abcdef\r\nxy\n", 3, {{"abc", true}, {"xy", false}}},
      {"exactly max is not cut", "abc\r\n", 3, {{"abc", false}}},
      {"a held-back CR past max cuts", "abc\rd\n", 3, {{"abc", true}}},
      {"a CR LF right after max", "abc\r\nd", 3, {{"abc", false}, {"d", false}}},
      {"max 0 keeps nothing", "ab\n\n", 0, {{"", true}, {"", false}}},
      {"empty file", "", 10, {}},
  };
  for (const Case& c : cases) {
    for (size_t block : {1, 2, 3, 5, 64}) {
      BlockReader in(c.text, block);
      EXPECT_EQ(ReadAll(in, c.max), c.lines) << c.what << ", blocks of " << block;
    }
  }
}

// Longer than the reader's own buffer: a line goes on across refills.
TEST(BufferedLineReaderTest, ALineLongerThanTheBuffer) {
  const std::string name(200000, 'x');
  BlockReader in(name + "\r\n" + name, 1 << 20);
  Lines lines = ReadAll(in, 1000000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, name);
  EXPECT_EQ(lines[1].first, name);
  BlockReader cut(name + "\nz", 1 << 20);
  EXPECT_EQ(ReadAll(cut, 255), (Lines{{std::string(255, 'x'), true}, {"z", false}}));
}

}  // namespace
}  // namespace tarv
