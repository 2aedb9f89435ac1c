#include "front/run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A standard descriptor that the caller left closed is filled with /dev/null before anything
// else is opened. Otherwise the city would be opened as that descriptor: its bytes read as the
// answer, or the messages written over it.
bool fill_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, since those below it are open.
        int filler = open("/dev/null", O_RDWR | O_NOCTTY);
        if (filler != fd) {
            if (filler >= 0) {
                close(filler);
            }
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!fill_closed_standard_descriptors()) {
        return 1; // nothing has been opened or printed: there is nowhere safe to say why
    }
    // A reader of the output that leaves early must not end the run: the exit status says what
    // became of the city, and the messages have nowhere to go anyway. Nor may the file-size
    // limit (ulimit -f), between the city's date and money or before the outcome is said: a
    // write it refuses fails with EFBIG instead, and is reported as any other failed write.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return run(argc, argv);
}
