// A screen's keys as data: which keys act, what each does, and the name the
// help box shows for it. A screen finds the action of a key in its table
// and acts on that, and F1 shows the same table, so the help cannot say
// anything the screen does not do.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/key.h"

namespace tarv {

// How an entry recognises a key.
class KeyMatch {
 public:
  // That key and no other.
  static constexpr KeyMatch Exact(Key key) { return {Kind::kExact, key.code(), key.code(), false}; }
  // A character in first..last; `any_case` reads a..z as A..Z first.
  static constexpr KeyMatch Chars(int first, int last, bool any_case = false) {
    return {Kind::kChars, first, last, any_case};
  }
  static constexpr KeyMatch Char(int ch, bool any_case = false) { return Chars(ch, ch, any_case); }
  // As Chars, and also an extended key whose second code is in the range:
  // the screens that read a key in two steps on the PC saw that code as a
  // character (F9, second code 67, acts as "C" where "C" does).
  static constexpr KeyMatch Codes(int first, int last, bool any_case = false) {
    return {Kind::kCodes, first, last, any_case};
  }
  static constexpr KeyMatch Code(int code, bool any_case = false) {
    return Codes(code, code, any_case);
  }
  // The character key `key` (Esc, Enter, Tab, ...) by its code, so that an
  // extended key whose second code is that character's acts as it too.
  static constexpr KeyMatch Code(Key key) { return Code(key.ch()); }

  constexpr bool Matches(Key key) const {
    int c = kind_ == Kind::kExact   ? key.code()
            : kind_ == Kind::kChars ? key.ch()
            : key.extended()        ? key.scan()
                                    : key.ch();
    if (any_case_ && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    return c >= first_ && c <= last_;
  }

 private:
  enum class Kind { kExact, kChars, kCodes };
  constexpr KeyMatch(Kind kind, int first, int last, bool any_case)
      : kind_(kind), first_(first), last_(last), any_case_(any_case) {}
  Kind kind_;
  int first_, last_;
  bool any_case_;
};

class KeyTable {
 public:
  struct Entry {
    template <typename Action>
    Entry(std::vector<KeyMatch> matches, std::string shown, std::string what, Action act)
        : keys(std::move(matches)),
          name(std::move(shown)),
          does(std::move(what)),
          action(static_cast<int>(act)) {}

    std::vector<KeyMatch> keys;
    std::string name;  // as the help box shows it: "Up/Down", "a-r", "Enter"
    std::string does;
    int action;  // the screen's own action enumerator
  };

  explicit KeyTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // The entry that takes `key`, or null for a key that does nothing here.
  // A key is taken by one entry at most (the screens' tests check it), so
  // the order of the entries is only the order they are shown in.
  const Entry* Find(Key key) const;
  template <typename Action>
  std::optional<Action> Find(Key key) const {
    const Entry* e = Find(key);
    if (!e) return std::nullopt;
    return static_cast<Action>(e->action);
  }

  const std::vector<Entry>& entries() const { return entries_; }
  // The name the help gives the entry of `action` (empty when none has it),
  // for a screen's own line of key hints.
  const std::string& NameOf(int action) const;
  template <typename Action>
  const std::string& NameOf(Action action) const {
    return NameOf(static_cast<int>(action));
  }
  // One line an entry: its name padded to the widest name, two blanks,
  // what it does.
  std::vector<std::string> HelpLines() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace tarv
