#include "model/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace tarv {
namespace {

std::vector<int> Drain(KeyDecoder& d) {
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.NextKey());
  return keys;
}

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
    d.Feed(static_cast<uint8_t>(c));
    d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  }
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  return Drain(d);
}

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

struct Recorded {
  const char* terminal;
  const char* what;
  std::string bytes;
  std::vector<int> keys;
};

// Recorded from the terminals themselves (TERM as each sets it).
const std::vector<Recorded>& RecordedKeys() {
  static const std::vector<Recorded> table = {
      {"xterm", "Up", "\x1b[A", {key::Up}},
      {"xterm", "Down", "\x1b[B", {key::Down}},
      {"xterm", "Right", "\x1b[C", {key::Right}},
      {"xterm", "Left", "\x1b[D", {key::Left}},
      {"xterm", "Home", "\x1b[H", {key::Home}},
      {"xterm", "End", "\x1b[F", {key::End}},
      {"xterm", "Ins", "\x1b[2~", {key::Ins}},
      {"xterm", "Del", "\x1b[3~", {key::Del}},
      {"xterm", "PgUp", "\x1b[5~", {key::PgUp}},
      {"xterm", "PgDn", "\x1b[6~", {key::PgDn}},
      {"xterm", "Shift+Tab", "\x1b[Z", {key::ShiftTab}},
      {"xterm", "F1", "\x1bOP", {key::F(1)}},
      {"xterm", "F2", "\x1bOQ", {key::F(2)}},
      {"xterm", "F3", "\x1bOR", {key::F(3)}},
      {"xterm", "F4", "\x1bOS", {key::F(4)}},
      {"xterm", "F5", "\x1b[15~", {key::F(5)}},
      {"xterm", "F6", "\x1b[17~", {key::F(6)}},
      {"xterm", "F7", "\x1b[18~", {key::F(7)}},
      {"xterm", "F8", "\x1b[19~", {key::F(8)}},
      {"xterm", "F9", "\x1b[20~", {key::F(9)}},
      {"xterm", "F10", "\x1b[21~", {key::F(10)}},
      {"xterm", "Ctrl+Up", "\x1b[1;5A", {key::Up}},
      {"xterm", "Shift+End", "\x1b[1;2F", {key::End}},
      {"xterm", "Ctrl+Del", "\x1b[3;5~", {key::Del}},
      {"xterm", "Shift+F1", "\x1b[1;2P", {key::F(1)}},
      {"xterm", "Ctrl+F9", "\x1b[20;5~", {key::F(9)}},
      {"xterm", "Up, application cursor keys", "\x1bOA", {key::Up}},
      {"xterm", "Home, application cursor keys", "\x1bOH", {key::Home}},
      {"xterm", "End, application cursor keys", "\x1bOF", {key::End}},
      {"xterm", "Backspace", "\x7f", {key::Backspace}},
      {"xterm", "Enter", "\r", {key::Enter}},
      {"xterm", "Tab", "\t", {key::Tab}},
      {"xterm", "Ctrl+C", "\x03", {3}},
      {"xterm", "Ctrl+S Ctrl+Q", "\x13\x11", {19, 17}},
      {"xterm", "Ctrl+@", std::string(1, '\0'), {kExtendedKey + 3}},
      {"VTE", "Home", "\x1b[H", {key::Home}},
      {"VTE", "End, application cursor keys", "\x1bOF", {key::End}},
      {"VTE", "Alt+Down", "\x1b[1;3B", {key::Down}},
      {"VTE", "Ctrl+PgDn", "\x1b[6;5~", {key::PgDn}},
      {"VTE", "F1", "\x1bOP", {key::F(1)}},
      {"VTE", "e acute", "\xc3\xa9", {130}},
      {"VTE", "u umlaut, pound", "\xc3\xbc\xc2\xa3", {129, 156}},
      {"VTE", "black square", "\xe2\x96\xa0", {254}},
      {"tmux", "Home", "\x1b[1~", {key::Home}},
      {"tmux", "End", "\x1b[4~", {key::End}},
      {"tmux", "F1", "\x1bOP", {key::F(1)}},
      {"tmux", "F10", "\x1b[21~", {key::F(10)}},
      {"tmux", "Shift+Tab", "\x1b[Z", {key::ShiftTab}},
      {"tmux", "Up", "\x1bOA", {key::Up}},
      {"screen", "Home", "\x1b[1~", {key::Home}},
      {"screen", "End", "\x1b[4~", {key::End}},
      {"screen", "PgDn", "\x1b[6~", {key::PgDn}},
      {"rxvt", "Home", "\x1b[7~", {key::Home}},
      {"rxvt", "End", "\x1b[8~", {key::End}},
      {"rxvt", "F1", "\x1b[11~", {key::F(1)}},
      {"rxvt", "F4", "\x1b[14~", {key::F(4)}},
      {"rxvt", "Shift+Up", "\x1b[a", {key::Up}},
      {"rxvt", "Ctrl+Left", "\x1bOd", {key::Left}},
      {"rxvt", "Ctrl+PgUp", "\x1b[5^", {key::PgUp}},
      {"rxvt", "Shift+Home", "\x1b[7$", {key::Home}},
      {"rxvt", "Ctrl+Shift+Del", "\x1b[3@", {key::Del}},
      {"rxvt", "Alt+Up", "\x1b\x1b[A", {key::Esc, key::Up}},
      {"linux", "F1", "\x1b[[A", {key::F(1)}},
      {"linux", "F5", "\x1b[[E", {key::F(5)}},
      {"linux", "F6", "\x1b[17~", {key::F(6)}},
      {"linux", "Home", "\x1b[1~", {key::Home}},
      {"linux", "End", "\x1b[4~", {key::End}},
      {"linux", "Ins", "\x1b[2~", {key::Ins}},
      {"linux", "Backspace", "\x7f", {key::Backspace}},
      {"serial terminal", "Backspace", "\x08", {key::Backspace}},
      {"serial terminal", "Enter as CR LF", "\r\n", {key::Enter}},
      {"serial terminal", "Enter as LF", "\n", {key::Enter}},
      {"paste", "two CR LF lines", "a\r\n\r\nb", {'a', key::Enter, key::Enter, 'b'}},
      {"paste", "CR CR and LF LF", "\r\r\n\n", {key::Enter, key::Enter, key::Enter}},
      {"xterm", "keys in one read", "\x1b[A\x1b[6~x\x1bOP", {key::Up, key::PgDn, 'x', key::F(1)}},
  };
  return table;
}

TEST(KeyDecoder, RecordedTerminalSequences) {
  for (const Recorded& r : RecordedKeys()) {
    EXPECT_EQ(Decode(r.bytes), r.keys) << r.terminal << " " << r.what << ": " << Printable(r.bytes);
    EXPECT_EQ(DecodeSlowly(r.bytes), r.keys)
        << r.terminal << " " << r.what << " byte by byte: " << Printable(r.bytes);
  }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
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
  EXPECT_EQ(Decode("\x1b[1\x1b[B"), std::vector<int>{key::Down});
  EXPECT_EQ(Decode("\x1b[1\r"), std::vector<int>{key::Enter});
  EXPECT_EQ(Decode("\x1bO\x1bOP"), std::vector<int>{key::F(1)});
  EXPECT_EQ(Decode("\303a"), std::vector<int>{'a'});
  // Cut short by silence.
  KeyDecoder d;
  d.Feed("\x1b[1;");
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_FALSE(d.Pending());
  d.Feed("A");
  EXPECT_EQ(Drain(d), std::vector<int>{'A'});
  d.Feed("\xe2\x96");
  EXPECT_TRUE(d.Pending());
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_FALSE(d.Pending());
  EXPECT_FALSE(d.HasKey());
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.Feed(27);
  EXPECT_TRUE(d.Pending());
  d.TimePassed(10);
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 11);
  EXPECT_FALSE(d.HasKey()) << "Esc delivered before the wait ended";
  d.TimePassed(1);
  EXPECT_EQ(Drain(d), std::vector<int>{key::Esc});
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.NextKey(), -1);

  // A byte resets the wait: a slow sequence still decodes.
  d.Feed(27);
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  d.Feed('[');
  d.TimePassed(KeyDecoder::kEscTimeoutMs - 1);
  d.Feed('A');
  EXPECT_EQ(Drain(d), std::vector<int>{key::Up});

  // Esc, a pause, then a letter: two keys.
  d.Feed(27);
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  d.Feed('a');
  EXPECT_EQ(Drain(d), (std::vector<int>{key::Esc, 'a'}));
}

TEST(KeyDecoder, EscEscGivesEscAndStartsAgain) {
  KeyDecoder d;
  d.Feed("\x1b\x1b");
  EXPECT_EQ(Drain(d), std::vector<int>{key::Esc});
  EXPECT_TRUE(d.Pending());
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Drain(d), std::vector<int>{key::Esc});

  d.Feed("\x1b\x1b\x1b");
  d.TimePassed(KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Drain(d), (std::vector<int>{key::Esc, key::Esc, key::Esc}));
}

TEST(KeyDecoder, CrLfPairOnlyWhenAdjacent) {
  // The LF pairs with the CR right before it only.
  EXPECT_EQ(Decode("\rx\n"), (std::vector<int>{key::Enter, 'x', key::Enter}));
  EXPECT_EQ(Decode("\r\x1b[A\n"), (std::vector<int>{key::Enter, key::Up, key::Enter}));
}

}  // namespace
}  // namespace tarv
