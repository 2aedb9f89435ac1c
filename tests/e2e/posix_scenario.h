// One scenario run through a program on this POSIX system, for every runner that starts its
// program here: the native program, and the web build's module under Node.
#pragma once

#include "e2e/scenarios.h"

#include <string>
#include <vector>

// Lays out the scenario's city in a fresh folder, runs program (a command, without the
// scenario's arguments) there and checks what it printed, its status, the city and that no
// other file was made. Where the program takes its answer from a file as a line (lines), it
// leaves the rest of its input unread.
void check_scenario(const Scenario& s, const std::vector<std::string>& program, bool lines);
