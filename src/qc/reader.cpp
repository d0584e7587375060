#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "io/ascii.hpp"
#include "qc/qc.hpp"

namespace ambimod {
namespace {

constexpr std::string_view parse_error = "Could not parse QC file: End of file";

// Length of the Unicode White_Space character (UTF-8) that starts at `pos`, or 0.
std::size_t space_length_at(std::string_view s, std::size_t pos) {
    const std::size_t left = s.size() - pos;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    if ((lead >= 0x09 && lead <= 0x0D) || lead == 0x20) return 1;
    if (lead == 0xC2 && left >= 2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
    if (left < 3) return 0;
    const unsigned char b1 = byte(1), b2 = byte(2);
    switch (lead) {
        case 0xE1:  // U+1680
            return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
        case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
            if (b1 == 0x80 &&
                ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
                return 3;
            }
            return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
        case 0xE3:  // U+3000
            return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
        default:
            return 0;
    }
}

std::size_t trailing_space_length(std::string_view s) {
    const std::size_t n = s.size();
    if (space_length_at(s, n - 1) == 1) return 1;
    if (n >= 2 && space_length_at(s, n - 2) == 2) return 2;
    if (n >= 3 && space_length_at(s, n - 3) == 3) return 3;
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const std::size_t length = space_length_at(s, 0);
        if (length == 0) break;
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        const std::size_t length = trailing_space_length(s);
        if (length == 0) break;
        s.remove_suffix(length);
    }
    return s;
}

bool line_break(char c) {
    return c == '\r' || c == '\n';
}

// An argument or block line while a command is being read: a view of the text, turned into a
// string only once the command has matched. A brace group is stored as "{ " + text + " }".
struct Piece {
    std::string_view text;
    bool group = false;
    bool quoted = false;
};

std::string to_string(Piece piece) {
    if (!piece.group) return std::string(piece.text);
    std::string out;
    out.reserve(piece.text.size() + 4);
    out.append("{ ").append(piece.text).append(" }");
    return out;
}

struct PieceMatch {
    Piece piece;
    std::size_t end;
};

// Whether "\\" ends the line (blanks after it allowed): the next line continues it.
bool continues(std::string_view line) {
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    return line.ends_with("\\\\");
}

// Extended mode reads the scripts people write: the end of the text also ends the last line,
// "//" that begins a word starts a comment, brace groups nest inside blocks, and $definemacro
// is kept as written.
class QcReader {
  public:
    QcReader(std::string_view text, Mode mode)
        : text_(text),
          extended_(mode == Mode::extended),
          end_(extended_ ? TextEnd::ends_line : TextEnd::strict) {}

    Result<QcFile> read() {
        QcFile script;
        std::size_t pos = 0;
        while (true) {
            const std::size_t start = skip_empty(pos);
            std::optional<std::size_t> end;
            if (extended_) end = macro(start, script);
            if (!end) end = block_command(start, script);
            if (!end && unreadable_block_) return failure(start);
            if (!end) end = line_command(start, script);
            if (!end) break;
            pos = *end;
        }
        const std::size_t stop = skip_empty(pos);
        if (stop != text_.size()) return failure(stop);
        return script;
    }

    // Extended mode: the text as the lines of a block that the end of the text closes.
    Result<std::vector<std::string>> read_block_lines(std::vector<QcSpan>* places) {
        const BlockEnd end = nested_block_lines(0);
        if (skip_empty(end.at) != text_.size()) {
            return std::unexpected(failure(end.at).error());
        }
        std::vector<std::string> lines;
        lines.reserve(block_.size());
        for (Piece piece : block_) lines.push_back(to_string(piece));
        if (places != nullptr) spans(block_, *places);
        return lines;
    }

  private:
    Result<QcFile> failure(std::size_t at) const {
        return std::unexpected(Error{std::string(parse_error), {}, line_number(text_, at)});
    }

    std::size_t skip_empty(std::size_t pos) { return empty_lines(text_, pos, end_, &comments_); }

    // In extended mode, "//" at `pos` that begins a word.
    bool comment_at(std::size_t pos) const {
        return extended_ && text_.substr(pos, 2) == "//" &&
               (pos == 0 || is_word_separator(text_[pos - 1]));
    }

    // The words of `word_list` from `pos`, appended to `args_`; gives the end of the last word.
    std::size_t read_words(std::size_t pos) {
        while (true) {
            const std::size_t start = skip_blanks(text_, pos);
            if (comment_at(start)) break;
            const std::optional<WordMatch> next = word(text_, start);
            if (!next) break;
            args_.push_back({next->word, false, text_[start] == '"'});
            pos = next->end;
        }
        return pos;
    }

    struct NameMatch {
        std::string_view name;
        std::size_t end;
    };

    std::optional<NameMatch> command_name(std::size_t pos) const {
        pos = skip_blanks(text_, pos);
        if (pos >= text_.size() || text_[pos] != '$') return std::nullopt;
        std::size_t end = pos + 1;
        while (end < text_.size() && !is_word_separator(text_[end])) ++end;
        if (end == pos + 1) return std::nullopt;
        return NameMatch{text_.substr(pos + 1, end - pos - 1), end};
    }

    // The brace, one or more characters other than CR, LF and '}', and the closing brace.
    std::optional<PieceMatch> inline_group(std::size_t pos) const {
        if (pos >= text_.size() || text_[pos] != '{') return std::nullopt;
        std::size_t end = pos + 1;
        while (end < text_.size() && !line_break(text_[end]) && text_[end] != '}') ++end;
        if (end == pos + 1 || end >= text_.size() || text_[end] != '}') return std::nullopt;
        return PieceMatch{{text_.substr(pos + 1, end - pos - 1), true}, end + 1};
    }

    // A brace group that may span lines, its content trimmed, then the blanks after it.
    std::optional<PieceMatch> block_group(std::size_t pos) {
        pos = skip_blanks(text_, pos);
        if (pos >= text_.size() || text_[pos] != '{') return std::nullopt;
        const std::size_t close = next_close_brace(pos + 1);
        if (close == pos + 1 || close >= text_.size()) return std::nullopt;
        const std::string_view content = text_.substr(pos + 1, close - pos - 1);
        return PieceMatch{{trim(content), true}, skip_blanks(text_, close + 1)};
    }

    // The rest of the line up to CR, LF or '}', trimmed; comments stay part of it.
    std::optional<PieceMatch> block_text(std::size_t pos) const {
        std::size_t end = pos;
        while (end < text_.size() && !line_break(text_[end]) && text_[end] != '}') ++end;
        const std::string_view line = trim(text_.substr(pos, end - pos));
        if (line.empty()) return std::nullopt;
        return PieceMatch{{line, false}, end};
    }

    std::optional<PieceMatch> block_line(std::size_t pos) {
        if (auto group = block_group(pos)) return group;
        return block_text(pos);
    }

    // Every block line that opens a group but never closes it would search to the end of the
    // text again; the last answer stays valid while the search starts inside its range.
    std::size_t next_close_brace(std::size_t pos) {
        if (pos < close_search_from_ || pos > close_found_) {
            close_search_from_ = pos;
            close_found_ = std::min(text_.find('}', pos), text_.size());
        }
        return close_found_;
    }

    // Where the lines of a block stopped: at its closing brace, or where no further line reads.
    struct BlockEnd {
        std::size_t at;
        bool closed;
    };

    BlockEnd block_lines(std::size_t pos) {
        while (auto line = block_line(skip_empty(pos))) {
            block_.push_back(line->piece);
            pos = line->end;
        }
        pos = skip_blanks(text_, skip_empty(pos));
        return {pos, pos < text_.size() && text_[pos] == '}'};
    }

    struct NestedLine {
        std::string_view text;
        std::size_t end;
        std::size_t opens;  // the groups it leaves open
    };

    // Extended mode: the rest of the line up to a comment or the '}' of a group opened before
    // it, trimmed; braces between quotes do not count.
    std::optional<NestedLine> nested_line(std::size_t pos) const {
        std::size_t opens = 0;
        bool quoted = false;
        std::size_t end = pos;
        for (; end < text_.size() && !line_break(text_[end]); ++end) {
            const char c = text_[end];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted) {
                continue;
            } else if (c == '{') {
                ++opens;
            } else if (c == '}') {
                if (opens == 0) break;
                --opens;
            } else if (c == '/' && comment_at(end)) {
                break;
            }
        }
        const std::string_view line = trim(text_.substr(pos, end - pos));
        if (line.empty()) return std::nullopt;
        return NestedLine{line, end, opens};
    }

    // Extended mode: one block line per line of text; a group that a line leaves open holds the
    // lines after it up to its closing brace, which is a block line "}" of its own.
    BlockEnd nested_block_lines(std::size_t pos) {
        std::size_t depth = 0;
        while (true) {
            const std::size_t start = skip_blanks(text_, skip_empty(pos));
            if (start < text_.size() && text_[start] == '}') {
                if (depth == 0) return {start, true};
                block_.push_back({text_.substr(start, 1), false});
                --depth;
                pos = start + 1;
                continue;
            }
            const std::optional<NestedLine> line = nested_line(start);
            if (!line) return {start, false};
            block_.push_back({line->text, false});
            depth += line->opens;
            pos = line->end;
        }
    }

    std::optional<std::size_t> block_command(std::size_t pos, QcFile& script) {
        const std::optional<NameMatch> name = command_name(pos);
        if (!name) return std::nullopt;
        args_.clear();
        block_.clear();
        pos = read_words(name->end);
        pos = skip_blanks(text_, skip_empty(pos));
        if (pos >= text_.size() || text_[pos] != '{') return std::nullopt;
        const std::size_t brace = pos;
        const BlockEnd lines = extended_ ? nested_block_lines(brace + 1) : block_lines(brace + 1);
        std::optional<std::size_t> end;
        if (lines.closed) end = empty_line(text_, lines.at + 1, end_, &comments_);
        if (!end) {
            // In extended mode a block that fails past the line of its opening brace is no
            // line-form command either: the line form would end on that line, and each command
            // after it could scan the same lines again.
            unreadable_block_ = extended_ && text_.find_first_of("\r\n", brace) < lines.at;
            return std::nullopt;
        }
        append(script, name->name, lines.at + 1);
        return end;
    }

    // Extended mode: $definemacro and every line after it that the line before continues with
    // "\\", kept as written: the body is a template the compiler fills in, not commands.
    std::optional<std::size_t> macro(std::size_t pos, QcFile& script) {
        const std::optional<NameMatch> name = command_name(pos);
        if (!name || !equals_ignoring_case(name->name, "definemacro")) return std::nullopt;
        std::size_t line_end = name->end;
        for (std::size_t start = name->end;; start = line_end + 2) {
            line_end = std::min(text_.find("\r\n", start), text_.size());
            if (line_end == text_.size() || !continues(text_.substr(start, line_end - start))) {
                break;
            }
        }
        QcCommand& command = script.commands.emplace_back();
        command.name = name->name;
        command.verbatim = text_.substr(name->end, line_end - name->end);
        command.place.begin = offset(name->name) - 1;
        command.place.end = line_end;
        return line_end;
    }

    std::optional<std::size_t> line_command(std::size_t pos, QcFile& script) {
        const std::optional<NameMatch> name = command_name(pos);
        if (!name) return std::nullopt;
        args_.clear();
        block_.clear();
        pos = name->end;
        while (true) {
            const std::size_t start = skip_blanks(text_, pos);
            if (comment_at(start)) break;
            if (auto group = inline_group(start)) {
                args_.push_back(group->piece);
                pos = group->end;
            } else if (auto next = word(text_, start)) {
                args_.push_back({next->word, false, text_[start] == '"'});
                pos = next->end;
            } else {
                break;
            }
        }
        append(script, name->name, pos);
        return pos;
    }

    // `end` is where the command ends in the text.
    void append(QcFile& script, std::string_view name, std::size_t end) {
        QcCommand& command = script.commands.emplace_back();
        command.name = name;
        command.args.reserve(args_.size());
        for (Piece piece : args_) command.args.push_back(to_string(piece));
        command.block.reserve(block_.size());
        for (Piece piece : block_) command.block.push_back(to_string(piece));
        if (extended_) {
            command.place.begin = offset(name) - 1;  // its '$'
            command.place.end = end;
            spans(args_, command.place.args);
            spans(block_, command.place.block);
        }
    }

    std::size_t offset(std::string_view piece) const {
        return static_cast<std::size_t>(piece.data() - text_.data());
    }

    void spans(const std::vector<Piece>& pieces, std::vector<QcSpan>& out) const {
        out.reserve(pieces.size());
        for (Piece piece : pieces) {
            const std::size_t begin = offset(piece.text);
            const QcSpan::Kind kind = piece.group    ? QcSpan::Kind::group
                                      : piece.quoted ? QcSpan::Kind::quoted
                                                     : QcSpan::Kind::bare;
            out.push_back({begin, begin + piece.text.size(), kind});
        }
    }

    std::string_view text_;
    const bool extended_;
    const TextEnd end_;
    bool unreadable_block_ = false;  // the read ends where the last block form began
    CommentCloseMemo comments_;
    // Scratch lists reused by every command, so a block form that fails costs no allocation.
    std::vector<Piece> args_;
    std::vector<Piece> block_;
    std::size_t close_search_from_ = std::string_view::npos;
    std::size_t close_found_ = 0;
};

}  // namespace

Result<QcFile> parse_qc(std::string_view text, Mode mode) {
    return QcReader(text, mode).read();
}

Result<std::vector<std::string>> parse_qc_block_lines(std::string_view text,
                                                      std::vector<QcSpan>* spans) {
    return QcReader(text, Mode::extended).read_block_lines(spans);
}

}  // namespace ambimod
