// Process entry: start the log, read the command line, run, report, exit status.
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/disk_file_system.hpp"
#include "io/error.hpp"
#include "io/log.hpp"
#include "io/mode.hpp"
#include "io/path.hpp"
#include "io/standard_streams.hpp"
#include "run/cli.hpp"
#include "run/console_prompt.hpp"
#include "run/driver.hpp"

#ifdef _WIN32
#include "io/wide_text.hpp"
#endif

namespace {

std::string_view program_name(std::string_view argv0) {
    std::size_t separator = argv0.find_last_of("/\\");
    return separator == std::string_view::npos ? argv0 : argv0.substr(separator + 1);
}

// Failures are reported as errors of the run: a write that fails with "File too large" instead
// of a silent kill by SIGXFSZ, and a closed standard error pipe never stops the work.
void ignore_signals() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int report_failure(const ambimod::Error& error) {
    (void)ambimod::write_standard(2, ambimod::format_error_report(error));
    return 1;
}

// `words` are the process arguments as UTF-8 (on POSIX: as the system gave them), the program
// name first.
int run_process(const std::vector<std::string>& words) {
    using namespace ambimod;
    ignore_signals();
    start_log(std::getenv("AMBIMOD_LOG"), prepare_standard_streams());
    const Result<Mode> mode = mode_from_setting(std::getenv("AMBIMOD_EXTENDED"));

    std::string_view invoked = words.empty() ? "ambimod" : program_name(words.front());
    std::vector<std::string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
    CommandLineOutcome command_line = parse_command_line(arguments, invoked);
    if (!command_line.settings) {
        // Help or version that did not reach standard output is a failure, not a success.
        if (Result<void> shown = write_standard(1, command_line.standard_output); !shown) {
            return report_failure(shown.error());
        }
        (void)write_standard(2, command_line.standard_error);
        return command_line.exit_status;
    }
    if (!mode) return report_failure(mode.error());

    const std::string& input_path = command_line.settings->file;
    // The base directory comes from the path as given, so a file dropped onto the program from
    // a file manager (an absolute path, any working directory) resolves its references beside it.
    const RunSettings settings{command_line.settings->plane, input_path, base_directory(input_path),
                               *mode};
    // Extended mode leaves nothing new behind when a run does not complete, interrupted too.
    if (*mode == Mode::extended) remove_outputs_on_interrupt();
    DiskFileSystem disk;
    Result<void> outcome = run(settings, disk);
    if (!outcome) return report_failure(outcome.error());
    return 0;
}

}  // namespace

#ifdef _WIN32
// The wide entry point: arguments as UTF-16, whatever the system's code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) words.push_back(ambimod::utf8_from_wide(argv[i]));
    int status = run_process(words);
    ambimod::prompt_before_exit_if_alone();  // a window Explorer opened stays until it is read
    return status;
}
#else
int main(int argc, char** argv) {
    return run_process(std::vector<std::string>(argv, argv + argc));
}
#endif
