// The extended writer that keeps a script's layout: the text the script was read from, copied as
// it was stored, with the words the mirror changed put in their places.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/argument_numbers.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/log.hpp"
#include "qc/command_mirror.hpp"
#include "qc/qc.hpp"

namespace ambimod {
namespace {

using qc_detail::line_words;
using qc_detail::LineWord;

// The source bytes [begin, end) replaced by `text`.
struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// A word written bare would not read back as itself: it is empty, holds a separator, or would
// begin a comment.
bool needs_quotes(std::string_view word) {
    return word.empty() || word.starts_with("//") ||
           std::any_of(word.begin(), word.end(), is_word_separator);
}

// A number the mirror kept (the same value) stays as written; one it only negated is negated as
// written. None when the word is no such number.
std::optional<std::string> number_as_written(std::string_view old_text, std::string_view text) {
    const Result<float> old_value = read_number(old_text);
    if (!old_value) return std::nullopt;
    const Result<float> value = read_number(text);
    if (!value) return std::nullopt;
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    if (bits(*old_value) == bits(*value)) return std::string(old_text);
    if (bits(-*old_value) == bits(*value)) return negated_text(old_text, *old_value);
    return std::nullopt;
}

// The text that takes the place of a word read from `old_text` (its quotes, when it had them,
// stay around it).
std::string word_text(std::string_view old_text, const std::string& text, bool quoted) {
    if (std::optional<std::string> number = number_as_written(old_text, text)) return *number;
    if (quoted || !needs_quotes(text)) return text;
    return "\"" + text + "\"";
}

// What stands between the words of a block line besides blanks and quotes, gap by gap: two lines
// of this shape differ only in their words.
std::string gaps(std::string_view line, const std::vector<LineWord>& words) {
    std::string shape;
    std::size_t pos = 0;
    const auto gap = [&](std::size_t end) {
        for (; pos < end; ++pos) {
            if (!is_blank(line[pos]) && line[pos] != '"') shape += line[pos];
        }
        shape += '|';
    };
    for (const LineWord& word : words) {
        gap(word.begin);
        pos = word.begin + word.text.size();
    }
    gap(line.size());
    return shape;
}

class LayoutWriter {
  public:
    LayoutWriter(OutputStream& out, const QcSource& source)
        : out_(out), text_(source.text), ends_(source.ends) {}

    Result<void> script(const QcFile& script) {
        if (Result<void> r = start(); !r) return r;
        const std::vector<QcCommand>& commands = script.commands;
        auto vanished = script.vanished_calls.begin();
        for (std::size_t i = 0; i < commands.size();) {
            const QcPlace& place = commands[i].place;
            // A call that expanded to nothing leaves its line.
            for (; vanished != script.vanished_calls.end() && vanished->begin < place.begin;
                 ++vanished) {
                if (Result<void> r = copy_to(vanished->begin); !r) return r;
                skip_to(vanished->end);
            }
            std::size_t next = i + 1;
            Result<void> r;
            if (place.expansion) {
                while (next < commands.size() && commands[next].place.expansion &&
                       commands[next].place.begin == place.begin) {
                    ++next;
                }
                r = expansion(commands, i, next);
            } else {
                r = command(commands[i]);
            }
            if (!r) return r;
            i = next;
        }
        for (; vanished != script.vanished_calls.end(); ++vanished) {
            if (Result<void> r = copy_to(vanished->begin); !r) return r;
            skip_to(vanished->end);
        }
        return copy_to(text_.size());
    }

    Result<void> block_lines(const std::vector<std::string>& lines,
                             const std::vector<QcSpan>& spans) {
        if (Result<void> r = start(); !r) return r;
        std::vector<Splice> splices;
        if (lines.size() == spans.size()) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                line_splices(spans[i], lines[i], splices);
            if (Result<void> r = apply(splices); !r) return r;
            return copy_to(text_.size());
        }
        log_line(LogLevel::debug, qc_module,
                 "the lines are written in the canonical layout: the mirror changed how many "
                 "there are");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            if (Result<void> r = out_.write(lines[i]); !r) return r;
            if (last && !ends_.last_line_ended) break;
            if (Result<void> r = out_.write(ends_.line_end()); !r) return r;
        }
        return {};
    }

  private:
    Result<void> start() {
        return ends_.byte_order_mark ? out_.write(byte_order_mark) : Result<void>{};
    }

    // Writes the source from where the copy stands up to `to`, as it was stored.
    Result<void> copy_to(std::size_t to) {
        if (to <= at_) return {};
        const std::vector<std::size_t>& added = ends_.added_crs;
        for (; next_cr_ < added.size() && added[next_cr_] < to; ++next_cr_) {
            const std::size_t cr = added[next_cr_];
            if (Result<void> r = out_.write(text_.substr(at_, cr - at_)); !r) return r;
            at_ = cr + 1;
        }
        const Result<void> r = out_.write(text_.substr(at_, to - at_));
        at_ = to;
        return r;
    }

    // Passes over the source up to `to`: what stands there is written otherwise.
    void skip_to(std::size_t to) {
        at_ = std::max(at_, to);
        const std::vector<std::size_t>& added = ends_.added_crs;
        while (next_cr_ < added.size() && added[next_cr_] < at_) ++next_cr_;
    }

    Result<void> apply(const std::vector<Splice>& splices) {
        for (const Splice& splice : splices) {
            if (Result<void> r = copy_to(splice.begin); !r) return r;
            if (Result<void> r = out_.write(splice.text); !r) return r;
            skip_to(splice.end);
        }
        return {};
    }

    // The blanks that begin the line `pos` stands on.
    std::string_view indentation(std::size_t pos) const {
        const std::size_t line = text_.rfind('\n', pos == 0 ? 0 : pos - 1);
        const std::size_t begin = line == std::string_view::npos || pos == 0 ? 0 : line + 1;
        return text_.substr(begin, skip_blanks(text_, begin) - begin);
    }

    Result<void> command(const QcCommand& command) {
        const QcPlace& place = command.place;
        std::vector<Splice> splices;
        if (place.end == 0) {
            // Read from no text: it stands where the copy is.
            if (Result<void> r = write_qc_command(out_, command, ends_.line_end(), ""); !r) {
                return r;
            }
            return out_.write(ends_.line_end());
        }
        if (command_splices(command, splices)) return apply(splices);
        log_line(LogLevel::debug, qc_module,
                 "line " + std::to_string(line_number(text_, place.begin)) + ": $" + command.name +
                     " is written in the canonical layout: its mirrored words do not fit the "
                     "places of those read");
        if (Result<void> r = copy_to(place.begin); !r) return r;
        Result<void> r =
            write_qc_command(out_, command, ends_.line_end(), indentation(place.begin));
        skip_to(place.end);
        return r;
    }

    // The commands [first, last) of one macro call's expansion, in its place.
    Result<void> expansion(const std::vector<QcCommand>& commands, std::size_t first,
                           std::size_t last) {
        const QcPlace& call = commands[first].place;
        const std::string_view indent = indentation(call.begin);
        if (Result<void> r = copy_to(call.begin); !r) return r;
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) {
                if (Result<void> r = out_.write(ends_.line_end()); !r) return r;
                if (Result<void> r = out_.write(indent); !r) return r;
            }
            if (Result<void> r = write_qc_command(out_, commands[i], ends_.line_end(), indent);
                !r) {
                return r;
            }
        }
        skip_to(call.end);
        return {};
    }

    // The splices that turn the command as read into `command`, in the order of the text; false
    // when its words do not fit the places of those read.
    bool command_splices(const QcCommand& command, std::vector<Splice>& splices) const {
        const QcPlace& place = command.place;
        const std::string_view written = text_.substr(place.begin, place.end - place.begin);
        const std::string_view name = written.substr(1, command.name.size());
        if (name != command.name ||
            (written.size() > 1 + name.size() && !is_word_separator(written[1 + name.size()]))) {
            return false;
        }
        if (!command.verbatim.empty()) return written.substr(1 + name.size()) == command.verbatim;
        if (command.args.size() < place.args.size() || command.block.size() != place.block.size()) {
            return false;
        }
        for (std::size_t i = 0; i < place.args.size(); ++i) {
            if (!word_splice(place.args[i], command.args[i], splices)) return false;
        }
        if (command.args.size() > place.args.size()) added_words(command, splices);
        for (std::size_t i = 0; i < place.block.size(); ++i) {
            line_splices(place.block[i], command.block[i], splices);
        }
        return true;
    }

    bool word_splice(const QcSpan& span, const std::string& word,
                     std::vector<Splice>& splices) const {
        const std::string_view old_text = text_.substr(span.begin, span.end - span.begin);
        if (span.kind == QcSpan::Kind::group) {
            // Stored as "{ " + the text between its braces + " }".
            if (word.size() < 5 || !word.starts_with("{ ") || !word.ends_with(" }")) return false;
            const std::string_view content = std::string_view(word).substr(2, word.size() - 4);
            if (content.find_first_of("\r\n}") != std::string_view::npos) return false;
            if (content != old_text)
                splices.push_back({span.begin, span.end, std::string(content)});
            return true;
        }
        if (word == old_text) return true;
        if (word.starts_with('{')) return false;  // it would read as a brace group
        splices.push_back(
            {span.begin, span.end, word_text(old_text, word, span.kind == QcSpan::Kind::quoted)});
        return true;
    }

    // Words the mirror put after the last one read: after it, one blank before each.
    void added_words(const QcCommand& command, std::vector<Splice>& splices) const {
        const QcPlace& place = command.place;
        std::size_t at = place.begin + 1 + command.name.size();
        bool quoted = false;
        if (!place.args.empty()) {
            const QcSpan& last = place.args.back();
            quoted = last.kind == QcSpan::Kind::quoted;
            at = last.end + (last.kind == QcSpan::Kind::bare ? 0 : 1);
        }
        std::string text;
        for (std::size_t i = place.args.size(); i < command.args.size(); ++i) {
            const std::string& word = command.args[i];
            const bool group = word.starts_with('{');
            text += (quoted || needs_quotes(word)) && !group ? " \"" + word + "\"" : " " + word;
        }
        splices.push_back({at, at, std::move(text)});
    }

    // A changed block line: word by word when only its words changed, else the whole line.
    void line_splices(const QcSpan& span, const std::string& line,
                      std::vector<Splice>& splices) const {
        const std::string_view old_line = text_.substr(span.begin, span.end - span.begin);
        if (line == old_line) return;
        const std::vector<LineWord> old_words = line_words(old_line);
        const std::vector<LineWord> words = line_words(line);
        if (old_words.size() != words.size() || gaps(old_line, old_words) != gaps(line, words)) {
            splices.push_back({span.begin, span.end, line});
            return;
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            const LineWord& old_word = old_words[i];
            if (words[i].text == old_word.text) continue;
            const std::size_t begin = span.begin + old_word.begin;
            splices.push_back(
                {begin, begin + old_word.text.size(),
                 word_text(old_word.text, std::string(words[i].text), old_word.quoted)});
        }
    }

    OutputStream& out_;
    std::string_view text_;
    const LineEnds& ends_;
    std::size_t at_ = 0;       // where the copy stands in the source
    std::size_t next_cr_ = 0;  // the first added CR at or after it
};

}  // namespace

Result<void> write_qc_as_read(OutputStream& out, const QcFile& script, const QcSource& source) {
    return LayoutWriter(out, source).script(script);
}

Result<void> write_qc_block_lines_as_read(OutputStream& out, const std::vector<std::string>& lines,
                                          const std::vector<QcSpan>& spans,
                                          const QcSource& source) {
    return LayoutWriter(out, source).block_lines(lines, spans);
}

}  // namespace ambimod
