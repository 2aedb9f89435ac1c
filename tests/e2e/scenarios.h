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

// What a scenario may ask of the system that runs it, beyond a file, a folder, a missing name
// and a null device.
enum Need : unsigned {
    kUnixDevicePath = 1u << 0, // a path such as /dev/null
    kFifo = 1u << 1,
    kLongNames = 1u << 2, // names beyond 8.3: long, with blanks, or with letters beyond ASCII
    kFileModes = 1u << 3, // a file its user may read but not write
    kClosedStandardHandles = 1u << 4, // a program started without standard input or output
    kDosDevices = 1u << 5,            // DOS's character devices, such as PRN, as input
    kControlBytesInNames = 1u << 6,   // a file name holding ESC or another control byte
    kTypedAnswer = 1u << 7,           // the keys arrive as typed at a console, one key the answer
    kLineAnswer = 1u << 8,            // the keys come from a file, one line the answer
};

// What each system offers.
inline constexpr unsigned kPosixOffers = kUnixDevicePath | kFifo | kLongNames | kFileModes |
                                         kClosedStandardHandles | kControlBytesInNames |
                                         kLineAnswer;
inline constexpr unsigned kWindowsOffers =
    kLongNames | kFileModes | kClosedStandardHandles | kLineAnswer;
inline constexpr unsigned kDosOffers =
    kDosDevices | kClosedStandardHandles | kFileModes | kLineAnswer;
// A page is handed the file the player picked, by any name: nothing else reaches it. Its keys
// are the keys the player pressed.
inline constexpr unsigned kWebOffers = kLongNames | kControlBytesInNames | kTypedAnswer;

// How a scenario's keys are an answer: the same either way, or only where they are typed (one
// key answers, the others are ignored), or only where they come from a file (one line answers).
enum class Answer { Either, Typed, Line };

struct Scenario {
    std::string name;
    std::vector<std::string> args; // after the program's name; args[0] names the city
    CityKind kind;
    Bytes city;       // the file's bytes, for CityKind::File and ReadOnly
    std::string keys; // all of standard input, unless it comes from a device
    std::string output;
    int status;
    std::vector<Change> changes; // the file afterwards: the city with these bytes changed
    // Standard input comes from a device instead of keys: kNullDevice for the system's own null
    // device, or a DOS device's name.
    std::string inputDevice = {};
    std::string stored = {};      // the name the city is stored under, when it is not args[0]
    std::vector<int> closed = {}; // standard descriptors (0, 1, 2) the program starts without
    Answer answer = Answer::Either;
    unsigned needs = 0; // what it asks of the system, as Need bits
};

inline const std::string kNullDevice = "null device";

// The name the city file is stored under.
std::string stored_name(const Scenario& s);

// The scenarios whose needs a system with these offers meets.
std::vector<Scenario> scenarios(unsigned offers);

// The city's bytes as they must be after the run.
Bytes expected_city(const Scenario& s);

// What of the keys a run that takes its answer as a line leaves unread: all after the first LF,
// for whoever reads standard input next.
std::string unread_after_line(const Scenario& s);

// A test name: letters and digits only.
std::string test_name(const Scenario& s);
// How GoogleTest shows a scenario: by its name.
void PrintTo(const Scenario& s, std::ostream* os);

// The text with DOS and Windows line ends.
std::string crlf(const std::string& text);
