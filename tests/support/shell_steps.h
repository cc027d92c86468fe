// Steps through tarv that many end-to-end tests take, on either platform,
// with the checks that belong to them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/pty_harness.h"

namespace tarv::e2e {

// From the main menu: the upload menu, then its entry `letter`, until the
// browser is drawn and the screen has been quiet for `settle_ms`.
inline void OpenUploadBrowser(PtyProgram& p, char letter, int settle_ms = 100) {
  p.SendKeys(keys::PgUp);
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.SendKeys(std::string(1, letter));
  ASSERT_TRUE(p.WaitForTextAt(24, "Current Directory:")) << p.Dump();
  p.WaitQuiet(settle_ms);
}

// The program ended by itself with exit code 0, leaving the cursor shown and
// the terminal's modes cooked again.
inline void ExpectEndsWithZero(PtyProgram& p, int timeout_ms = kWaitMs) {
  auto st = p.WaitExit(timeout_ms);
  ASSERT_TRUE(st.has_value()) << "the program did not end\n" << p.Dump();
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.Cooked());
  EXPECT_TRUE(p.CursorVisible());
}

}  // namespace tarv::e2e
