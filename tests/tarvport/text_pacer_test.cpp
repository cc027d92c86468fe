// The pacing of a text sent as typed, on a virtual clock against a far end
// made of rules (echo each byte, print a prompt after each line end, bytes
// at given times): which bytes go out when, and how a wait ends. Also the
// progress line and what the terminal is given around it.

#include "tarvport/text_pacer.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tarvport {
namespace {

using Failure = TextPacer::Failure;

// How the far end answers, all times in ms of the virtual clock.
struct FarEnd {
  int64_t echo_ms = -1;                    // each byte back after this long; -1 no echo
  std::string drop;                        // bytes it never echoes
  std::string prompt;                      // printed after each CR it gets ...
  int64_t prompt_ms = 0;                   // ... this long after it
  std::multimap<int64_t, std::string> at;  // and these, whatever was sent
};

struct Timeline {
  std::string sends;  // "time:bytes" for each write, blank apart; \r and \n as such
  Failure failure = Failure::kNone;
  int line = 0;
  int64_t end_ms = 0;
};

std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

Timeline Simulate(const std::string& text, const TextPacing& pacing, FarEnd far) {
  TextPacer pacer(text, pacing);
  Timeline run;
  int64_t now = 0;
  for (int steps = 0; steps < 10000; ++steps) {
    // What has arrived by now, in time order.
    while (!far.at.empty() && far.at.begin()->first <= now) {
      pacer.Arrived(far.at.begin()->second, far.at.begin()->first);
      far.at.erase(far.at.begin());
    }
    const TextPacer::Step step = pacer.Next(now);
    if (step.kind == TextPacer::Step::Kind::kDone || step.kind == TextPacer::Step::Kind::kFailed)
      break;
    if (step.kind == TextPacer::Step::Kind::kSend) {
      if (!run.sends.empty()) run.sends += ' ';
      run.sends += std::to_string(now) + ":" + Shown(step.bytes);
      for (char c : step.bytes) {
        if (far.echo_ms >= 0 && far.drop.find(c) == std::string::npos)
          far.at.emplace(now + far.echo_ms, std::string(1, c));
        if (c == '\r' && !far.prompt.empty()) far.at.emplace(now + far.prompt_ms, far.prompt);
      }
      pacer.Sent(step.bytes.size(), now);
      continue;
    }
    // Waiting: on to the next arrival or the time the pacer named.
    int64_t next = step.until_ms;
    if (!far.at.empty()) next = std::min(next, far.at.begin()->first);
    now = std::max(now, next);
  }
  run.failure = pacer.failure();
  run.line = pacer.line();
  run.end_ms = now;
  return run;
}

TextPacing Pacing(int64_t char_ms, int64_t line_ms, LineEnd end = LineEnd::kCr) {
  TextPacing p;
  p.char_delay_ms = char_ms;
  p.line_delay_ms = line_ms;
  p.line_end = end;
  return p;
}

TextPacing Prompted(std::string prompt, int64_t timeout_ms, bool echo = false) {
  TextPacing p;
  p.prompt = std::move(prompt);
  p.prompt_timeout_ms = timeout_ms;
  p.wait_echo = echo;
  return p;
}

TextPacing Echoed(int64_t char_ms = 0, int64_t timeout_ms = 1000) {
  TextPacing p;
  p.char_delay_ms = char_ms;
  p.wait_echo = true;
  p.prompt_timeout_ms = timeout_ms;
  return p;
}

struct Case {
  const char* what;
  std::string text;
  TextPacing pacing;
  FarEnd far;
  std::string sends;
  Failure failure;
  int line;  // where it ended: the last line, or the one that failed
  int64_t end_ms;
};

TEST(TextPacerTest, SendsEachLineWhenItsDelaysAndWaitsAllowIt) {
  FarEnd silent;
  FarEnd prompt_after_100;
  prompt_after_100.prompt = "> ";
  prompt_after_100.prompt_ms = 100;
  FarEnd echo_after_5;
  echo_after_5.echo_ms = 5;
  FarEnd echo_and_prompt = echo_after_5;
  echo_and_prompt.prompt = ">";
  echo_and_prompt.prompt_ms = 50;
  FarEnd echo_drops_b = echo_after_5;
  echo_drops_b.drop = "b";
  FarEnd prompt_in_two_pieces;
  prompt_in_two_pieces.at = {{40, "O"}, {50, "OK"}, {60, ">"}};
  FarEnd prompt_for_line_1_only;
  prompt_for_line_1_only.at = {{30, "ok> "}};
  FarEnd stale_bytes;  // the echo of line 1, and after it what line 2 holds
  stale_bytes.at = {{1, "xab"}};

  const Case cases[] = {
      {"unpaced: a line a write, LF sent as CR",
       "ab\ncd\n",
       {},
       silent,
       "0:ab\\r 0:cd\\r",
       Failure::kNone,
       2,
       0},
      {"character delay, the unterminated last line has no line end", "ab\nc", Pacing(10, 0),
       silent, "0:a 10:b 20:\\r 30:c", Failure::kNone, 2, 30},
      {"the line delay before each line's first character, in place of the character delay",
       "ab\ncd\n", Pacing(10, 50), silent, "0:a 10:b 20:\\r 70:c 80:d 90:\\r", Failure::kNone, 2,
       90},
      {"a line delay shorter than the character delay gives way to it", "a\nb\n", Pacing(30, 5),
       silent, "0:a 30:\\r 60:b 90:\\r", Failure::kNone, 2, 90},
      {"line delay alone", "ab\ncd\n", Pacing(0, 30), silent, "0:ab\\r 30:cd\\r", Failure::kNone, 2,
       30},
      {"CR LF, CR and LF in the text each end one line, sent as LF", "a\r\nb\rc\n\n",
       Pacing(0, 0, LineEnd::kLf), silent, "0:a\\n 0:b\\n 0:c\\n 0:\\n", Failure::kNone, 4, 0},
      {"... or as CR LF, a character at a time", "a\nb", Pacing(1, 0, LineEnd::kCrLf), silent,
       "0:a 1:\\r 2:\\n 3:b", Failure::kNone, 2, 3},
      {"each next line once the prompt came", "ab\ncd\n", Prompted("> ", 1000), prompt_after_100,
       "0:ab\\r 100:cd\\r", Failure::kNone, 2, 200},
      {"the line delay counts from the prompt", "ab\ncd\n",
       [] {
         TextPacing p = Prompted("> ", 1000);
         p.line_delay_ms = 20;
         return p;
       }(),
       prompt_after_100, "0:ab\\r 120:cd\\r", Failure::kNone, 2, 220},
      {"a prompt found across pieces, after a false start", "ab\n", Prompted("OK>", 1000),
       prompt_in_two_pieces, "0:ab\\r", Failure::kNone, 1, 60},
      {"a prompt that never comes fails the line at its timeout", "ab\ncd\n", Prompted(">", 250),
       silent, "0:ab\\r", Failure::kNoPrompt, 1, 250},
      {"... the second line when only the first was answered", "ab\ncd\n", Prompted(">", 250),
       prompt_for_line_1_only, "0:ab\\r 30:cd\\r", Failure::kNoPrompt, 2, 280},
      {"no prompt is waited for after an unterminated last line", "ab\ncd", Prompted(">", 250),
       prompt_after_100, "0:ab\\r 100:cd", Failure::kNone, 2, 100},
      {"each next line once the echo came", "ab\ncd\n", Echoed(), echo_after_5, "0:ab\\r 5:cd\\r",
       Failure::kNone, 2, 10},
      {"an echo that came while the line went needs no wait", "ab\ncd\n", Echoed(10), echo_after_5,
       "0:a 10:b 20:\\r 30:c 40:d 50:\\r", Failure::kNone, 2, 50},
      {"an empty line has no echo to wait for", "\nab\n", Echoed(), echo_after_5, "0:\\r 0:ab\\r",
       Failure::kNone, 2, 5},
      {"an echo that lost a character fails the line", "ab\ncd\n", Echoed(0, 300), echo_drops_b,
       "0:ab\\r", Failure::kNoEcho, 1, 300},
      {"what came before a line's first byte went is no echo of it", "x\nab\n", Echoed(0, 300),
       stale_bytes, "0:x\\r 1:ab\\r", Failure::kNoEcho, 2, 301},
      {"the prompt is looked for after the echo: the line's own > is not it", "a>b\ncd\n",
       Prompted(">", 1000, true), echo_and_prompt, "0:a>b\\r 50:cd\\r", Failure::kNone, 2, 100},
      {"an empty text sends nothing", "", Prompted(">", 250), silent, "", Failure::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Timeline run = Simulate(c.text, c.pacing, c.far);
    EXPECT_EQ(run.sends, c.sends);
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(run.line, c.line);
    EXPECT_EQ(run.end_ms, c.end_ms);
  }
}

// The bytes counted are the text's own, its line ends as they stand in it,
// whatever they are sent as; a write the line took only part of goes on
// where it stopped.
TEST(TextPacerTest, CountsTheTextsOwnBytesAndResumesAPartWrite) {
  TextPacer pacer("abc\r\nd\n", Pacing(0, 0, LineEnd::kLf));
  EXPECT_EQ(pacer.total(), 7);
  EXPECT_EQ(pacer.lines(), 2);
  TextPacer::Step step = pacer.Next(0);
  ASSERT_EQ(step.kind, TextPacer::Step::Kind::kSend);
  EXPECT_EQ(step.bytes, "abc\n");
  pacer.Sent(2, 0);
  EXPECT_EQ(pacer.sent(), 2);
  step = pacer.Next(0);
  EXPECT_EQ(step.bytes, "c\n");
  pacer.Sent(1, 0);
  EXPECT_EQ(pacer.sent(), 3);  // the line end not yet
  pacer.Sent(1, 0);
  EXPECT_EQ(pacer.sent(), 5);
  EXPECT_EQ(pacer.line(), 2);
  step = pacer.Next(0);
  EXPECT_EQ(step.bytes, "d\n");
  pacer.Sent(2, 0);
  EXPECT_EQ(pacer.sent(), 7);
  EXPECT_EQ(pacer.Next(0).kind, TextPacer::Step::Kind::kDone);
}

TEST(StreamMatcherTest, FindsAPatternAcrossOverlapsAndAgain) {
  struct MatchCase {
    std::string pattern, stream;
    std::vector<size_t> ends;  // where each match ends
  } cases[] = {
      {"> ", "x> y> ", {2, 5}}, {"aab", "aaab", {3}}, {"abab", "abababab", {3, 5, 7}},
      {"=>", "==>", {2}},       {"", "abc", {}},
  };
  for (const MatchCase& c : cases) {
    StreamMatcher m;
    m.Reset(c.pattern);
    std::vector<size_t> ends;
    for (size_t i = 0; i < c.stream.size(); ++i)
      if (m.Feed(c.stream[i])) ends.push_back(i);
    EXPECT_EQ(ends, c.ends) << c.pattern << " in " << c.stream;
  }
}

// The line a front end that reads lrzsz's progress reads: bytes of the
// total after "Bytes Sent:", the rate after "BPS:".
TEST(TextPacerTest, TheProgressLineHasTheSendersFormat) {
  EXPECT_EQ(ProgressLine(120, 2000, 40, 3, 40),
            "Bytes Sent:    120/   2000   BPS:40       ETA 00:47  Line 3/40");
  EXPECT_EQ(ProgressLine(0, 0, 0, 0, 0),
            "Bytes Sent:      0/      0   BPS:0        ETA 00:00  Line 0/0");
}

// The progress covers the far end's row; before more of the far end's
// output, and before a line of our own, the row is put back as it was.
TEST(TextDisplayTest, TheProgressNeverHidesWhatTheFarEndSent) {
  TextDisplay d;
  EXPECT_EQ(d.Board("ok\r\n> "), "ok\r\n> ");
  EXPECT_EQ(d.Progress("P1"), "\rP1\r");
  EXPECT_EQ(d.Progress("P"), "\rP \r");  // nothing of the longer one stays
  EXPECT_EQ(d.Board("10 PRINT"), "\r  \r> 10 PRINT");
  EXPECT_EQ(d.Progress("Progress"), "\rProgress  \r");  // covers all of "> 10 PRINT"
  EXPECT_EQ(d.Own("Sending: b.txt"), "\r          \r> 10 PRINT\r\nSending: b.txt\n");
  EXPECT_EQ(d.Own("at a row's start"), "at a row's start\n");
  EXPECT_EQ(d.Board("x\ny"), "x\ny");
  EXPECT_EQ(d.Progress("P"), "\rP\r");
  EXPECT_EQ(d.Board(std::string(300, 'z')), "\r \ry" + std::string(300, 'z'));
  // A row too long to keep is not put back (its start is gone from view).
  EXPECT_EQ(d.Progress("P"), "\rP\r");
  EXPECT_EQ(d.Board("!"), "\r \r!");
}

}  // namespace
}  // namespace tarvport
