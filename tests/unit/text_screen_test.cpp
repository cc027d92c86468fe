#include "common/text_screen.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(TextScreen, FullRowWrapsAndLastRowScrolls) {
  TextScreen s;
  s.MoveTo(1, 24);
  s.PutText(std::string(80, 'a'));
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 25);
  s.PutText(std::string(80, 'b'));
  // Column 80 of row 25 scrolled the screen up one row.
  EXPECT_EQ(s.At(1, 23).ch, 'a');
  EXPECT_EQ(s.At(1, 24).ch, 'b');
  EXPECT_EQ(s.At(1, 25).ch, ' ');
  EXPECT_EQ(s.CursorY(), 25);
}

}  // namespace
}  // namespace tarv
