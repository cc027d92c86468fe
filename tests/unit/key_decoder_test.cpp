/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the key codes that come out with the ones
 * expected. Time is simulated: Feed hands over bytes, TimePassed moves the clock on, and Drain
 * then empties the queue of decoded keys. The recorded and the unknown sequences run both as one
 * block and byte by byte, so a result may not depend on how reads split a sequence. The other
 * tests take on torn sequences, the wait that tells the Esc key from the start of a sequence, and
 * the pairing of CR with LF.
 */
#include "model/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace tarv {
namespace {

// Takes the keys out in the order they were decoded. HasKey has to be asked first: NextKey answers
// -1 on an empty queue, and that would end up in the list as if it were a key.
std::vector<int> Drain(KeyDecoder& d) {
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.NextKey());
  return keys;
}

// Uses a fresh decoder, so nothing pending carries over between cases. The full wait at the end
// settles what is still open: a final lone Esc becomes a key, and an unfinished sequence is
// dropped.
std::vector<int> Decode(const std::string& bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  return Drain(d);
}

// The same bytes arriving one at a time, each just before the Esc wait ends.
std::vector<int> DecodeSlowly(const std::string& bytes) {
  KeyDecoder d;
  for (char c : bytes) {
    // The cast keeps a byte such as 0xC3 at 195; where plain char is signed it would be -61.
    d.Feed(static_cast<uint8_t>(c));
    // Each gap stays one short of the limit, though the gaps together go far past it. A decoder
    // that measured from the first byte, not the latest, would break up a sequence as long as
    // "\x1b[15~" here.
    d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  }
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  return Drain(d);
}

// Spells out ESC, control bytes and bytes from 127 up, so that a failure message shows them and
// does not send live escape sequences to the terminal that runs the tests.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == 27)
      out += "ESC ";
    else if (b < 32 || b >= 127)
      out += "\\x" + std::to_string(b) + " ";
    else
      out.push_back(c);
  }
  return out;
}

// One input and every key code it must give, in order. The first two fields go only into failure
// messages. The bytes are a std::string because input may hold a NUL: Ctrl+@ is built by length,
// as a literal "\0" would convert to an empty string.
struct Recorded {
  const char* terminal;
  const char* what;
  std::string bytes;
  std::vector<int> keys;
};

// Recorded from the terminals themselves (TERM as each sets it).
const std::vector<Recorded>& RecordedKeys() {
  // Several spellings lead to one key: Home arrives as "\x1b[H", "\x1bOH", "\x1b[1~" or "\x1b[7~".
  // Modifiers on cursor and function keys are dropped, so Ctrl+Up "\x1b[1;5A" is plain Up, while
  // Shift+Tab has a code of its own. UTF-8 letters become code page 437 codes: C3 A9 gives 130. In
  // "\r\r\n\n" the second CR takes the first LF, which makes three Enters, not four.
  static const std::vector<Recorded> table = {
      {"xterm", "Up", "\x1b[A", {Key::Up.code()}},
      {"xterm", "Down", "\x1b[B", {Key::Down.code()}},
      {"xterm", "Right", "\x1b[C", {Key::Right.code()}},
      {"xterm", "Left", "\x1b[D", {Key::Left.code()}},
      {"xterm", "Home", "\x1b[H", {Key::Home.code()}},
      {"xterm", "End", "\x1b[F", {Key::End.code()}},
      {"xterm", "Ins", "\x1b[2~", {Key::Ins.code()}},
      {"xterm", "Del", "\x1b[3~", {Key::Del.code()}},
      {"xterm", "PgUp", "\x1b[5~", {Key::PgUp.code()}},
      {"xterm", "PgDn", "\x1b[6~", {Key::PgDn.code()}},
      {"xterm", "Shift+Tab", "\x1b[Z", {Key::ShiftTab.code()}},
      {"xterm", "F1", "\x1bOP", {Key::F(1).code()}},
      {"xterm", "F2", "\x1bOQ", {Key::F(2).code()}},
      {"xterm", "F3", "\x1bOR", {Key::F(3).code()}},
      {"xterm", "F4", "\x1bOS", {Key::F(4).code()}},
      {"xterm", "F5", "\x1b[15~", {Key::F(5).code()}},
      {"xterm", "F6", "\x1b[17~", {Key::F(6).code()}},
      {"xterm", "F7", "\x1b[18~", {Key::F(7).code()}},
      {"xterm", "F8", "\x1b[19~", {Key::F(8).code()}},
      {"xterm", "F9", "\x1b[20~", {Key::F(9).code()}},
      {"xterm", "F10", "\x1b[21~", {Key::F(10).code()}},
      {"xterm", "Ctrl+Up", "\x1b[1;5A", {Key::Up.code()}},
      {"xterm", "Shift+End", "\x1b[1;2F", {Key::End.code()}},
      {"xterm", "Ctrl+Del", "\x1b[3;5~", {Key::Del.code()}},
      {"xterm", "Shift+F1", "\x1b[1;2P", {Key::F(1).code()}},
      {"xterm", "Ctrl+F9", "\x1b[20;5~", {Key::F(9).code()}},
      {"xterm", "Up, application cursor keys", "\x1bOA", {Key::Up.code()}},
      {"xterm", "Home, application cursor keys", "\x1bOH", {Key::Home.code()}},
      {"xterm", "End, application cursor keys", "\x1bOF", {Key::End.code()}},
      {"xterm", "Backspace", "\x7f", {Key::Backspace.code()}},
      {"xterm", "Enter", "\r", {Key::Enter.code()}},
      {"xterm", "Tab", "\t", {Key::Tab.code()}},
      {"xterm", "Ctrl+C", "\x03", {3}},
      {"xterm", "Ctrl+S Ctrl+Q", "\x13\x11", {19, 17}},
      {"xterm", "Ctrl+@", std::string(1, '\0'), {kExtendedKey + 3}},
      {"VTE", "Home", "\x1b[H", {Key::Home.code()}},
      {"VTE", "End, application cursor keys", "\x1bOF", {Key::End.code()}},
      {"VTE", "Alt+Down", "\x1b[1;3B", {Key::Down.code()}},
      {"VTE", "Ctrl+PgDn", "\x1b[6;5~", {Key::PgDn.code()}},
      {"VTE", "F1", "\x1bOP", {Key::F(1).code()}},
      {"VTE", "e acute", "\xc3\xa9", {130}},
      {"VTE", "u umlaut, pound", "\xc3\xbc\xc2\xa3", {129, 156}},
      {"VTE", "black square", "\xe2\x96\xa0", {254}},
      {"tmux", "Home", "\x1b[1~", {Key::Home.code()}},
      {"tmux", "End", "\x1b[4~", {Key::End.code()}},
      {"tmux", "F1", "\x1bOP", {Key::F(1).code()}},
      {"tmux", "F10", "\x1b[21~", {Key::F(10).code()}},
      {"tmux", "Shift+Tab", "\x1b[Z", {Key::ShiftTab.code()}},
      {"tmux", "Up", "\x1bOA", {Key::Up.code()}},
      {"screen", "Home", "\x1b[1~", {Key::Home.code()}},
      {"screen", "End", "\x1b[4~", {Key::End.code()}},
      {"screen", "PgDn", "\x1b[6~", {Key::PgDn.code()}},
      {"rxvt", "Home", "\x1b[7~", {Key::Home.code()}},
      {"rxvt", "End", "\x1b[8~", {Key::End.code()}},
      {"rxvt", "F1", "\x1b[11~", {Key::F(1).code()}},
      {"rxvt", "F4", "\x1b[14~", {Key::F(4).code()}},
      {"rxvt", "Shift+Up", "\x1b[a", {Key::Up.code()}},
      {"rxvt", "Ctrl+Left", "\x1bOd", {Key::Left.code()}},
      {"rxvt", "Ctrl+PgUp", "\x1b[5^", {Key::PgUp.code()}},
      {"rxvt", "Shift+Home", "\x1b[7$", {Key::Home.code()}},
      {"rxvt", "Ctrl+Shift+Del", "\x1b[3@", {Key::Del.code()}},
      {"rxvt", "Alt+Up", "\x1b\x1b[A", {Key::Esc.code(), Key::Up.code()}},
      {"linux", "F1", "\x1b[[A", {Key::F(1).code()}},
      {"linux", "F5", "\x1b[[E", {Key::F(5).code()}},
      {"linux", "F6", "\x1b[17~", {Key::F(6).code()}},
      {"linux", "Home", "\x1b[1~", {Key::Home.code()}},
      {"linux", "End", "\x1b[4~", {Key::End.code()}},
      {"linux", "Ins", "\x1b[2~", {Key::Ins.code()}},
      {"linux", "Backspace", "\x7f", {Key::Backspace.code()}},
      {"serial terminal", "Backspace", "\x08", {Key::Backspace.code()}},
      {"serial terminal", "Enter as CR LF", "\r\n", {Key::Enter.code()}},
      {"serial terminal", "Enter as LF", "\n", {Key::Enter.code()}},
      {"paste", "two CR LF lines", "a\r\n\r\nb", {'a', Key::Enter.code(), Key::Enter.code(), 'b'}},
      {"paste",
       "CR CR and LF LF",
       "\r\r\n\n",
       {Key::Enter.code(), Key::Enter.code(), Key::Enter.code()}},
      {"xterm",
       "keys in one read",
       "\x1b[A\x1b[6~x\x1bOP",
       {Key::Up.code(), Key::PgDn.code(), 'x', Key::F(1).code()}},
  };
  return table;
}

TEST(KeyDecoder, RecordedTerminalSequences) {
  for (const Recorded& r : RecordedKeys()) {
    EXPECT_EQ(Decode(r.bytes), r.keys) << r.terminal << " " << r.what << ": " << Printable(r.bytes);
    // Here the leading Esc of "\x1b[A" sits alone for almost the whole wait and still must not
    // come out as an Esc key.
    EXPECT_EQ(DecodeSlowly(r.bytes), r.keys)
        << r.terminal << " " << r.what << " byte by byte: " << Printable(r.bytes);
  }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  // Each entry must be swallowed up to its last byte; giving up early on "\x1b[23~" would type its
  // tail as text. The over-long entries check that length alone does not end the skipping. Alt+a
  // is written in octal because "\x1ba" would be read as one hex escape, the a being a hex digit.
  const std::vector<std::pair<const char*, std::string>> unknown = {
      {"keypad 5", "\x1b[E"},
      {"F11", "\x1b[23~"},
      {"a count on a cursor key", "\x1b[2A"},
      {"a device attributes reply", "\x1b[?1;2c"},
      {"an SGR mouse report", "\x1b[<0;10;5M"},
      {"bracketed paste start", "\x1b[200~"},
      {"focus in", "\x1b[I"},
      {"modifyOtherKeys", "\x1b[27;5;9~"},
      {"an SS3 key not known", "\x1bOx"},
      {"Linux console, not a function key", "\x1b[[Z"},
      {"Alt+a", "\033a"},
      {"over-long parameters", "\x1b[" + std::string(200, '1') + "~"},
      {"over-long parameter list", "\x1b[" + std::string(100, ';') + "A"},
      {"over-long SS3", "\x1bO" + std::string(100, '5') + "A"},
      {"malformed UTF-8: stray continuation", "\xa9"},
      {"malformed UTF-8: over-long form", "\xc0\x80\xe0\x80\x80"},
      {"malformed UTF-8: surrogate", "\xed\xa0\x80"},
      {"UTF-8 that code page 437 lacks: euro, emoji", "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"8-bit bytes", "\xff\xfe\x9b"},
  };
  for (const auto& [what, bytes] : unknown) {
    // The key after it shows that decoding goes on, and nothing leaked out.
    EXPECT_EQ(Decode(bytes + "x"), std::vector<int>{'x'}) << what << ": " << Printable(bytes);
    EXPECT_EQ(DecodeSlowly(bytes + "x"), std::vector<int>{'x'}) << what << " byte by byte";
  }
}

TEST(KeyDecoder, CutOffSequencesAreDropped) {
  // A sequence cut short by a new one, or by a control key: the torn part
  // is dropped, what follows is read as usual.
  EXPECT_EQ(Decode("\x1b[1\x1b[B"), std::vector<int>{Key::Down.code()});
  // The control key ends the sequence and still counts as a key itself.
  EXPECT_EQ(Decode("\x1b[1\r"), std::vector<int>{Key::Enter.code()});
  // The second Esc starts a new sequence, and the torn "\x1bO" gives no Esc key of its own.
  EXPECT_EQ(Decode("\x1bO\x1bOP"), std::vector<int>{Key::F(1).code()});
  // 0xC3 opens a two-byte UTF-8 character, but 'a' cannot continue one, so the lead byte is
  // dropped and the letter kept. Octal again, since "\xc3a" would be a single hex escape.
  EXPECT_EQ(Decode("\303a"), std::vector<int>{'a'});
  // Cut short by silence.
  KeyDecoder d;
  // Once the wait is over the parameters are forgotten, so the A that follows is a letter and not
  // the end of a cursor key sequence.
  d.Feed("\x1b[1;");
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_FALSE(d.Pending());
  d.Feed("A");
  EXPECT_EQ(Drain(d), std::vector<int>{'A'});
  // Two of the three bytes of the black square E2 96 A0: an unfinished character waits under the
  // same limit as an escape sequence, then vanishes without a key.
  d.Feed("\xe2\x96");
  EXPECT_TRUE(d.Pending());
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_FALSE(d.Pending());
  EXPECT_FALSE(d.HasKey());
}

// A lone 27 may be the Esc key or the first byte of a sequence, and only silence can tell. Pending
// reports that open state, while HasKey stays false until the wait is over.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.Feed(27);
  EXPECT_TRUE(d.Pending());
  d.TimePassed(10);
  // Partial waits add up: 10 and the limit less 11 make one short of the limit, so the next single
  // step must reach it exactly and release the key.
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 11);
  EXPECT_FALSE(d.HasKey()) << "Esc delivered before the wait ended";
  d.TimePassed(1);
  EXPECT_EQ(Drain(d), std::vector<int>{Key::Esc.code()});
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.NextKey(), -1);

  // A byte resets the wait: a slow sequence still decodes.
  d.Feed(27);
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  d.Feed('[');
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  d.Feed('A');
  // No wait is needed before draining: the final byte completes the sequence and the key is ready
  // at once.
  EXPECT_EQ(Drain(d), std::vector<int>{Key::Up.code()});

  // Esc, a pause, then a letter: two keys.
  d.Feed(27);
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  d.Feed('a');
  EXPECT_EQ(Drain(d), (std::vector<int>{Key::Esc.code(), 'a'}));
}

// A second Esc shows that the first was a key, so the first is delivered without waiting. The
// second stays pending because it may open a sequence, which is how Alt+Up, "\x1b\x1b[A", becomes
// Esc and then Up.
TEST(KeyDecoder, EscEscGivesEscAndStartsAgain) {
  KeyDecoder d;
  d.Feed("\x1b\x1b");
  EXPECT_EQ(Drain(d), std::vector<int>{Key::Esc.code()});
  EXPECT_TRUE(d.Pending());
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Drain(d), std::vector<int>{Key::Esc.code()});

  // The first two are released by the Esc after them, the third by the timeout.
  d.Feed("\x1b\x1b\x1b");
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Drain(d), (std::vector<int>{Key::Esc.code(), Key::Esc.code(), Key::Esc.code()}));
}

TEST(KeyDecoder, CrLfPairOnlyWhenAdjacent) {
  // The LF pairs with the CR right before it only.
  EXPECT_EQ(Decode("\rx\n"), (std::vector<int>{Key::Enter.code(), 'x', Key::Enter.code()}));
  // A whole escape sequence between CR and LF parts them just as a letter does, so the LF is an
  // Enter of its own.
  EXPECT_EQ(Decode("\r\x1b[A\n"),
            (std::vector<int>{Key::Enter.code(), Key::Up.code(), Key::Enter.code()}));
}

}  // namespace
}  // namespace tarv
