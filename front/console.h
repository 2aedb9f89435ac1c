#pragma once

#include "front/run_flags.h"

void print(const char* text);
// "File: NAME   DateFlag: 1   StrictFlag: 1  MoneyFlag: 1"
void print_echo_line(const char* fileName, const RunFlags& flags);
