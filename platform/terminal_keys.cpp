#include "platform/terminal_keys.h"

namespace platform {
namespace {

const int kEscape = 0x1b;
const int kBell = 0x07;
// The C1 controls that open a sequence, as one byte or in UTF-8 (C2 80..9F).
const int kDcs = 0x90;
const int kSos = 0x98;
const int kCsi = 0x9b;
const int kSt = 0x9c;
const int kOsc = 0x9d;
const int kPm = 0x9e;
const int kApc = 0x9f;
const int kSs3 = 0x8f;
// A character of more than one UTF-8 byte, which stands for no key that answers.
const int kWideCharacter = 0x100;
// No byte held back.
const int kNone = -3;

// A bracketed paste starts with CSI 200 ~ and ends with CSI 201 ~.
const int kPasteStart = 200;
const int kPasteEnd = 201;

// The input with one byte of look-ahead: a byte that turned out to follow what was being read
// (a sequence cut short, a UTF-8 lead byte without its continuation) is read again.
struct Input {
    ByteReader next;
    int held;

    int byte(bool soon) {
        if (held == kNone) {
            return next(soon);
        }
        int byte = held;
        held = kNone;
        return byte;
    }
    // Only a byte that was read may be held back, never the silence of kNothingSoon.
    void hold(int byte) {
        if (byte != kNothingSoon) {
            held = byte;
        }
    }
};

int continuations(int lead) {
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 1;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 2;
    }
    return lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
}

// The next character: a byte, a C1 control sent in UTF-8 as that control's byte, or
// kWideCharacter for any other character of several UTF-8 bytes, and for a lead byte that the
// rest of its character does not follow (the byte after it is then read again).
int character(Input& in, bool soon) {
    int lead = in.byte(soon);
    int more = continuations(lead);
    int code = kWideCharacter;
    for (int i = 0; i < more; ++i) {
        int byte = in.byte(true);
        if (byte < 0x80 || byte > 0xbf) {
            in.hold(byte);
            return kWideCharacter;
        }
        if (lead == 0xc2 && byte <= 0x9f) {
            code = byte;
        }
    }
    return more == 0 ? lead : code;
}

bool opens_string(int code) {
    return code == kDcs || code == kSos || code == kOsc || code == kPm || code == kApc;
}

bool opens_sequence(int code) {
    return code == kEscape || code == kCsi || code == kSs3 || opens_string(code);
}

// The parameter and intermediate bytes of a CSI or SS3 sequence; any other byte is its last.
bool within_sequence(int byte) {
    return byte >= 0x20 && byte <= 0x3f;
}

// The end of what was being read: input that ended, or the start of a new sequence, is read
// again by whoever reads next.
bool ends_here(Input& in, int code) {
    if (code == -1 || opens_sequence(code)) {
        in.hold(code);
        return true;
    }
    return code == kNothingSoon;
}

// A string sent by the terminal (a reply to a DCS query, an OSC colour or title, SOS, PM,
// APC): it runs to the string terminator, ST, or to BEL, which some terminals end any string
// with. An ESC ends the string; ESC \ is then a sequence of its own, which is dropped as any
// other.
void skip_string(Input& in) {
    for (;;) {
        int code = character(in, true);
        if (code == kSt || code == kBell || ends_here(in, code)) {
            return;
        }
    }
}

// The three values of an X10 mouse report: button, column and row, each a byte of any value
// or, in the terminal's UTF-8 mouse mode, one character.
void skip_mouse_report(Input& in) {
    for (int i = 0; i < 3; ++i) {
        int code = character(in, true);
        if (code < 0) {
            in.hold(code);
            return;
        }
    }
}

// Reads a CSI or SS3 sequence to its last byte. Returns the parameter of a CSI sequence that
// has one number and ends in ~, as the start and the end of a paste do, else -1.
int skip_parameters(Input& in, bool csi) {
    int code = character(in, true);
    if (csi && code == 'M') {
        skip_mouse_report(in);
        return -1;
    }
    int number = 0;
    bool plain = csi;
    for (; within_sequence(code); code = character(in, true)) {
        plain = plain && code >= '0' && code <= '9' && number < 1000;
        if (plain) {
            number = number * 10 + (code - '0');
        }
    }
    bool tilde = !ends_here(in, code) && code == '~';
    return plain && tilde ? number : -1;
}

// Reads the rest of a sequence whose opener (ESC or a C1 control) has been read. Returns what
// skip_parameters does for a CSI sequence, else -1.
int skip_sequence(Input& in, int opener) {
    if (opener == kEscape) {
        int code = character(in, true);
        if (ends_here(in, code)) {
            return -1; // the Esc key on its own
        }
        // ESC and a character from the ASCII range 40h..5Fh is the 7-bit form of a C1 control.
        bool seven = code >= 0x40 && code <= 0x5f;
        if (!seven || !opens_sequence(code + 0x40)) {
            return -1; // Alt with a key
        }
        opener = code + 0x40;
    }
    if (opens_string(opener)) {
        skip_string(in);
        return -1;
    }
    return skip_parameters(in, opener == kCsi);
}

// Pasted text: none of it is a key that was pressed. It ends with its closing sequence, at the
// end of input, or when the terminal falls silent.
void skip_paste(Input& in) {
    for (;;) {
        int code = character(in, true);
        if (code == -1 || code == kNothingSoon) {
            in.hold(code);
            return;
        }
        if (opens_sequence(code) && skip_sequence(in, code) == kPasteEnd) {
            return;
        }
    }
}

} // namespace

int terminal_key(ByteReader next) {
    Input in = {next, kNone};
    for (;;) {
        int code = character(in, false);
        if (opens_sequence(code)) {
            // A paste is not nested: its text is read here, never as the start of another.
            if (skip_sequence(in, code) == kPasteStart) {
                skip_paste(in);
            }
        } else if (code != kWideCharacter) {
            return code;
        }
    }
}

} // namespace platform
