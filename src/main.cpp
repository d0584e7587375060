// Process entry: start the log, read the command line, run, report, exit status.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "console_prompt.hpp"
#include "driver.hpp"
#include "error.hpp"
#include "log.hpp"
#include "mirror_transform.hpp"
#include "path.hpp"
#include "standard_streams.hpp"

#ifdef _WIN32
#include "wide_text.hpp"
#endif

namespace {

std::string_view program_name(std::string_view argv0) {
    std::size_t separator = argv0.find_last_of("/\\");
    return separator == std::string_view::npos ? argv0 : argv0.substr(separator + 1);
}

// `words` are the process arguments as UTF-8 (on POSIX: as the system gave them), the program
// name first.
int run_process(const std::vector<std::string>& words) {
    using namespace ambimod;
    start_log(std::getenv("AMBIMOD_LOG"), prepare_standard_streams());

    std::string_view invoked = words.empty() ? "ambimod" : program_name(words.front());
    std::vector<std::string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
    CommandLineOutcome command_line = parse_command_line(arguments, invoked);
    if (!command_line.settings) {
        write_standard(1, command_line.standard_output);
        write_standard(2, command_line.standard_error);
        return command_line.exit_status;
    }

    // The command line already accepted this text, so reading it again cannot fail.
    Result<MirrorPlane> plane = parse_plane(command_line.settings->plane_text);
    const std::string& input_path = command_line.settings->file;
    // The base directory comes from the path as given, so a file dropped onto the program from
    // a file manager (an absolute path, any working directory) resolves its references beside it.
    Result<void> outcome = run(*plane, input_path, base_directory(input_path));
    if (!outcome) {
        write_standard(2, format_error_report(outcome.error()));
        return 1;
    }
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
