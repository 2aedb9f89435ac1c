/*
 * Starts a Windows process with files as its standard streams, waits for it with a time limit, and
 * gathers what it wrote. The words of the command become one command line, the files are opened as
 * handles that a child can inherit, and start_program() makes the process. This process closes its
 * own copies of the handles on success and failure alike.
 */
#include "support/run_program_windows.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>
#include <string>

std::wstring wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
    // The -1 above makes the length count the closing zero: "ab" gives 3, and the string is cut
    // back to 2.
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

namespace {

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child would get a handle number that means
    // nothing there.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// line comes by value because CreateProcessW may write into the command line it is given.
PROCESS_INFORMATION start_program(const std::string& program, std::wstring line,
                                  const std::string& folder, HANDLE in, HANDLE out, HANDLE err) {
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::wstring app = wide(program);
    // Under wine on a busy machine a start now and then fails before the program runs at all
    // (seen in about one full suite in four); the start is tried again, the run never is.
    DWORD why = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        if (CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           wide(folder).c_str(), &start, &process)) {
            return process;
        }
        // Read at once, before Sleep or another call can replace the error.
        why = GetLastError();
    }
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(why));
}

ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input, const std::vector<int>& closed,
                       const std::string& inputDevice) {
    TempDir io;
    write_file(io.path("in"), Bytes(input.begin(), input.end()));
    std::wstring line;
    for (const std::string& word : command) {
        // Arguments in the tests hold no quotes, so quoting the ones with blanks is enough.
        bool quote = word.empty() || word.find(' ') != std::string::npos;
        // A program p with the arguments "a b" and an empty one gives p "a b" "". Without its
        // quotes the empty argument would vanish.
        line += (line.empty() ? L"" : L" ") + (quote ? L"\"" + wide(word) + L"\"" : wide(word));
    }
    HANDLE handles[] = {
        inheritable(inputDevice.empty() ? io.path("in") : inputDevice, GENERIC_READ, OPEN_EXISTING),
        inheritable(io.path("out"), GENERIC_WRITE, CREATE_ALWAYS),
        inheritable(io.path("err"), GENERIC_WRITE, CREATE_ALWAYS)};
    // A second array, so that a stream left out for the child still has its file handle closed
    // below.
    HANDLE given[] = {handles[0], handles[1], handles[2]};
    for (int fd : closed) {
        given[fd] = nullptr;
    }
    PROCESS_INFORMATION process = {};
    // The failure is kept as text so that the handles are closed before it is thrown on.
    std::string failure;
    try {
        process = start_program(command[0], line, folder, given[0], given[1], given[2]);
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    for (HANDLE h : handles) {
        CloseHandle(h);
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    // Its input is a file, so it ends by itself; one that hangs is ended and the case fails.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess does not wait for the end, and files the process still holds open could
        // keep the temporary folder from being removed.
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        throw std::runtime_error(command[0] + " did not end within a minute");
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ProgramRun run;
    run.output = read_text(io.path("out"));
    run.errors = read_text(io.path("err"));
    // Codes from 0x80000000 up turn negative: 0xC0000005, an access violation, gives -1073741819.
    run.status = static_cast<int>(code);
    return run;
}
