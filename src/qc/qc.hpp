#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "io/error.hpp"
#include "io/mode.hpp"
#include "io/output_stream.hpp"

namespace ambimod {

/// Where a word or line stood in the text it was read from: the bytes [begin, end) of its text
/// (a quoted word's without the quotes, a brace group's between its braces, a block line's
/// without the blanks around it).
struct QcSpan {
    enum class Kind : unsigned char { bare, quoted, group };
    std::size_t begin = 0;
    std::size_t end = 0;
    Kind kind = Kind::bare;
};

/// Extended mode: where a command stood in the text it was read from, so that its copy can keep
/// the text's layout. A command of a macro call's expansion stood in the call's place.
struct QcPlace {
    std::size_t begin = 0;  ///< its '$'
    std::size_t end = 0;    ///< after its last argument, or after its block's closing brace
    std::vector<QcSpan> args;
    std::vector<QcSpan> block;
    bool expansion = false;  ///< [begin, end) is the call's; `args` and `block` are empty
};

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
    /// Extended mode: where it was read; empty (`end` 0) in classic mode.
    QcPlace place = {};
};

struct QcFile {
    std::vector<QcCommand> commands;
    /// Extended mode: the places of macro calls whose expansion holds no command.
    std::vector<QcPlace> vanished_calls = {};
};

/// Reads a whole compile script by the rules of `mode`. Error: "Could not parse QC file: End of
/// file", with `Error::line` the line where reading stopped.
Result<QcFile> parse_qc(std::string_view text, Mode mode = Mode::classic);

/// Extended mode: a script that a `$model` block includes holds lines of that block, with no
/// command around them. Read as the lines of such a block (see `QcCommand::block`) that the end
/// of the text closes; a '}' that closes no group of the text is an error as in `parse_qc`.
/// `spans`, when given, receives where each line stood.
Result<std::vector<std::string>> parse_qc_block_lines(std::string_view text,
                                                      std::vector<QcSpan>* spans = nullptr);

/// Writes the script in the canonical layout; stops at the first failed write.
Result<void> write_qc(OutputStream& out, const QcFile& script);

/// Writes the lines of a block, one each, as a script that a block includes.
Result<void> write_qc_block_lines(OutputStream& out, const std::vector<std::string>& lines);

/// One command in the canonical layout without the line end after its last line (and without the
/// blank that `write_qc` puts before it); lines end in `line_end`, and each after the first begins
/// with `indent`.
Result<void> write_qc_command(OutputStream& out, const QcCommand& command,
                              std::string_view line_end, std::string_view indent);

/// The text a script was read from in extended mode: normalised, with how it was stored.
struct QcSource {
    std::string_view text;
    const LineEnds& ends;  ///< with the CRs that normalising added
};

/// Extended mode: writes the script as its source with only the words that changed put in:
/// comments, blank lines, spacing, quoting and line ends stay as read, and every command whose
/// words are the ones read is copied byte for byte. A changed word keeps its quotes (a bare one
/// that needs them gets them); a number that changed only its sign is negated as written and one
/// that reads as the same value stays as written. Words added after the last go after it with
/// one blank. A command whose words cannot be placed so (fewer of them, more or fewer block
/// lines) is written in the canonical layout, with a debug log line; the commands of a macro
/// call's expansion take the call's place, in the canonical layout with its indentation.
Result<void> write_qc_as_read(OutputStream& out, const QcFile& script, const QcSource& source);

/// Extended mode: the lines of a script that a block includes, written as `write_qc_as_read`
/// writes block lines; `spans` are where `parse_qc_block_lines` read them.
Result<void> write_qc_block_lines_as_read(OutputStream& out, const std::vector<std::string>& lines,
                                          const std::vector<QcSpan>& spans, const QcSource& source);

}  // namespace ambimod
