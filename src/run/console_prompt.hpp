#pragma once

namespace ambimod {

/// What the process knows about the console it runs in.
struct ConsoleFacts {
    /// How many processes share the console (GetConsoleProcessList); 0 when there is none.
    unsigned processes_on_console = 0;
    /// Whether standard input is that console, not a file, a pipe or the NUL device.
    bool input_is_console = false;
    /// Whether the program runs under Wine, whose console is the terminal Wine was started in: the
    /// shell there is no Windows process, so the console looks like the program's alone although
    /// the terminal stays open.
    bool runs_under_wine = false;
};

/// True only when the console is this process's alone and its input is the keyboard: a console
/// that Windows opened for a program started from Explorer, which closes when the program ends.
/// In a terminal the shell shares the console; in a script, a pipe or a test input is redirected.
bool should_prompt_before_exit(const ConsoleFacts& facts);

/// On Windows, when `should_prompt_before_exit` says so, writes "Press Enter to close this
/// window." on standard error and waits for a line on standard input, so the log can be read
/// before the window closes. Elsewhere it does nothing.
void prompt_before_exit_if_alone();

}  // namespace ambimod
