// Starting a program on Windows with the standard handles given, for the runners that need a
// process of their own.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

// A UTF-8 text in UTF-16.
std::wstring wide(const std::string& text);

// Starts program (UTF-8) with the command line and the folder, and the three handles as its
// standard input, output and error (nullptr for none). Throws std::runtime_error when wine or
// Windows does not start it.
PROCESS_INFORMATION start_program(const std::string& program, std::wstring line,
                                  const std::string& folder, HANDLE in, HANDLE out, HANDLE err);
