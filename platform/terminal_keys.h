// Keys from a terminal or console. A key that arrives there as an escape sequence (a cursor or
// function key, the keypad in application mode, a mouse report, Alt with a key) is one key, and
// none of its bytes is ever taken on its own: keypad 9 in application mode sends ESC O y, and
// its y is no answer. The same holds for a sequence opened by an 8-bit C1 control (CSI as 9Bh,
// or in UTF-8 as C2h 9Bh), for a string the terminal sends in reply to a query (DCS, OSC, SOS,
// PM, APC, to its terminator), and for a bracketed paste, which no key was pressed for.
// Freestanding, so that every layer with such a terminal shares it.
#pragma once

namespace platform {

// What a reader hands over when asked for a byte only soon and none came within the short
// wait that separates a lone Esc key from the start of a sequence.
const int kNothingSoon = -2;
// How long the rest of an escape sequence may take to follow its ESC; a terminal sends the
// bytes of one key together, so an ESC alone this long is the Esc key.
const int kSequenceMilliseconds = 80;

// The next byte of input (0..255), or -1 at its end. With soon set, the reader waits only as
// long as the bytes of one sequence take to arrive together (tens of milliseconds), and hands
// over kNothingSoon when nothing came.
using ByteReader = int (*)(bool soon);

// The next key that is no part of an escape sequence (0..255), or -1 at the end of input. The
// bytes of every sequence and paste in between, a lone Esc, and each character of several
// UTF-8 bytes (never Y or N) are read and dropped. Every wait inside a sequence or a paste is
// one of the reader's short ones, so none outlasts a silence of the terminal.
int terminal_key(ByteReader next);

} // namespace platform
