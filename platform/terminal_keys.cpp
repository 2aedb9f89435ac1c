#include "platform/terminal_keys.h"

namespace platform {
namespace {

const int kEscape = 0x1b;

// The parameter and intermediate bytes of a CSI or SS3 sequence; any other byte is its last.
bool within_sequence(int byte) {
    return byte >= 0x20 && byte <= 0x3f;
}

// Reads the rest of a sequence whose ESC has been read. Returns the byte that follows it: the
// last one it read when that cannot belong to it (an end of input, a new ESC), else the next.
int skip_sequence(ByteReader next) {
    int byte = next(true);
    if (byte == '[' || byte == 'O') {
        bool csi = byte == '[';
        byte = next(true);
        if (csi && byte == 'M') {
            // An X10 mouse report: button, column and row follow as three bytes of any value.
            for (int i = 0; i < 3 && byte >= 0; ++i) {
                byte = next(true);
            }
        } else {
            while (within_sequence(byte)) {
                byte = next(true);
            }
        }
    }
    // byte is now the sequence's last byte, or Alt's key, or nothing came.
    if (byte == -1 || byte == kEscape) {
        return byte;
    }
    return next(false);
}

} // namespace

int terminal_key(ByteReader next) {
    int byte = next(false);
    while (byte == kEscape) {
        byte = skip_sequence(next);
    }
    return byte;
}

} // namespace platform
