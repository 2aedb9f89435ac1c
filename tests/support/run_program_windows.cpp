#include "support/run_program.h"
#include "support/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

std::wstring wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input, const std::vector<int>& closed,
                       const std::string& inputDevice) {
    TempDir io;
    write_file(io.path("in"), Bytes(input.begin(), input.end()));
    std::wstring line;
    for (const std::string& word : command) {
        // Arguments in the tests hold no quotes, so quoting the ones with blanks is enough.
        bool quote = word.empty() || word.find(' ') != std::string::npos;
        line += (line.empty() ? L"" : L" ") + (quote ? L"\"" + wide(word) + L"\"" : wide(word));
    }
    HANDLE in =
        inheritable(inputDevice.empty() ? io.path("in") : inputDevice, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(io.path("out"), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(io.path("err"), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    for (int fd : closed) {
        (fd == 0 ? start.hStdInput : fd == 1 ? start.hStdOutput : start.hStdError) = nullptr;
    }
    PROCESS_INFORMATION process = {};
    std::wstring app = wide(command[0]);
    // Under wine on a busy machine a start now and then fails before the program runs at all
    // (seen in about one full suite in four); the start is tried again, the run never is.
    BOOL started = FALSE;
    DWORD why = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        started = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 wide(folder).c_str(), &start, &process);
        why = started ? 0 : GetLastError();
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + command[0] + ": error " + std::to_string(why));
    }
    // Its input is a file, so it ends by itself; one that hangs is ended and the case fails.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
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
    run.status = static_cast<int>(code);
    return run;
}
