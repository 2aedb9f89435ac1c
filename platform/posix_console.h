// The POSIX layer's own: the console's one wait for input, which the open of the city also uses
// while another program holds the city.
#pragma once

namespace platform {

// One byte of standard input (0..255), waited for at most the milliseconds given (-1: without
// bound); kNothingSoon (terminal_keys.h) once they have passed without one. -1 at the end of
// input, at a terminal's key that ends it (its end-of-input key, and where no job control turns
// them into signals its interrupt, quit and suspend keys), on a read error, and once the reader
// of standard output has gone. Started in the background, the program reads nothing until it has
// the terminal: the wait only pauses there.
int read_byte(int milliseconds);

} // namespace platform
