/*
 * Turns the argument words into either run settings or a finished message with an exit status. One
 * left-to-right pass handles the words, and the first help request, version request or error ends
 * it, so later words are never examined. The helpers above the parser build those early outcomes;
 * errors about argument usage share one layout, and unknown long options may gain a spelling hint.
 * Nothing is printed here: the texts travel back in the outcome.
 */
#include "run/cli.hpp"

#include <algorithm>
#include <array>

#include "geometry/mirror_transform.hpp"
#include "run/version.hpp"

namespace ambimod {
namespace {

constexpr std::string_view plane_display = "--mirror-plane <mirror-plane>";

std::string usage_line(std::string_view program_name) {
    return "    " + std::string(program_name) + " [OPTIONS] <file>";
}

std::string help_text(std::string_view program_name) {
    std::string text = std::string("ambimod ") + version + "\n\n";
    text += "USAGE:\n" + usage_line(program_name) + "\n\n";
    text += "FLAGS:\n";
    text += "    -h, --help       Prints help information\n";
    text += "    -V, --version    Prints version information\n\n";
    text += "OPTIONS:\n";
    text +=
        "    -p, --mirror-plane <mirror-plane>     [default: " + std::string(default_plane_text) +
        "]\n\n";
    text += "ARGS:\n";
    text += "    <file>\n";
    return text;
}

// Leaves settings empty, which marks the outcome as one to print instead of a run to start.
CommandLineOutcome usage_error(std::string_view program_name, const std::string& message) {
    CommandLineOutcome outcome;
    outcome.exit_status = 1;
    outcome.standard_error = "error: " + message + "\n\nUSAGE:\n" + usage_line(program_name) +
                             "\n\nFor more information try --help\n";
    return outcome;
}

// Levenshtein distance kept in a single row: before pass i, row[j] is the cost of turning the
// first i - 1 characters of a into the first j of b. For example, "hlep" against "help" gives 2,
// as a swap costs two edits.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because the next column needs this old value as its
            // diagonal.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A long option close enough to what was typed to be offered instead.
std::string suggestion_for(std::string_view typed) {
    constexpr std::array<std::string_view, 3> long_options = {"mirror-plane", "help", "version"};
    // Drops the dashes and any "=value" part. Without '=', find gives npos, and the huge count is
    // clipped to the end of the word.
    std::string_view name = typed.substr(2, typed.find('=') - 2);
    for (std::string_view option : long_options) {
        // The tolerance grows with the option's length: 2 edits for help and version, 4 for
        // mirror-plane. The first option within it wins, even if a later one is closer.
        if (edit_distance(name, option) <= 1 + option.size() / 4) {
            return "\n\tDid you mean --" + std::string(option) + "?";
        }
    }
    return "";
}

CommandLineOutcome unexpected_argument(std::string_view program_name, std::string_view word) {
    std::string message = "Found argument '" + std::string(word) +
                          "' which wasn't expected, or isn't valid in this context";
    if (word.starts_with("--")) message += suggestion_for(word);
    return usage_error(program_name, message);
}

}  // namespace

CommandLineOutcome parse_command_line(const std::vector<std::string>& arguments,
                                      std::string_view program_name) {
    CommandLine settings;
    // The default plane is read like a given one, so both are scaled the same way.
    settings.plane = *parse_plane(default_plane_text);
    bool plane_given = false;
    bool file_given = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Stays empty when the value is missing, which differs from a value given as an empty
        // string.
        std::optional<std::string> plane_value;
        bool is_plane_option = false;
        if (!options_ended && word == "--") {
            options_ended = true;
            continue;
        }
        // A lone "-" is too short to be an option and is taken as the file, as is a dashed word
        // after "--".
        if (!options_ended && word.size() > 1 && word[0] == '-') {
            if (word == "-h" || word == "--help") {
                CommandLineOutcome outcome;
                outcome.standard_output = help_text(program_name);
                return outcome;
            }
            if (word == "-V" || word == "--version") {
                CommandLineOutcome outcome;
                outcome.standard_output = std::string("ambimod ") + version + "\n";
                return outcome;
            }
            if (word == "-p" || word == "--mirror-plane") {
                is_plane_option = true;
                // The next word is always the value, even when it starts with '-'.
                if (i + 1 < arguments.size()) plane_value = arguments[++i];
            } else if (word.starts_with("--mirror-plane=")) {
                is_plane_option = true;
                // 15 is the length of "--mirror-plane=".
                plane_value = word.substr(15);
            } else if (word.starts_with("-p")) {
                is_plane_option = true;
                // A bare "-p" was matched earlier, so word[2] exists here. Both "-p=1 0 0 0" and
                // "-p1 0 0 0" yield "1 0 0 0".
                plane_value = word.substr(word[2] == '=' ? 3 : 2);
            } else {
                return unexpected_argument(program_name, word);
            }
        }
        if (is_plane_option) {
            // Checked before the value, so a repeated option with no value is reported as a
            // repeat.
            if (plane_given) {
                return usage_error(program_name, "The argument '" + std::string(plane_display) +
                                                     "' was provided more than once, but cannot "
                                                     "be used multiple times");
            }
            if (!plane_value) {
                return usage_error(program_name, "The argument '" + std::string(plane_display) +
                                                     "' requires a value but none was supplied");
            }
            Result<MirrorPlane> plane = parse_plane(*plane_value);
            if (!plane) {
                // Built by hand because this message carries no usage block.
                CommandLineOutcome outcome;
                outcome.exit_status = 1;
                outcome.standard_error = "error: Invalid value for '" + std::string(plane_display) +
                                         "': Could not parse plane description\n";
                return outcome;
            }
            plane_given = true;
            settings.plane = *plane;
            continue;
        }
        if (file_given) return unexpected_argument(program_name, word);
        settings.file = word;
        file_given = true;
    }
    if (!file_given) {
        return usage_error(program_name,
                           "The following required arguments were not provided:\n    <file>");
    }
    CommandLineOutcome outcome;
    // The only place settings is filled, reached once a file was given and every word was
    // accepted.
    outcome.settings = std::move(settings);
    return outcome;
}

}  // namespace ambimod
