// A program on a pseudo-terminal, which stands in for the player's console: what it shows, the
// keys typed into it, and how it ends.
#pragma once

#include "support/key_cases.h"

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// How the program is started on the terminal.
struct Start {
    std::vector<int> ignored; // signals the caller ignores, as nohup or a background job does
    std::string typeAhead;    // keys typed before the program starts
    // Non-zero: the program runs as a job of a stand-in shell, in a process group of its own in
    // the foreground. Once the job stops (Ctrl-Z), the shell takes the terminal back and sends
    // it this signal and SIGCONT, as "kill %1" does. The shell then ends with 128 + the signal
    // that ended the job, the job's own status, or 100 when the job stopped again.
    int jobEndingSignal = 0;
    // The program runs as a job of a stand-in shell, as with jobEndingSignal. Once the job
    // stops, the shell takes the terminal back and, as bash does, puts back its own mode when
    // the job left another ("Mode put back" shows then); it shows "Stopped", and on a line "fg"
    // gives the terminal back to the job and continues it. The shell ends with the job's own
    // status, or 128 + the signal that ended it.
    bool resumable = false;
    // Terminal modes (c_lflag) turned off before the program starts: ISIG as "stty -isig" does.
    tcflag_t modesOff = 0;
    // Input modes (c_iflag) turned on before the program starts: ISTRIP as "stty istrip" does.
    tcflag_t inputModesOn = 0;
    // The terminal's open file is non-blocking, as a program that started before may leave it.
    bool nonBlocking = false;
    // The terminal is not the program's controlling terminal, as after "setsid -w" or with
    // "< /dev/pts/N" from another session: there is no job control for the program.
    bool noControllingTerminal = false;
    // >= 0: standard output goes to this descriptor instead of the terminal.
    int output = -1;
    // >= 0: standard input comes from this descriptor instead of the terminal.
    int input = -1;
};

// The process's state letter from /proc: R running, S waiting, Z ended; '?' when it is gone.
char process_state(pid_t pid);

// Reads from fd (the other end of a program's output, Start::output) onto out until text has
// come; false if nothing more comes for five seconds, or the writers are gone.
bool read_until(int fd, const std::string& text, std::string& out);

struct Terminal {
    int master = -1;
    pid_t child = -1;
    std::string seen;    // everything the program has shown so far
    int patience = 5000; // milliseconds of silence after which wait_for gives up

    // command[0] is the program's path; it starts in folder.
    Terminal(const std::vector<std::string>& command, const std::string& folder,
             const Start& start = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads what the program shows until the text appears; false if it goes quiet first.
    bool wait_for(const std::string& text);
    // Reads what the program shows during the given milliseconds.
    void read_for(int milliseconds);
    // Nothing more arrives within the given milliseconds.
    bool stays_quiet(int milliseconds = 300);
    // Types the keys once the program in the terminal's foreground waits, asleep, as a player
    // types at a prompt: not in the moment between showing it and reading, where keys typed
    // before the prompt was out are thrown away.
    void type(const std::string& keys);
    termios mode();
    // Waits until the terminal is in the prompt's key mode: no echo and no line editing.
    bool wait_for_key_mode();
    // Waits until the keys typed so far wait in the terminal's input queue, for the program
    // to read; false if they do not get there.
    bool wait_for_queued(int bytes);
    // Types the keys and waits until the program has read them; false if it does not.
    bool type_and_wait_read(const std::string& keys);
    // Whether the program is still running.
    bool running();
    // The wait status once the program has ended.
    int wait_exit();
};
