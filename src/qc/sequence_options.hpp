#pragma once

// The words of a $sequence or $animation after its file: options with the arguments they take,
// flags, numbers, and the words that may name further files (blends, grids of a block).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "qc/qc.hpp"

namespace ambimod {

/// The number of arguments a sequence option takes when it takes a fixed number (`blend` 3,
/// `rotate` 1, `ACT_…` 1, …); none for any other word. `word` in any letter case.
std::optional<std::size_t> sequence_option_arguments(std::string_view word);

/// An option or flag word of a sequence, in any letter case: the fixed-count options, the
/// options of other lengths (`ikrule`, `deform`, …) and the flags (`loop`, motion flags, …).
bool is_sequence_keyword(std::string_view word);

/// Where a sequence word stands: command line argument `index` when `line` is `command_line`,
/// else the word at offset `index` of block line `line`.
struct SequenceWord {
    static constexpr std::size_t command_line = static_cast<std::size_t>(-1);
    std::size_t line;
    std::size_t index;
    std::string_view text;  ///< without its quotes
};

/// The words from argument `first_argument` on, then the words of every block line, leaving
/// out brace groups (an argument "{ … }", the words inside a group of the block). With
/// `skip_first_block_word` the first word of the first block line (the file) is left out.
std::vector<SequenceWord> sequence_words(const QcCommand& command, std::size_t first_argument,
                                         bool skip_first_block_word);

/// A fixed-count option among the words: the index of its word and the number of its
/// arguments that follow it (fewer than its count when the words end first).
struct SequenceOption {
    std::size_t at;
    std::size_t arguments;
};

/// The words sorted: fixed-count options, and the words that are no option, flag, option
/// argument or number (the candidates for further files), each by index into `words`.
struct SequenceScan {
    std::vector<SequenceOption> options;
    std::vector<std::size_t> candidates;
};

SequenceScan scan_sequence_words(const std::vector<SequenceWord>& words);

}  // namespace ambimod
