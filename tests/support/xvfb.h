// Xvfb on a display that the server started here holds, for a test that shows a window.
// tests/web/webkit.mjs starts Xvfb for WebKit by the same rule: change both together.
#pragma once

#include "support/background.h"

#include <memory>
#include <string>
#include <vector>

struct Xvfb {
    std::unique_ptr<Background> server; // null when no start gave a display
    std::string display;                // ":N"
};

// Starts the Xvfb program with these arguments (a screen, -nolisten tcp) on a display that it
// picks itself. Tried a few times over, since a server starting beside it can hold that display.
Xvfb start_xvfb(const std::string& program, const std::vector<std::string>& args,
                const std::string& log);
