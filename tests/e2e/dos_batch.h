// The pieces of a DOSBox run that the DOS suites share: a configuration that runs RUN.BAT from
// a mounted folder, and batch lines that record a program's errorlevel in files.
#pragma once

#include <string>

// DOSBox's configuration: full speed, no sound, the folder as C: and RUN.BAT run from it.
// sections: further configuration sections, put before [autoexec].
std::string dosbox_conf(const std::string& mountRoot, const std::string& sections = "");

// Batch lines that run the command, then write its errorlevel, 1 or 0, to ST1.TXT or ST0.TXT in
// the current folder, or in the current folder of the drive that where names ("C:"). IF opens
// its > file even when false, so each answer gets a file of its own.
std::string run_and_record_status(const std::string& command, const std::string& where = "");

// The errorlevel that the status files in the folder record, or -1 when they say nothing.
int recorded_status(const std::string& folder);
