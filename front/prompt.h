#pragma once

// Shows the warning and waits for a Y or an N key, in either case, ignoring every other byte.
// True for Y. End of input counts as N, so the prompt never waits on nothing.
bool user_confirms();
