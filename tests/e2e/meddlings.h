// What the player or the system does to the city while the prompt waits, and what must come of
// it: only the file that the name leads to when the answer comes is ever written. The same rows
// hold for every program that runs on this system's files, the native one and fundpoke.exe
// under wine alike (host tools get past Windows' share modes).
#pragma once

#include "support/city_builder.h"
#include "support/temp_dir.h"

#include <functional>
#include <ostream>
#include <vector>

struct Meddling {
    const char* id; // the test's name
    const char* name;
    // Done to CITY.SC2 in the folder while the prompt waits.
    std::function<void(const TempDir&)> act;
    // After a y: the file at the name patched with status 0, or the city left as it was,
    // "Error opening file." on a line of its own and status 1.
    bool patched;
};

void PrintTo(const Meddling& m, std::ostream* os);

const std::vector<Meddling>& meddlings();

// What a run answered y after the meddling must leave: its exit code (0 when the file at the name
// was patched, else 1; -1 for a run that did not exit), the backup never written, and the file at
// the name patched or as it was.
void expect_left_as_promised(const Meddling& m, const TempDir& dir, const Bytes& city, int code);
