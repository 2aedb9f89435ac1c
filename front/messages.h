// Every text the run prints, byte for byte. The system layers add only their own: DOS its
// "^C" at the break key, Windows the line that holds a window of its own open.
#pragma once

namespace msg {

// The table is built before the banner goes out, so this text stands alone, with no banner above
// it.
inline constexpr char kAllocError[] = "Error allocating memory for table.\n";
// Goes out before the switches are read, so it heads both the usage text and the echo line.
inline constexpr char kBanner[] = "Fundpoke - SimCity 2000 savegame modifier v1.2\n"
                                  "Rebuilt in portable C++ by the fundpoke developers\n"
                                  "\n";
// Shown when no file name was given. The letters must agree with those read_switches accepts,
// which it compares in upper case.
inline constexpr char kUsage[] = "Usage:  FUNDPOKE cityname.sc2 [-s] [-d] [-m]\n"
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
// The echo line is printed in pieces around the file name and the three flags.
inline constexpr char kEchoFile[] = "File: ";
// The flag's digit follows directly, so the trailing blank is part of the text. With -d the line
// reads "File: a.sc2   DateFlag: 0   StrictFlag: 1  MoneyFlag: 1".
inline constexpr char kEchoDate[] = "   DateFlag: ";
inline constexpr char kEchoStrict[] = "   StrictFlag: ";
inline constexpr char kEchoMoney[] = "  MoneyFlag: ";
// Besides ending the echo line, it moves off the prompt's line before kOpenError when the
// reopening fails.
inline constexpr char kLineEnd[] = "\n";
inline constexpr char kOpenError[] = "Error opening file.\n";
// Ends without a line end, so the cursor waits behind the question; the texts that can follow it
// therefore begin with "\n" or are preceded by kLineEnd.
inline constexpr char kWarning[] =
    "\t\tW A R N I N G ! ! !\n\nThis program will modify your city and may cause trouble.\n"
    "Do you have a backup and wish to continue?(Y/N) ";
// Answers an N and an end of input alike; the file is still unchanged.
inline constexpr char kGoodChoice[] = "\nGood Choice!  Make that backup!\n\n";
// Nothing has been written when this shows, since the search only reads. The \a sounds the
// terminal's bell.
inline constexpr char kNoOffset[] = "\n\aProgram was unable to locate money offset.\n"
                                    "Perhaps you should send the file to Zendry for analysis\n"
                                    "or try the -s switch (but MAKE A BACKUP!)\n";
// Does not mean the file is untouched: the date byte may have been written before the money byte
// failed.
inline constexpr char kWriteError[] = "\nError writing file.\n";
inline constexpr char kModified[] = "\n\nYour file has been modified!  Hope the guilt isn't\n"
                                    "too bad.  Happy Gaming!  (Howdy Vantler Games)\n";

} // namespace msg
