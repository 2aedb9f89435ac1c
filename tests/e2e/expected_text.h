// What the program prints, written out here on its own so that a slip in the program's texts
// shows up as a difference.
#pragma once

#include <string>

namespace expected {

// Lines here end in a bare \n. The DOS suite passes a scenario's expected output through crlf()
// before it compares, so no \r belongs in these texts.
inline const std::string kBanner = "Fundpoke - SimCity 2000 savegame modifier v1.2\n"
                                   "Rebuilt in portable C++ by the fundpoke developers\n"
                                   "\n";
// Tabs and spaces count in the comparison: a continuation line has a tab and five spaces, the
// width of "-s:  ", to line up with the text above it.
inline const std::string kUsage = "Usage:  FUNDPOKE cityname.sc2 [-s] [-d] [-m]\n"
                                  "\n"
                                  "\t-s:  Modify even if you have >16mil dollars or <0.\n"
                                  "\t     Be careful with this option!  It can easily\n"
                                  "\t     mangle your file.\n"
                                  "\n"
                                  "\t-d:  Don't modify date.  Might be useful.  May help\n"
                                  "\t     prevent crashes.\n"
                                  "\n"
                                  "\t-m:  Don't modify money.  Who knows.  Someone will\n"
                                  "\t     use it, I'm sure.\n"
                                  "\n"
                                  "\tProgram will modify your city and\n"
                                  "\tmay damage file.  Be sure to make\n"
                                  "\ta copy before using!\n"
                                  "\n"
                                  "\tThe fundpoke developers\n"
                                  "\tNo post-office box to write to\n"
                                  "\tNo town, state or postal code\n"
                                  "\tNo online account: the README and man page help\n";
// Ends in a space and no newline, so whatever follows shares the prompt's line; the keyboard test
// looks for "(Y/N) ^C" there.
inline const std::string kWarning =
    "\t\tW A R N I N G ! ! !\n\nThis program will modify your city and may cause trouble.\n"
    "Do you have a backup and wish to continue?(Y/N) ";
inline const std::string kOpenError = "Error opening file.\n";
// The leading newline ends the line that kWarning leaves open.
inline const std::string kGoodChoice = "\nGood Choice!  Make that backup!\n\n";
// \a is one character, the bell (07h), and stays in output sent to a file, so it has to be matched
// too.
inline const std::string kNoOffset = "\n\aProgram was unable to locate money offset.\n"
                                     "Perhaps you should send the file to Zendry for analysis\n"
                                     "or try the -s switch (but MAKE A BACKUP!)\n";
inline const std::string kWriteError = "\nError writing file.\n";
// After an open line, the first newline ends it and the second leaves a blank one.
inline const std::string kModified = "\n\nYour file has been modified!  Hope the guilt isn't\n"
                                     "too bad.  Happy Gaming!  (Howdy Vantler Games)\n";

// Three spaces precede DateFlag and StrictFlag but two precede MoneyFlag: echo("A.SC2", 1, 0, 1)
// gives "File: A.SC2   DateFlag: 1   StrictFlag: 0  MoneyFlag: 1" and a newline.
inline std::string echo(const std::string& file, int date, int strict, int money) {
    return "File: " + file + "   DateFlag: " + std::to_string(date) +
           "   StrictFlag: " + std::to_string(strict) + "  MoneyFlag: " + std::to_string(money) +
           "\n";
}

} // namespace expected
