#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/error.hpp"
#include "io/mode.hpp"
#include "io/output_stream.hpp"

namespace ambimod {

struct QcCommand {
    std::string name;               ///< the command word after '$', case kept
    std::vector<std::string> args;  ///< quotes removed; inline brace groups as "{ ... }"
    /// The lines of the brace block, trimmed; empty when none. The block's own braces are not
    /// stored. In extended mode groups nest: each line of text is one block line, a line that
    /// leaves groups open (`"prop_data" {`, `{`) is followed by the lines inside them, and the
    /// brace that closes such a group is a block line "}" of its own. Written back one line
    /// each, they read back the same.
    std::vector<std::string> block;
    /// Extended mode, $definemacro: the text after the name up to the end of the macro's last
    /// continued line, written back unchanged in place of args and block.
    std::string verbatim = {};
};

struct QcFile {
    std::vector<QcCommand> commands;
};

/// Reads a whole compile script by the rules of `mode`. Error: "Could not parse QC file: End of
/// file", with `Error::line` the line where reading stopped.
Result<QcFile> parse_qc(std::string_view text, Mode mode = Mode::classic);

/// Extended mode: a script that a `$model` block includes holds lines of that block, with no
/// command around them. Read as the lines of such a block (see `QcCommand::block`) that the end
/// of the text closes; a '}' that closes no group of the text is an error as in `parse_qc`.
Result<std::vector<std::string>> parse_qc_block_lines(std::string_view text);

/// Writes the script in the canonical layout; stops at the first failed write.
Result<void> write_qc(OutputStream& out, const QcFile& script);

/// Writes the lines of a block, one each, as a script that a block includes.
Result<void> write_qc_block_lines(OutputStream& out, const std::vector<std::string>& lines);

}  // namespace ambimod
