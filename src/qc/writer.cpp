/*
 * Turns script commands back into text on an output stream. The whole-script writer takes the
 * commands in order and passes each to the command writer, which leaves its last line open, so the
 * caller must add the line end. The first failed write ends the work and its error goes up
 * unchanged, with the earlier pieces already handed to the stream.
 */
#include <initializer_list>
#include <string_view>

#include "qc/qc.hpp"

namespace ambimod {
namespace {

Result<void> write_pieces(OutputStream& out, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) {
        if (Result<void> written = out.write(piece); !written) return written;
    }
    return {};
}

}  // namespace

Result<void> write_qc_command(OutputStream& out, const QcCommand& command,
                              std::string_view line_end, std::string_view indent) {
    // Verbatim text wins over arguments and block, and follows the name with no separator, so it
    // must bring its own leading blank.
    if (!command.verbatim.empty()) return write_pieces(out, {"$", command.name, command.verbatim});
    if (auto r = write_pieces(out, {"$", command.name}); !r) return r;
    for (const std::string& arg : command.args) {
        // Inline brace groups go out as they are; everything else is quoted, unescaped.
        const bool group = !arg.empty() && arg.front() == '{';
        // An empty argument is written as "", which keeps the later ones in their positions.
        auto r = group ? write_pieces(out, {" ", arg}) : write_pieces(out, {" \"", arg, "\""});
        if (!r) return r;
    }
    if (command.block.empty()) return {};
    if (auto r = out.write(" {"); !r) return r;
    for (const std::string& line : command.block) {
        // The line end goes before each line, so the brace closes on a line of its own.
        if (auto r = write_pieces(out, {line_end, indent, "    ", line}); !r) return r;
    }
    return write_pieces(out, {line_end, indent, "}"});
}

Result<void> write_qc(OutputStream& out, const QcFile& script) {
    for (const QcCommand& command : script.commands) {
        if (Result<void> written = write_qc_command(out, command, "\r\n", ""); !written) {
            return written;
        }
        // A command line without a block ends in a blank.
        const bool blank = command.verbatim.empty() && command.block.empty();
        // For example, name "body" with argument "a" gives `$body "a" ` and then CRLF.
        if (Result<void> written = out.write(blank ? " \r\n" : "\r\n"); !written) return written;
    }
    return {};
}

Result<void> write_qc_block_lines(OutputStream& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (Result<void> written = write_pieces(out, {line, "\r\n"}); !written) return written;
    }
    return {};
}

}  // namespace ambimod
