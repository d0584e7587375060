/*
 * Breaks a $sequence or $animation command into words that remember where they stand, then sorts
 * those words into options with their arguments and words that may name files. The word list is
 * built first, from the command line and then the block, leaving out brace groups. The scan walks
 * that list once against the two keyword tables and reports its findings as indices into it. A
 * candidate is only a possible file: the caller still checks it against known names and existing
 * files.
 */
#include "qc/sequence_options.hpp"

#include <algorithm>
#include <string>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"

namespace ambimod {
namespace {

// Names are written in lower case because the lookup lowers only the word it is given.
struct FixedOption {
    std::string_view name;
    std::size_t arguments;
};

// Options whose arguments are counted: a word among them is never a file.
constexpr FixedOption fixed_options[] = {
    {"blend", 3},
    {"calcblend", 3},
    {"origin", 3},
    {"angles", 3},
    {"pivot", 3},
    {"iklock", 3},
    {"counterrotateto", 4},
    {"matchblend", 5},
    {"blendlayer", 5},
    {"poseparameter", 1},  // follows a blendlayer
    {"frame", 2},
    {"frames", 2},
    {"transition", 2},
    {"rtransition", 2},
    {"subtract", 2},
    {"presubtract", 2},
    {"activity", 2},
    {"localhierarchy", 2},
    {"event", 2},  // GoldSrc writes its events as brace groups
    {"fps", 1},
    {"rotate", 1},
    {"scale", 1},
    {"node", 1},
    {"blendwidth", 1},
    {"blendref", 1},
    {"blendcomp", 1},
    {"blendcenter", 1},
    {"posecycle", 1},
    {"addlayer", 1},
    {"weightlist", 1},
    {"cmdlist", 1},
    {"fadein", 1},
    {"fadeout", 1},
    {"exitphase", 1},
    {"numframes", 1},
    {"activitymodifier", 1},
    {"match", 1},
    {"worldspaceblend", 1},
    {"worldspaceblendloop", 1},
    {"alignto", 1},
    {"rotateto", 1},
    {"counterrotate", 1},
};

// Flags, and options whose arguments vary: the words themselves are never files.
constexpr std::string_view other_keywords[] = {
    "loop",       "snap",   "delta",  "predelta", "autoplay",  "hidden",    "realtime",
    "worldspace", "post",   "x",      "y",        "z",         "xr",        "yr",
    "zr",         "lx",     "ly",     "lz",       "lxr",       "lyr",       "lzr",
    "lm",         "lq",     "ax",     "ay",       "az",        "axr",       "ayr",
    "azr",        "ikrule", "deform", "motion",   "walkframe", "alignbone", "alignboneto",
};

// One word of a block line: a brace stands alone, anything else is a word of the line rules.
struct Token {
    std::size_t begin;
    std::size_t end;
    std::string_view text;
    char brace = 0;  ///< '{' or '}' for a brace, else 0
};

// Gives the next brace or word at or after `pos`, or nothing once the line is used up. Callers
// resume from `end`, which is kept apart from the text because it need not be `begin` plus the
// word's length.
std::optional<Token> next_token(std::string_view line, std::size_t pos) {
    pos = skip_blanks(line, pos);
    while (pos < line.size()) {
        if (line[pos] == '{' || line[pos] == '}')
            return Token{pos, pos + 1, line.substr(pos, 1), line[pos]};
        if (std::optional<WordMatch> w = word(line, pos)) {
            // The word is a view into `line`, so the pointer difference is its offset there.
            return Token{static_cast<std::size_t>(w->word.data() - line.data()), w->end, w->word};
        }
        pos = skip_blanks(line, pos + 1);  // a lone quote
    }
    return std::nullopt;
}

}  // namespace

// An empty result means the word is not a counted option; a flag such as "loop" gives that too.
std::optional<std::size_t> sequence_option_arguments(std::string_view word) {
    if (starts_with_ignoring_case(word, "act_")) return 1;  // the activity's weight
    const std::string lower = lower_ascii(word);
    for (const FixedOption& option : fixed_options) {
        if (option.name == lower) return option.arguments;
    }
    return std::nullopt;
}

bool is_sequence_keyword(std::string_view word) {
    if (sequence_option_arguments(word)) return true;
    const std::string lower = lower_ascii(word);
    for (std::string_view keyword : other_keywords) {
        if (keyword == lower) return true;
    }
    return false;
}

std::vector<SequenceWord> sequence_words(const QcCommand& command, std::size_t first_argument,
                                         bool skip_first_block_word) {
    std::vector<SequenceWord> words;
    for (std::size_t i = first_argument; i < command.args.size(); ++i) {
        // An argument that opens with a brace is passed over whole and does not touch the depth
        // counted below.
        if (command.args[i].starts_with('{')) continue;
        words.push_back({SequenceWord::command_line, i, command.args[i]});
    }
    std::size_t depth = 0;  // groups stay open across block lines
    bool skip = skip_first_block_word;
    for (std::size_t line = 0; line < command.block.size(); ++line) {
        const std::string_view text = command.block[line];
        for (std::optional<Token> t = next_token(text, 0); t; t = next_token(text, t->end)) {
            if (t->brace == '{') {
                ++depth;
            } else if (t->brace == '}') {
                // A stray closing brace is ignored: the unsigned depth would wrap round and hide
                // every later word.
                if (depth > 0) --depth;
            } else if (skip) {
                skip = false;
            } else if (depth == 0) {
                words.push_back({line, t->begin, t->text});
            }
        }
        // The skip applies to the first block line only, even when that line held no word.
        skip = false;
    }
    return words;
}

// The indices stay valid only while `words` is unchanged, so a caller drops the sequence's own
// file word before scanning.
SequenceScan scan_sequence_words(const std::vector<SequenceWord>& words) {
    SequenceScan scan;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view text = words[i].text;
        if (std::optional<std::size_t> count = sequence_option_arguments(text)) {
            // An option near the end takes what is left: "blend" at index 2 of 5 words takes 2,
            // not 3.
            const std::size_t taken = std::min(*count, words.size() - i - 1);
            scan.options.push_back({i, taken});
            // Steps over the arguments so they cannot become candidates. In a1 a2 blend XR -25 25
            // a3, "blend" at 2 moves i to 5, the loop goes on at 6, and the candidates are 0, 1
            // and 6.
            i += taken;
            continue;
        }
        if (text.empty() || is_sequence_keyword(text) || read_number(text)) continue;
        scan.candidates.push_back(i);
    }
    return scan;
}

}  // namespace ambimod
