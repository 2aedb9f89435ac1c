#include "support/xvfb.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The line Xvfb writes to -displayfd once it has chosen: its display's number, or "" when it
// ends or says nothing in time.
std::string display_number(int fd) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready = {fd, POLLIN, 0};
        char chunk[16];
        if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return "";
        }
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            return "";
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    text.erase(text.find('\n'));
    bool digits = !text.empty();
    for (char c : text) {
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    }
    return digits ? text : "";
}

bool socket_answers(const std::string& number) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + number;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool answers =
        fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return answers;
}

// The inodes of the sockets that listen as the display: its socket file and its abstract one.
std::vector<std::string> listeners(const std::string& number) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::vector<std::string> found;
    std::string path = "/tmp/.X11-unix/X" + number;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, name;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> name;
        if (flags == "00010000" && (name == path || name == "@" + path)) {
            found.push_back(inode);
        }
    }
    return found;
}

bool holds_socket(pid_t pid, const std::string& inode) {
    // Without throwing: the server may end while its descriptors are read.
    std::error_code error;
    std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
        std::error_code unread;
        if (std::filesystem::read_symlink(fd->path(), unread) == "socket:[" + inode + "]") {
            return true;
        }
    }
    return false;
}

// The display is this server's own only while the server runs, answers on the display's socket,
// and is the one that listens there. Xvfb's -displayfd can name a display that another server
// holds, and a server started beside this one can take it: a test that took the number would
// draw on, and type into, another test's windows, and lose them when that test ends.
bool own_display(const Background& server, const std::string& number) {
    if (!server.running() || !socket_answers(number)) {
        return false;
    }
    std::vector<std::string> inodes = listeners(number);
    for (const std::string& inode : inodes) {
        if (!holds_socket(server.pid, inode)) {
            return false;
        }
    }
    return !inodes.empty() && server.running();
}

} // namespace

Xvfb start_xvfb(const std::string& program, const std::vector<std::string>& args,
                const std::string& log) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int ready[2];
        if (pipe(ready) != 0) {
            break;
        }
        std::vector<std::string> command = {program, "-displayfd", std::to_string(ready[1])};
        command.insert(command.end(), args.begin(), args.end());
        auto server = std::make_unique<Background>(command, log, ready[1]);
        close(ready[1]);
        std::string number = display_number(ready[0]);
        close(ready[0]);
        for (int i = 0; !number.empty() && i < 100 && server->running(); ++i) {
            if (own_display(*server, number)) {
                return {std::move(server), ":" + number};
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    return {};
}
