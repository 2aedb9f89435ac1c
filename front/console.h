#pragma once

#include "front/run_flags.h"

void print(const char* text);
// Whether every text printed so far went out whole.
bool all_shown();
// "File: NAME   DateFlag: 1   StrictFlag: 1  MoneyFlag: 1"
void print_echo_line(const char* fileName, const RunFlags& flags);
