#pragma once

#include "front/run_flags.h"

// Reads the switches after the file name: -s, -d and -m in either case clear StrictFlag,
// DateFlag and MoneyFlag. Each such argument is turned to upper case in place.
void read_switches(int argc, char** argv, RunFlags& flags);
