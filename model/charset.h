// The character sets a terminal may use besides UTF-8, as small tables: the
// presenter sends each glyph in the terminal's own set and the key decoder
// reads typed bytes in it. Free of I/O; no locale is loaded for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

enum class Charset {
  kUtf8,
  kAscii,   // "C", "POSIX", ANSI_X3.4-1968 and every set not known here
  kLatin1,  // ISO-8859-1
  kLatin9,  // ISO-8859-15: Latin-1 with the euro sign and seven letters
  kCp437,   // the PC's own set (IBM437)
};

// The set a locale's character-set name ("UTF-8", "ISO-8859-15",
// "iso88591", "CP437", ...) stands for; case, "-" and "_" do not count, and
// a name that holds "UTF-8" anywhere is UTF-8.
Charset CharsetNamed(std::string_view name);
// Latin-1, Latin-9 and CP437: a byte a character, with letters above 127.
bool IsSingleByteSet(Charset set);

// The byte that stands for `cp` in `set`, or -1 when the set lacks it.
// Below 128 every set is ASCII. Not for kUtf8.
int CharsetByte(Charset set, char32_t cp);
// The character byte `b` stands for in `set`, or 0 for a byte that stands
// for none (the controls 128-159 of the ISO sets, any byte above 127 in
// ASCII). Not for kUtf8.
char32_t CharsetChar(Charset set, uint8_t b);

// A host text (a file or directory name) in CP437 for the cell model:
// decoded as UTF-8 when it reads as UTF-8, else in `set` when that is a
// single-byte set (the names made on a Latin-1 system are Latin-1); "?" for
// what CP437 lacks.
std::string HostToCp437(std::string_view text, Charset set);

}  // namespace tarv
