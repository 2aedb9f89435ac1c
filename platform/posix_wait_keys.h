// The POSIX layer's own: what the open of the city asks of the terminal while it waits for
// another program to let go of the city.
#pragma once

namespace platform {

// Waits the milliseconds given. At a terminal in key mode it takes the keys typed meanwhile
// and returns true as soon as one of them ends the input (the end-of-input key, and where no
// job control turns them into signals the interrupt, quit and suspend keys), or the input
// ends; the other keys are dropped, as the prompt drops its type-ahead.
bool end_key_within(int milliseconds);

} // namespace platform
