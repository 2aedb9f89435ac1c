/*
 * Builds the configuration and batch text for a DOSBox run and decodes the status files it leaves.
 */
#include "e2e/dos_batch.h"
#include "support/temp_dir.h"

std::string dosbox_conf(const std::string& mountRoot, const std::string& sections) {
    return "[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n" + sections +
           "[autoexec]\nmount c \"" + mountRoot + "\"\nc:\nRUN.BAT\n";
}

std::string run_and_record_status(const std::string& command, const std::string& where) {
    // IF ERRORLEVEL 1 is true for 1 and above, so an exit of 2 is recorded as 1.
    return command + "\r\nIF ERRORLEVEL 1 ECHO 1 > " + where +
           "ST1.TXT\r\nIF NOT ERRORLEVEL 1 ECHO 0 > " + where + "ST0.TXT\r\n";
}

int recorded_status(const std::string& folder) {
    bool one = !read_text(folder + "/ST1.TXT").empty();
    bool zero = !read_text(folder + "/ST0.TXT").empty();
    return one != zero ? (one ? 1 : 0) : -1;
}
