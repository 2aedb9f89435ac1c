// The only door to the operating system. Everything in front/ and patcher/ reaches the console,
// the keyboard, the city file and memory through these functions, so that each system needs
// only its own layer (posix*.cpp, windows*.cpp, dos/) and the shared code is the same on all.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

// Writes all of the text to standard output before returning; false when the system took
// less than all of it (a reader that left, a full disk). "\n" is a line end; a layer whose
// console wants CR LF adds the CR.
bool console_write(const char* text, size_t length);
// Whether standard output is a terminal or console, where a control byte in a text would act on
// the screen instead of showing.
bool console_is_terminal();
// Whether such a console may also act on the 8-bit controls, 80h..9Fh as single bytes or in
// UTF-8 (CSI is 9Bh), as a terminal does; DOS's console shows those bytes as letters of its
// code page.
bool console_has_8bit_controls();

// Single-key input for a prompt. keys_begin() turns off echo and line editing where standard
// input is a terminal or console, and discards the keys typed before it there; input from a
// file or pipe is kept as it comes. The keys arrive as they were sent: nothing in the input is
// rewritten (no eighth bit stripped, no CR turned into LF). keys_end() puts everything back as
// it was found.
void keys_begin();
// One byte of standard input (0..255), or -1 at end of input (a terminal's own end-of-input
// key included), on a read error, or where the system can tell that the reader of standard
// output has gone (a pipe's reader that left before the answer).
int key_read();
void keys_end();

// Opens an existing regular file for reading and writing, in binary, without creating or
// truncating it and without blocking on what the file is (a FIFO, a device); a regular file that
// another process holds a lease on is waited for, as long as the system gives a holder. A name that
// leads to anything else (a folder, a FIFO, a device), or to a file that is read-only for
// everybody, is refused before anything is opened for writing, where the system can tell. Returns a
// handle >= 0, or -1.
int file_open(const char* name);
// After the wait at the prompt: the handle of the file that the name leads to now. That is file
// itself while the name still leads to it and file_open would still take it; when another file
// has taken the name, file is closed and that one opened; -1 (file closed) when the name leads
// to nothing that file_open takes, the file itself made read-only meanwhile included.
int file_reopen(int file, const char* name);
// Reads up to length bytes from the absolute offset. Returns the number of bytes delivered
// (fewer at the end of the file), or -1 on an error.
int32_t file_read_at(int file, uint32_t offset, void* buffer, uint16_t length);
// Writes all the bytes at the absolute offset; false if the system did not take them all.
bool file_write_at(int file, uint32_t offset, const void* data, uint16_t length);
// False if the system reports that the file could not be closed cleanly.
bool file_close(int file);

// A block of memory that lives until the program ends; nullptr when none can be had.
void* memory_block(size_t size);

// Whether standard input is typed at a terminal or console, where the answer is one key; from a
// file or a pipe the answer is one line.
bool input_is_typed();
// Whether standard output is the file that name leads to (the same file, not only the same
// name): no message may be written into the city.
bool output_is_file(const char* name);
// From endings_hold() to endings_release(), a signal or console event that would end the program
// (Ctrl-C, Ctrl-Break, a hang-up, a closed window, SIGTERM) waits, and takes effect at
// endings_release(), so that the two writes of a patch are never parted.
void endings_hold();
void endings_release();
} // namespace platform
