#pragma once

// One whole run, from the command line to the exit status.
int run(int argc, char** argv);
