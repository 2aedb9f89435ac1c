#include "support/key_cases.h"

const std::vector<KeyCase> kKeyCases = {
    {"y", 'Y'},
    {"N", 'N'},
    {"\x1b", 0},           // Esc alone
    {"\x1bOy", 0},         // keypad 9 in application mode
    {"\x1bOn", 0},         // keypad . in application mode
    {"\x1bOyy", 'Y'},      // the same, then y
    {"\x1b[M Y!", 0},      // a mouse click, X10 report
    {"\x1b[MCy#", 0},      // a mouse motion, X10 report
    {"\x1b[M Y!n", 'N'},   // the same click, then n
    {"\x1b[M !y", 0},      // a click on the row whose byte is y
    {"\x1b[M !N", 0},      // and on the one whose byte is N
    {"\x1b[<0;89;25M", 0}, // a click, SGR report
    {"\x1b[<0;89;25m", 0}, // its release
    {"\x1by", 0},          // Alt+Y
    {"\x1bn", 0},          // Alt+N
    {"\x1b\x1by", 0},      // Esc, then Alt+Y
    {"\x1b[A", 0},         // cursor up
    {"\x1bOA", 0},         // cursor up in application mode
    {"\x1b[1;5A", 0},      // Ctrl+cursor up
    {"\x1b[Ay", 'Y'},      // cursor up, then y
    {"\x1bOP", 0},         // F1
    {"\x1bOM", 0},         // keypad Enter in application mode
    {"\x1bOMy", 'Y'},      // the same, then y
    {"\x1b[15~", 0},       // F5
    {"\x1b[15;2~", 0},     // Shift+F5
    {"\x1b[0n", 0},        // the terminal's status report
    {"\x1b[?1;2$y", 0},    // the terminal's report of a mode
    // 8-bit controls in UTF-8: C2 8F is SS3, C2 9B is CSI.
    {"\xc2\x8fy", 0},      // keypad 9
    {"\xc2\x9b?1;2$y", 0}, // the report of a mode
    {"\xc2\x9bHy", 'Y'},   // Home, then y
    // A click at column 100 in UTF-8 mouse mode: the column is C2 84.
    {"\x1b[M \xc2\x84Y", 0},
    {"\x1b[M \xc2\x84Yn", 'N'},
    // Strings the terminal sends in reply to a query, to their terminator.
    {"\x1bP>|kitty(0.26.5)\x1b\\", 0},           // DCS: kitty's version
    {"\x1bP>|kitty(0.26.5)\x1b\\n", 'N'},        // the same, then n
    {"\xc2\x90>|kitty(0.26.5)\xc2\x9c", 0},      // the same with 8-bit controls in UTF-8
    {"\x1b]lmy city\x1b\\", 0},                  // OSC: the window's title
    {"\x1b]lmy city\x07", 0},                    // the same, ended by BEL
    {"\xc2\x9dlmy city\xc2\x9c", 0},             // the same with 8-bit controls in UTF-8
    {"\x1b]lmy city\x07y", 'Y'},                 // the title ended by BEL, then y
    {"\xc2\x9dlmy city\xc2\x9cy", 'Y'},          // ended by an 8-bit ST, then y
    {"\x1bXyes\x1b\\", 0},                       // SOS
    {"\x1b^yes\x1b\\", 0},                       // PM
    {"\x1b_Gi=31;ENOENT:no such file\x1b\\", 0}, // APC: kitty's graphics reply
    {"\x1bP>|kitty(0.26.5)\x07y", 'Y'},          // DCS ended by BEL, then y
    {"\x1bP>|kitty(0.26.5)\xc2\x87y", 0},        // 87h in UTF-8 is no BEL: the string goes on
    {"\x1b[123456789012345~y", 'Y'},             // a number too long for any key, then y
    // UTF-8 characters, none of whose bytes is taken for a control or a letter.
    {"\xc3\x9by", 'Y'},     // Û (its 9Bh is no CSI), then y
    {"\xc3\xc3\x9by", 'Y'}, // a lead byte followed by a lead byte, then Û and y
    {"\xd9\x85", 0}, // the Arabic letter meem, whose bytes with the eighth bit cleared are Y ^E
};

// Cases that a terminal tells the program, but wine's console on it does not tell a Windows
// program: 8-bit controls as single bytes (no UTF-8, so wine drops them), and a paste, whose
// brackets wine drops and whose text it hands over as keys.
const std::vector<KeyCase> kTerminalOnlyKeyCases = {
    {"\x8fy", 0},                     // SS3: keypad 9
    {"\x9b?1;2$y", 0},                // CSI: the report of a mode
    {"\x90>|kitty(0.26.5)\x9c", 0},   // DCS to ST
    {"\x9dlmy city\x07", 0},          // OSC to BEL
    {"\x98yes\x9c", 0},               // SOS
    {"\x1b[M \xc5Y", 0},              // a click at column 165, X10 report without UTF-8
    {"\x1b[M \xc5Yn", 'N'},           // the same, then n
    {"\x1b[200~y\x1b[201~", 0},       // a pasted y
    {"\x1b[200~yes\x1b[201~n", 'N'},  // a pasted yes, then n
    {"\x1b[200~\x1b[Ay\x1b[201~", 0}, // a paste that holds a sequence
    {"\x1b[200~y", 0},                // a paste that never ends: the silence ends it
    {"\x1bPy", 0},                    // a string that never ends: the same
    {"\x90>|kitty(0.26.5)\x87y", 0},  // 87h is no BEL, though it is BEL with the eighth bit
    // Latin-1 letters, which are neither Y nor N, though ù (F9h) and Î (CEh) are y and N with
    // the eighth bit cleared.
    {"\xf9", 0},
    {"\xce", 0},
};
