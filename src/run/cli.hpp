#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/mirror_transform.hpp"

namespace ambimod {

inline constexpr std::string_view default_plane_text = "0 0 1 0";

struct CommandLine {
    MirrorPlane plane;  ///< the plane given, or the default plane z = 0
    std::string file;
};

/// Either the settings of a run, or what to print and the exit status (help, version, usage
/// errors).
struct CommandLineOutcome {
    std::optional<CommandLine> settings;
    std::string standard_output;
    std::string standard_error;
    int exit_status = 0;
};

/// `arguments` are the words after the program name; `program_name` is the invocation name
/// shown in the usage line.
CommandLineOutcome parse_command_line(const std::vector<std::string>& arguments,
                                      std::string_view program_name);

}  // namespace ambimod
