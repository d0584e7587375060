#include "run/console_prompt.hpp"

#ifdef _WIN32
#include <windows.h>

#include "io/standard_streams.hpp"
#endif

namespace ambimod {

bool should_prompt_before_exit(const ConsoleFacts& facts) {
    return facts.processes_on_console == 1 && facts.input_is_console && !facts.runs_under_wine;
}

void prompt_before_exit_if_alone() {
#ifdef _WIN32
    ConsoleFacts facts;
    DWORD processes[2];
    facts.processes_on_console = GetConsoleProcessList(processes, 2);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    facts.input_is_console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
    // Only Wine's ntdll has this export.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    facts.runs_under_wine =
        ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!should_prompt_before_exit(facts)) return;

    write_standard(2, "Press Enter to close this window.");
    // The console's line mode delivers nothing until Enter; a closed input ends the wait too.
    wchar_t buffer[64];
    DWORD read = 0;
    while (ReadConsoleW(input, buffer, 64, &read, nullptr) && read > 0) {
        if (buffer[read - 1] == L'\n' || buffer[read - 1] == L'\r') return;
    }
#endif
}

}  // namespace ambimod
