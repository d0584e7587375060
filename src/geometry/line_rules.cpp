/*
 * Matches comments, empty lines and words at a position in a text, and converts line ends to the
 * one form these matchers accept. empty_line combines the two comment rules, empty_lines repeats
 * it, and word_list repeats word. Only CR LF ends a line here, so a text with bare LFs has to pass
 * through normalise_line_ends first. The words that `word` gives are views, so the text must
 * outlive them.
 */
#include "geometry/line_rules.hpp"

#include <utility>

namespace ambimod {

std::optional<std::size_t> block_comment(std::string_view text, std::size_t pos,
                                         CommentCloseMemo* memo) {
    std::size_t start = skip_blanks(text, pos);
    if (text.substr(start, 2) != "/*") return std::nullopt;
    std::size_t from = start + 2;
    std::size_t close;
    // The first "*/" after an earlier start is also the first after every later start up to it.
    if (memo != nullptr && memo->searched_from <= from &&
        (memo->found == std::string_view::npos || from <= memo->found)) {
        // A failed search is reused too, as npos. With searched_from 2 and found 40, a start at 10
        // takes 40, while one at 41 searches again.
        close = memo->found;
    } else {
        close = text.find("*/", from);
        if (memo != nullptr) *memo = {from, close};
    }
    if (close == std::string_view::npos) return std::nullopt;
    return close + 2;
}

std::optional<std::size_t> line_comment(std::string_view text, std::size_t pos, TextEnd end) {
    std::size_t start = skip_blanks(text, pos);
    std::string_view rest = text.substr(start);
    if (!(rest.starts_with("//") || rest.starts_with('#') || rest.starts_with(';'))) {
        return std::nullopt;
    }
    std::size_t line_end = text.find("\r\n", start);
    // Points at the CR, not past it: empty_line still has to see the line end.
    if (line_end != std::string_view::npos) return line_end;
    if (end == TextEnd::ends_line) return text.size();
    return std::nullopt;
}

std::optional<std::size_t> empty_line(std::string_view text, std::size_t pos, TextEnd end,
                                      CommentCloseMemo* memo) {
    pos = skip_blanks(text, pos);
    // Most lines hold data or end right here; neither needs the comment rules.
    if (pos < text.size()) {
        const char c = text[pos];
        if (c == '\r') {
            if (pos + 1 < text.size() && text[pos + 1] == '\n') return pos + 2;
        } else if (c != '/' && c != '#' && c != ';') {
            return std::nullopt;
        }
    }
    // Either comment may be missing, and `pos` then stays. A block comment can span lines, so one
    // match may cover several of them.
    if (auto after = block_comment(text, pos, memo)) pos = *after;
    pos = skip_blanks(text, pos);
    if (auto after = line_comment(text, pos, end)) pos = *after;
    if (at_crlf(text, pos)) return pos + 2;
    if (end == TextEnd::ends_line && pos == text.size()) return pos;
    return std::nullopt;
}

std::size_t empty_lines(std::string_view text, std::size_t pos, TextEnd end,
                        CommentCloseMemo* memo) {
    while (pos < text.size()) {
        // A match from inside the text moves forward, by a CR LF or to the end; the loop condition
        // stops there, where empty_line could match without moving.
        auto after = empty_line(text, pos, end, memo);
        if (!after) break;
        pos = *after;
    }
    return pos;
}

std::optional<WordMatch> word(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == '"') {
        std::size_t close = text.find('"', pos + 1);
        // An unclosed quote gives no word at all, so word_list stops in front of it.
        if (close == std::string_view::npos) return std::nullopt;
        return WordMatch{text.substr(pos + 1, close - pos - 1), close + 1};
    }
    std::size_t end = pos;
    while (end < text.size() && !is_word_separator(text[end])) ++end;
    if (end == pos) return std::nullopt;
    return WordMatch{text.substr(pos, end - pos), end};
}

LineEnds normalise_line_ends(std::string& text, bool note_added_crs) {
    LineEnds ends;
    ends.byte_order_mark = text.starts_with(byte_order_mark);
    const std::size_t start = ends.byte_order_mark ? byte_order_mark.size() : 0;
    const std::size_t first_lf = text.find('\n', start);
    ends.bare_lf =
        first_lf != std::string::npos && (first_lf == start || text[first_lf - 1] != '\r');
    // The size test comes first because back() needs a non-empty text.
    ends.last_line_ended = text.size() == start || text.back() == '\n';
    std::size_t bare = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == start || text[i - 1] != '\r')) ++bare;
    }
    // A byte-order mark alone still forces the rebuild, since the copy below is what drops it.
    if (start == 0 && bare == 0) return ends;
    if (note_added_crs) ends.added_crs.reserve(bare);
    std::string out;
    out.reserve(text.size() - start + bare);
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == start || text[i - 1] != '\r')) {
            // Taken before the CR is appended, so it is that CR's own position: "a\nb\n" becomes
            // "a\r\nb\r\n" with positions 1 and 4.
            if (note_added_crs) ends.added_crs.push_back(out.size());
            out += '\r';
        }
        out += text[i];
    }
    text = std::move(out);
    return ends;
}

std::size_t line_number(std::string_view text, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i + 1 < pos && i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') ++line;
    }
    return line;
}

WordList word_list(std::string_view text) {
    WordList list;
    std::size_t pos = 0;
    // Also stops at a line end or a brace. `a "b c" {` gives the words a and b c, and `rest` keeps
    // the blank before the brace.
    while (auto next = word(text, skip_blanks(text, pos))) {
        list.words.emplace_back(next->word);
        pos = next->end;
    }
    list.rest = text.substr(pos);
    return list;
}

}  // namespace ambimod
