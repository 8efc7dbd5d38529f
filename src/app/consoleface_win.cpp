// dialtally.com, the console face of dialtally.exe. dialtally.exe is a windowed program: a
// console that starts it does not wait for it, and what it writes goes nowhere. A console
// (cmd.exe, PowerShell, a scheduled task's script) that runs "dialtally" runs this file
// instead, which Windows tries before the .exe: it starts dialtally.exe beside it with the same
// arguments and the console's own input, output and error, waits for it and ends with its exit
// status. Without arguments (the window) it does not wait.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// What follows the program's own name in a command line, as the system splits it: a name in
// quotes ends at the next quote, else at the first blank.
const wchar_t* argumentsOf(const wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        return *line ? line + 1 : line;
    }
    while (*line && *line != L' ' && *line != L'\t')
        ++line;
    return line;
}

// The handle, as the child may inherit it (a null or invalid one stays as it is).
HANDLE inheritable(DWORD which)
{
    HANDLE handle = GetStdHandle(which), copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return handle;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return handle;
    return copy;
}

} // namespace

int wmain()
{
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (n == 0)
            return 1;
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const std::wstring exe = self.substr(0, self.find_last_of(L'.')) + L".exe";
    const wchar_t* arguments = argumentsOf(GetCommandLineW());
    std::wstring line = L"\"" + exe + L"\"" + arguments;
    const bool window = arguments[std::wcsspn(arguments, L" \t")] == L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fwprintf(stderr, L"dialtally: cannot start %ls (error %lu)\n", exe.c_str(),
                      GetLastError());
        return 1;
    }
    DWORD status = 0;
    if (!window) {
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, &status))
            status = 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}
