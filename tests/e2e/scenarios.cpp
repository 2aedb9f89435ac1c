#include "e2e/scenarios.h"
#include "e2e/expected_text.h"
#include "support/sample_figures.h"

#include <cctype>

namespace {

using namespace expected;

const Bytes kNameFirst = city_file(Layout::NameFirst, kRecord0);
const Bytes kMiscFirst = city_file(Layout::MiscFirst, kRecord0);
const Bytes kRich = city_file(Layout::NameFirst, kRichFigures);
const Bytes kPleasantHill = city_file(Layout::NameFirst, kRichFigures, "Pleasant Hill");
const Bytes kStreamCity = city_file(Layout::NameFirst, kStream2050);
const Bytes kStreamRichCity = city_file(Layout::NameFirst, kStreamRich);
const Bytes kNotACity = {'J', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'};

const std::vector<Change> kBoth = {{kRecord0Date, 0x0F}, {kRecord0Money, 0x7F}};
const std::vector<Change> kDateOnly = {{kRecord0Date, 0x0F}};
const std::vector<Change> kMoneyOnly = {{kRecord0Money, 0x7F}};

// A scenario whose keys answer so only where they are typed, or only where they are a line.
Scenario typed(Scenario s) {
    s.answer = Answer::Typed;
    return s;
}

Scenario lines(Scenario s) {
    s.answer = Answer::Line;
    return s;
}

// The output up to the answer. The three numbers are the flags as echoed: 1 by default, 0 once -d,
// -s or -m, in either case, turns one off.
std::string asked(const std::string& file, int date, int strict, int money) {
    return kBanner + echo(file, date, strict, money) + kWarning;
}

// The changes may be empty: with both -m and -D the run still reports success, yet the file must
// stay as it was.
Scenario patched(std::string name, std::vector<std::string> args, std::string keys, int date,
                 int strict, int money, std::vector<Change> changes) {
    // Copied before args is moved from: a braced list is evaluated left to right, so args[0] would
    // be read from an emptied vector further down.
    std::string file = args[0];
    return {std::move(name),
            std::move(args),
            CityKind::File,
            kNameFirst,
            std::move(keys),
            asked(file, date, strict, money) + kModified,
            0,
            std::move(changes)};
}

// Serves both a "no" and a city that is turned down after a "y"; last is the text that tells them
// apart. The empty changes demand an untouched file. The flags are fixed at 1, so args must hold
// no switch that turns one off.
Scenario refused(std::string name, std::vector<std::string> args, Bytes city, std::string keys,
                 const std::string& last) {
    std::string file = args[0];
    return {std::move(name),
            std::move(args),
            CityKind::File,
            std::move(city),
            std::move(keys),
            asked(file, 1, 1, 1) + last,
            1,
            {}};
}

// The expected text has no warning, as the run ends before the question. The "y" is there all the
// same, so that a program that went on by mistake would patch the file and fail the row.
Scenario unopened(std::string name, std::vector<std::string> args, CityKind kind) {
    std::string file = args[0];
    return {std::move(name),
            std::move(args),
            kind,
            kNameFirst,
            "y",
            kBanner + echo(file, 1, 1, 1) + kOpenError,
            1,
            {}};
}

// An 8.3 name of ASCII letters, digits and a few marks, as MS-DOS takes it.
bool short_name(const std::string& file) {
    // The first dot splits the name, so a second one counts as part of the extension: CITY.SC2.BAK
    // has a stem of 4 and an extension of 7, and is not short.
    std::size_t dot = file.find('.');
    std::size_t stem = dot == std::string::npos ? file.size() : dot;
    std::size_t extension = dot == std::string::npos ? 0 : file.size() - dot - 1;
    for (char c : file) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return stem <= 8 && extension <= 3;
}

unsigned needs_of(const Scenario& s) {
    unsigned needs = 0;
    if (s.kind == CityKind::Fifo) {
        needs |= kFifo;
    }
    if (s.kind == CityKind::ReadOnly) {
        needs |= kFileModes;
    }
    if (!s.closed.empty()) {
        needs |= kClosedStandardHandles;
    }
    if (!s.inputDevice.empty() && s.inputDevice != kNullDevice) {
        needs |= kDosDevices;
    }
    if (s.answer != Answer::Either) {
        needs |= s.answer == Answer::Typed ? kTypedAnswer : kLineAnswer;
    }
    // Only a file stored under a name needs a system whose names can hold it.
    bool stored = !s.args.empty() && s.kind != CityKind::Missing;
    for (char c : stored ? stored_name(s) : std::string()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            needs |= kControlBytesInNames;
        }
    }
    if (!s.args.empty() && s.args[0].starts_with('/')) {
        needs |= kUnixDevicePath;
    } else if (stored && !short_name(stored_name(s))) {
        needs |= kLongNames;
    }
    return needs;
}

std::vector<Scenario> build() {
    std::vector<Scenario> all = {
        {"no arguments", {}, CityKind::Missing, {}, "", kBanner + kUsage, 1, {}},
        patched("only a file name", {"CITY.SC2"}, "y", 1, 1, 1, kBoth),
        patched("upper case answer", {"CITY.SC2"}, "Y", 1, 1, 1, kBoth),
        typed(patched("other keys ignored until yes", {"CITY.SC2"}, "x1\r\n\x1b q Y", 1, 1, 1,
                      kBoth)),
        typed(patched("extended key then yes", {"CITY.SC2"}, std::string("\0;\0y", 4), 1, 1, 1,
                      kBoth)),
        patched("keep the date", {"CITY.SC2", "-d"}, "y", 0, 1, 1, kMoneyOnly),
        patched("keep the money", {"CITY.SC2", "-M"}, "y", 1, 1, 0, kDateOnly),
        patched("keep both: nothing written", {"CITY.SC2", "-m", "-D"}, "y", 0, 1, 0, {}),
        patched("all three switches, any order", {"CITY.SC2", "-M", "-s", "-d"}, "y", 0, 0, 0, {}),
        patched("a switch twice", {"CITY.SC2", "-d", "-D"}, "y", 0, 1, 1, kMoneyOnly),
        patched("unknown and combined forms ignored",
                {"CITY.SC2", "-sd", "-d1", "--d", "/d", "-", "extra"}, "y", 1, 1, 1, kBoth),
        patched("name echoed as typed", {"city.sc2"}, "y", 1, 1, 1, kBoth),
        {"no money check with -s",
         {"CITY.SC2", "-s"},
         CityKind::File,
         kRich,
         "y",
         asked("CITY.SC2", 1, 0, 1) + kModified,
         0,
         // -s takes record 2: the money's top byte at 82.
         {{kRecord0Date, 0x0F}, {82, 0x7F}}},
        {"the earliest layout",
         {"OLD.SC2"},
         CityKind::File,
         kMiscFirst,
         "y",
         asked("OLD.SC2", 1, 1, 1) + kModified,
         0,
         {{36, 0x0F}, {44, 0x7F}}},
        // No record fits: the stream shows the year's third byte and the money's top byte.
        {"a city no record fits, patched from its stream",
         {"CITY.SC2"},
         CityKind::File,
         kStreamCity,
         "y",
         asked("CITY.SC2", 1, 1, 1) + kModified,
         0,
         {{kStream2050Date, 0x0F}, {kStream2050Money, 0x7F}}},
        {"over $16 million, patched from its stream with -s",
         {"CITY.SC2", "-s"},
         CityKind::File,
         kStreamRichCity,
         "y",
         asked("CITY.SC2", 1, 0, 1) + kModified,
         0,
         {{kStream2050Date, 0x0F}, {kStream2050Money, 0x7F}}},
        refused("answer no", {"CITY.SC2"}, kNameFirst, "n", kGoodChoice),
        // From a file or a pipe the answer is the first line, as `echo y |`, `yes |`, cmd's
        // `echo y |` (which sends "y \r\n") and DOS's `ECHO Y|` send it.
        lines(patched("a line that says yes", {"CITY.SC2"}, "yes\n", 1, 1, 1, kBoth)),
        lines(patched("a line with blanks, a tab and CR LF", {"CITY.SC2"}, " \tY \r\n", 1, 1, 1,
                      kBoth)),
        lines(patched("the first of several lines", {"CITY.SC2"}, "y\nn\nn\n", 1, 1, 1, kBoth)),
        lines(refused("a line that holds more than yes", {"CITY.SC2"}, kNameFirst, "yes please\n",
                      kGoodChoice)),
        lines(refused("a line of other keys before a y", {"CITY.SC2"}, kNameFirst, "x1\ny\n",
                      kGoodChoice)),
        lines(refused("an empty line", {"CITY.SC2"}, kNameFirst, "\ny\n", kGoodChoice)),
        lines(refused("a line of a sequence holding a y", {"CITY.SC2"}, kNameFirst, "\x1bOy\n",
                      kGoodChoice)),
        // `while read -r c; do fundpoke "$c"; done < list`: the program reads the name after its
        // own, which holds a y, and no further; the loop's next name stays for the loop.
        lines(refused("the next name of a while read loop", {"first.sc2"}, kNameFirst,
                      "cityhall.sc2\nthird.sc2\n", kGoodChoice)),
        refused("answer no after other keys", {"CITY.SC2"}, kNameFirst, "abcN", kGoodChoice),
        refused("end of input is no", {"CITY.SC2"}, kNameFirst, "", kGoodChoice),
        refused("end of input after other keys", {"CITY.SC2"}, kNameFirst, "x", kGoodChoice),
        refused("over $16 million without -s", {"CITY.SC2"}, kRich, "y", kNoOffset),
        refused("name that looks like a signature", {"CITY.SC2"}, kPleasantHill, "y", kNoOffset),
        refused("not a city", {"CITY.SC2"}, kNotACity, "y", kNoOffset),
        refused("empty file", {"CITY.SC2"}, {}, "y", kNoOffset),
        refused("cut short before the money", {"CITY.SC2"},
                Bytes(kNameFirst.begin(), kNameFirst.begin() + kRecord0Money), "y", kNoOffset),
        unopened("missing file", {"CITY.SC2"}, CityKind::Missing),
        unopened("switch in first place is a file name", {"-s", "CITY.SC2"}, CityKind::Missing),
        unopened("a directory", {"CITY.SC2"}, CityKind::Directory),
        unopened("a device name", {"NUL"}, CityKind::Missing),
        unopened("a device", {"/dev/null"}, CityKind::Missing),
        unopened("a FIFO", {"CITY.SC2"}, CityKind::Fifo),
        unopened("a read-only file", {"CITY.SC2"}, CityKind::ReadOnly),
        patched("long name with blanks", {"My Big City.sc2"}, "y", 1, 1, 1, kBoth),
        // Away from a terminal the name is echoed byte for byte, ESC and all.
        patched("control bytes in the name echoed as typed", {"\x1b[8mcity\x7f.sc2"}, "y", 1, 1, 1,
                kBoth),
        unopened("control bytes in a name that leads to nothing", {"\x1b[8mCITY.SC2"},
                 CityKind::Missing),
        // "城市 小镇.sc2": a name that no ANSI code page holds.
        patched("unicode file name", {"\xe5\x9f\x8e\xe5\xb8\x82 \xe5\xb0\x8f\xe9\x95\x87.sc2"}, "y",
                1, 1, 1, kBoth),
    };
    // Input from a device: the null device, and DOS's devices that never answer (the printer
    // and the serial port; DOSBox's CLOCK$ is its console).
    for (const std::string& device : {kNullDevice, std::string("PRN"), std::string("AUX")}) {
        Scenario fromDevice =
            refused("end of input from " + device, {"CITY.SC2"}, kNameFirst, "", kGoodChoice);
        fromDevice.inputDevice = device;
        all.push_back(fromDevice);
    }
    // MS-DOS cuts a name to 8.3 and would open another city by the cut name: it is refused
    // there (a second dot by DOS itself), and elsewhere the name leads to nothing.
    for (const auto& [typed, cut] :
         {std::pair{"DOWNTOWN_BACKUP.SC2", "DOWNTOWN.SC2"},
          std::pair{"DOWNTOWNS.SC2", "DOWNTOWN.SC2"}, std::pair{"CITY.SC2X", "CITY.SC2"},
          std::pair{"CITY.SC2.BAK", "CITY.SC2"}}) {
        Scenario longName =
            unopened(std::string("a name cut to 8.3: ") + typed, {typed}, CityKind::File);
        longName.stored = cut;
        all.push_back(longName);
    }
    // Started without a standard handle, the program must never take the city for it: read
    // its bytes as the answer, or write the messages over it.
    Scenario noOutput = refused("no standard output, answer no", {"CITY.SC2"}, kNameFirst, "n", "");
    noOutput.closed = {1};
    noOutput.output = "";
    Scenario noOutputYes =
        patched("no standard output, answer yes", {"CITY.SC2"}, "y", 1, 1, 1, kBoth);
    noOutputYes.closed = {1};
    noOutputYes.output = "";
    // The FORM length 0x179 puts a 'y' among the city's opening bytes, before any 'n'.
    Bytes holdsY = kNameFirst;
    holdsY[4] = 0x00;
    holdsY[5] = 0x00;
    holdsY[6] = 0x01;
    holdsY[7] = 0x79;
    Scenario noInput = refused("no standard input", {"CITY.SC2"}, holdsY, "", kGoodChoice);
    noInput.closed = {0};
    Scenario noErrors = patched("no standard error", {"CITY.SC2"}, "y", 1, 1, 1, kBoth);
    noErrors.closed = {2};
    all.insert(all.end(), {noOutput, noOutputYes, noInput, noErrors});
    for (Scenario& s : all) {
        s.needs = needs_of(s);
    }
    return all;
}

} // namespace

std::vector<Scenario> scenarios(unsigned offers) {
    // Built on the first call rather than at start-up, since build() reads the constants above,
    // which must be initialized by then.
    static const std::vector<Scenario> all = build();
    std::vector<Scenario> kept;
    for (const Scenario& s : all) {
        // Keeps a row when no needed bit is left over. The FIFO row needs 2: Windows offers 28,
        // which leaves 2 and drops it, while POSIX offers 95, which leaves 0.
        if ((s.needs & ~offers) == 0) {
            kept.push_back(s);
        }
    }
    return kept;
}

std::string stored_name(const Scenario& s) {
    return s.stored.empty() ? s.args.at(0) : s.stored;
}

Bytes expected_city(const Scenario& s) {
    Bytes city = s.city;
    for (const Change& c : s.changes) {
        // at() throws for an offset past the end, so a change can replace a byte but never
        // lengthen the city.
        city.at(c.offset) = c.value;
    }
    return city;
}

std::string unread_after_line(const Scenario& s) {
    std::size_t end = s.keys.find('\n');
    return end == std::string::npos ? "" : s.keys.substr(end + 1);
}

// Each run of letters and digits starts with a capital and the rest is dropped: "over $16 million
// without -s" becomes Over16MillionWithoutS. GoogleTest wants unique names, so two scenarios must
// differ in more than marks and blanks.
std::string test_name(const Scenario& s) {
    std::string name;
    bool upper = true;
    for (char c : s.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scenario.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Expects bare line feeds: a text that already has CR LF would come out with two CRs.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}
