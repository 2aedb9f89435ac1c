// What a terminal shows of the bytes drawn on it, as wine's console draws a Windows console.
#pragma once

#include <string>

// The text without its control sequences; a cursor moved on over blanks the screen already
// holds (ESC [ n C, which wine writes in place of them) counts as that many blanks.
std::string shown_text(const std::string& drawn);
