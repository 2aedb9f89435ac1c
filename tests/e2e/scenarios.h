// The end-to-end cases that every build of the program must pass: what is on the command line,
// in the city file and on standard input, and what must come out.
#pragma once

#include "support/city_builder.h"

#include <ostream>
#include <string>
#include <vector>

enum class CityKind { File, Missing, Directory, Fifo, ReadOnly };

struct Change {
    std::size_t offset;
    std::uint8_t value;
};

struct Scenario {
    std::string name;
    std::vector<std::string> args; // after the program's name; args[0] names the city
    CityKind kind;
    Bytes city;       // the file's bytes, for CityKind::File and ReadOnly
    std::string keys; // all of standard input
    std::string output;
    int status;
    std::vector<Change> changes; // the file afterwards: the city with these bytes changed
};

const std::vector<Scenario>& scenarios();

// Whether MS-DOS can express the scenario: an 8.3 file name without blanks or slashes, and a
// city that is a file, a folder or missing.
bool dos_can_express(const Scenario& s);

// The city's bytes as they must be after the run.
Bytes expected_city(const Scenario& s);

// A test name: letters and digits only.
std::string test_name(const Scenario& s);
// How GoogleTest shows a scenario: by its name.
void PrintTo(const Scenario& s, std::ostream* os);

// The text with DOS and Windows line ends.
std::string crlf(const std::string& text);
