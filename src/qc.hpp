#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "mode.hpp"
#include "output_stream.hpp"

namespace ambimod {

struct QcCommand {
    std::string name;               ///< the command word after '$', case kept
    std::vector<std::string> args;  ///< quotes removed; inline brace groups as "{ ... }"
    std::vector<std::string> block; ///< the lines of the brace block; empty when none
};

struct QcFile {
    std::vector<QcCommand> commands;
};

/// Reads a whole compile script by the rules of `mode`. Error: "Could not parse QC file: End of
/// file".
Result<QcFile> parse_qc(std::string_view text, Mode mode = Mode::classic);

struct WordList {
    std::vector<std::string> words;
    std::string_view rest;  ///< the text from the end of the last word read
};

/// Splits a text into words (blanks skipped, quotes removed) until no word follows.
WordList word_list(std::string_view text);

/// Writes the script in the canonical layout; stops at the first failed write.
Result<void> write_qc(OutputStream& out, const QcFile& script);

}  // namespace ambimod
