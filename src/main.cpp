// Process entry: start the log, read the command line, run, report, exit status.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.hpp"
#include "driver.hpp"
#include "error.hpp"
#include "log.hpp"
#include "mirror_transform.hpp"
#include "path.hpp"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

std::string program_name(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "ambimod";
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void write_stream(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ambimod;
    start_log(std::getenv("AMBIMOD_LOG"), isatty(2) != 0);

    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLineOutcome command_line = parse_command_line(arguments, program_name(argv[0]));
    if (!command_line.settings) {
        write_stream(stdout, command_line.standard_output);
        write_stream(stderr, command_line.standard_error);
        return command_line.exit_status;
    }

    // The command line already accepted this text, so reading it again cannot fail.
    Result<MirrorPlane> plane = parse_plane(command_line.settings->plane_text);
    const std::string& input_path = command_line.settings->file;
    Result<void> outcome = run(*plane, input_path, base_directory(input_path));
    if (!outcome) {
        write_stream(stderr, format_error_report(outcome.error()));
        return 1;
    }
    return 0;
}
