#pragma once

// Shows the warning and waits for a Y or an N key, in either case, ignoring every other byte.
// True for Y. End of input counts as N, so the prompt never waits on nothing, and so does a
// warning or echo line that did not go out whole, for which no key is waited.
bool user_confirms();
