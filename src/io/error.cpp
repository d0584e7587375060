/*
 * Builds the text shown for a failed run; a single cause is listed bare, several are numbered from
 * 0.
 */
#include "io/error.hpp"

#include <cstdio>

namespace ambimod {
namespace {

// Copies the text line by line and puts the indent after every newline, so the caller writes the
// first line's lead itself.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
    std::size_t start = 0;
    while (true) {
        std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            out += text.substr(start);
            return;
        }
        out += text.substr(start, newline + 1 - start);
        out += indent;
        start = newline + 1;
    }
}

}  // namespace

std::string format_error_report(const Error& error) {
    std::string out = "Error: " + error.message + "\n";
    if (error.causes.empty()) return out;
    out += "\nCaused by:\n";
    if (error.causes.size() == 1) {
        out += "    ";
        append_indented(out, error.causes.front(), "    ");
        out += "\n";
        return out;
    }
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
        char number[32];
        // Five digits, a colon and a blank make 7 characters, matching the 7-blank indent of
        // continuation lines.
        std::snprintf(number, sizeof number, "%5zu: ", i);
        out += number;
        append_indented(out, error.causes[i], "       ");
        out += "\n";
    }
    return out;
}

}  // namespace ambimod
