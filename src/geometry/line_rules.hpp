#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/ascii.hpp"

namespace ambimod {

// Line rules shared by the SMD and QC readers. Each rule looks at `text` from `pos` on and gives
// the position after what it matched, or nothing (having consumed nothing).

/// Whether the end of the text also ends the last line. The SMD reader says yes: real files end
/// their last line without CR LF. The QC reader keeps CR LF compulsory in classic mode.
enum class TextEnd { strict, ends_line };

/// The seven characters that end a bare word: space, tab, double quote, CR, LF, '{' and '}'.
inline bool is_word_separator(char c) {
    return c == ' ' || c == '\t' || c == '"' || c == '\r' || c == '\n' || c == '{' || c == '}';
}

inline std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

/// CR LF at `pos`; a lone CR or LF is no line end.
inline bool at_crlf(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n';
}

/// The last search for a block comment's closing "*/" in one text. A reader that gives lines
/// back and tries them again keeps one, so that a run of lines opening a comment that never
/// closes does not search to the end of the text from every line.
struct CommentCloseMemo {
    std::size_t searched_from = std::string_view::npos;
    std::size_t found = 0;
};

/// Blanks, "/*", everything up to the first following "*/", and that "*/".
std::optional<std::size_t> block_comment(std::string_view text, std::size_t pos,
                                         CommentCloseMemo* memo = nullptr);

/// Blanks, "//", "#" or ";", then everything up to (not including) the next CR LF. Without a
/// CR LF further on there is no comment, unless the end of the text ends the line.
std::optional<std::size_t> line_comment(std::string_view text, std::size_t pos, TextEnd end);

/// Blanks, an optional block comment, blanks, an optional line comment, then the line end.
std::optional<std::size_t> empty_line(std::string_view text, std::size_t pos, TextEnd end,
                                      CommentCloseMemo* memo = nullptr);

/// Zero or more empty lines; stops at the end of the text.
std::size_t empty_lines(std::string_view text, std::size_t pos, TextEnd end,
                        CommentCloseMemo* memo = nullptr);

struct WordMatch {
    std::string_view word;  ///< for a quoted word, the characters between the quotes
    std::size_t end;        ///< position after the word (after its closing quote)
};

/// A double-quoted text when another double quote follows anywhere later (it may span lines),
/// otherwise a run of one or more characters that are not word separators.
std::optional<WordMatch> word(std::string_view text, std::size_t pos);

struct WordList {
    std::vector<std::string> words;
    std::string_view rest;  ///< the text from the end of the last word read
};

/// Splits a text into words (blanks skipped, quotes removed) until no word follows.
WordList word_list(std::string_view text);

/// Line number (1-based) of `pos`: one more than the CR LF pairs before it.
std::size_t line_number(std::string_view text, std::size_t pos);

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";  ///< UTF-8's

/// How a text was stored before `normalise_line_ends`: what its copy is written with. The
/// defaults are the canonical layout's (CR LF after every line, no byte-order mark).
struct LineEnds {
    bool byte_order_mark = false;  ///< a UTF-8 byte-order mark stood at the very start
    bool bare_lf = false;          ///< its first line end is a bare LF: new lines end so too
    bool last_line_ended = true;   ///< its last line has a line end (or it is empty)
    /// Where normalising put a CR before a bare LF (positions in the normalised text, in
    /// order), when asked for: the text as stored is the normalised one without them.
    std::vector<std::size_t> added_crs = {};

    std::string_view line_end() const { return bare_lf ? "\n" : "\r\n"; }
};

/// Extended mode reads text as editors show it: a UTF-8 byte-order mark at the very start is
/// dropped and every LF without a CR before it becomes CR LF, so both readers keep their one set
/// of rules (a lone CR stays what it is: no line end). Gives how the text was stored; with
/// `note_added_crs` also where each CR was added.
LineEnds normalise_line_ends(std::string& text, bool note_added_crs = false);

}  // namespace ambimod
