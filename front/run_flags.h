#pragma once

// 1 = on, 0 = off; all on unless a switch clears them.
struct RunFlags {
    int DateFlag;   // the date byte is written
    int StrictFlag; // the search refuses a record whose money byte is not zero
    int MoneyFlag;  // the money byte is written
};
