// The helper bone file's reader. The compiler reads it a line at a time: a line that begins
// with "//" is passed over, a blank line is allowed, every other line must be one of the
// keywords with exactly its words.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "vrd/vrd.hpp"

namespace ambimod {
namespace {

// One row of the keyword table. `words` counts what must follow the keyword, and `numbers` says
// whether each of those words must also read as a float.
struct Syntax {
    std::string_view keyword;
    VrdKind kind;
    std::size_t words;
    bool numbers;
};

// `aim_position` has no row because it shares `<basepos>` with `base_position`: a line gets the
// latter from here, and `place` may then change it.
constexpr std::array<Syntax, 9> syntaxes = {{
    {"<helper>", VrdKind::helper, 4, false},
    {"<display>", VrdKind::display, 4, true},
    {"<basepos>", VrdKind::base_position, 3, true},
    {"<rotateaxis>", VrdKind::rotate_axis, 3, true},
    {"<jointorient>", VrdKind::joint_orient, 3, true},
    {"<trigger>", VrdKind::trigger, 10, true},
    {"<aimconstraint>", VrdKind::aim_constraint, 3, false},
    {"<aimvector>", VrdKind::aim_vector, 3, true},
    {"<upvector>", VrdKind::up_vector, 3, true},
}};

// The views point into `line`, so they last only as long as its text. Runs of blanks give no empty
// words, and a line of blanks gives an empty vector.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (is_blank(line[pos])) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !is_blank(line[pos])) ++pos;
        words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// The lines a keyword belongs to: triggers and a display to the helper above them, aim and up
// vectors and one position to the aim constraint above them.
enum class Section { none, helper, aim };

// State for parsing one text. The section carries over from line to line, and `read` moves the
// result out at the end, so each text needs a fresh Reader.
class Reader {
  public:
    Result<VrdFile> read(std::string_view text) {
        std::size_t pos = 0;
        std::size_t number = 0;
        // A final CR LF adds no blank line: "a\r\n" is one line, "a\r\n\r\n" is two, the second
        // blank. Empty text gives no lines.
        while (pos < text.size()) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string_view::npos) end = text.size();
            Result<void> done = read_line(text.substr(pos, end - pos), ++number);
            if (!done) return std::unexpected(std::move(done.error()));
            // When no CR LF was found, this puts `pos` two past the end, which stops the loop
            // before another `find` or `substr`.
            pos = end + 2;
        }
        return std::move(file_);
    }

  private:
    static std::unexpected<Error> error(std::string message, std::size_t line,
                                        std::vector<std::string> causes = {}) {
        return std::unexpected(
            Error{"Could not parse VRD file: " + std::move(message), std::move(causes), line});
    }

    Result<void> read_line(std::string_view text, std::size_t number) {
        VrdLine line;
        line.line = number;
        // Tested on the raw text, so only column 0 counts: after a blank, "//" becomes the first
        // word and fails as an unknown keyword.
        if (text.starts_with("//")) {
            line.kind = VrdKind::comment;
            line.words.emplace_back(text);
            file_.lines.push_back(std::move(line));
            return {};
        }
        const std::vector<std::string_view> words = split_words(text);
        if (words.empty()) {
            // The kind is still the default, `blank`. Blank lines and comments return before
            // `place`, so they never close a section.
            file_.lines.push_back(std::move(line));
            return {};
        }
        const Syntax* syntax = nullptr;
        for (const Syntax& s : syntaxes) {
            if (words[0] == s.keyword) syntax = &s;
        }
        if (syntax == nullptr) return error("unknown line " + std::string(words[0]), number);
        // The keyword itself is not counted: a `<trigger>` line splits into 11 words and passes
        // with 10. A trailing "// note" would count as words too.
        if (words.size() - 1 != syntax->words) {
            return error(std::string(syntax->keyword) + " takes " + std::to_string(syntax->words) +
                             (syntax->numbers ? " numbers, not " : " names, not ") +
                             std::to_string(words.size() - 1),
                         number);
        }
        // Starts past the keyword, so a trigger's tolerance lands at index 0. For number lines
        // `words[i]` and `values[i]` stay paired, which the mirroring relies on when it changes
        // both.
        for (std::size_t i = 1; i < words.size(); ++i) {
            line.words.emplace_back(words[i]);
            if (!syntax->numbers) continue;
            Result<float> value = read_number(words[i]);
            if (!value) {
                return error(std::string(syntax->keyword) + " number " + std::string(words[i]) +
                                 " does not read",
                             number, {std::move(value.error().message)});
            }
            line.values.push_back(*value);
        }
        line.kind = syntax->kind;
        // Must come before the push, since `place` may change the line's kind.
        if (Result<void> placed = place(line, syntax->keyword); !placed) return placed;
        file_.lines.push_back(std::move(line));
        return {};
    }

    // Checks that the line stands in its section, and notes the section it opens.
    Result<void> place(VrdLine& line, std::string_view keyword) {
        switch (line.kind) {
            case VrdKind::helper:
                section_ = Section::helper;
                break;
            case VrdKind::aim_constraint:
                section_ = Section::aim;
                aim_has_position_ = false;
                break;
            case VrdKind::trigger:
            case VrdKind::display:
                if (section_ != Section::helper) {
                    return error(std::string(keyword) + " does not follow a <helper>", line.line);
                }
                break;
            case VrdKind::aim_vector:
            case VrdKind::up_vector:
                if (section_ != Section::aim) {
                    return error(std::string(keyword) + " does not follow an <aimconstraint>",
                                 line.line);
                }
                break;
            case VrdKind::base_position:
                // The first position after an aim constraint is the aiming bone's; any other
                // is the one the helpers carry.
                if (section_ == Section::aim && !aim_has_position_) {
                    line.kind = VrdKind::aim_position;
                    // Later positions keep `base_position`: of two `<basepos>` lines under one
                    // `<aimconstraint>`, only the first becomes `aim_position`.
                    aim_has_position_ = true;
                }
                break;
            // `<rotateaxis>` and `<jointorient>` may stand in any section, even before the first
            // helper, because their values carry over.
            default:
                break;
        }
        return {};
    }

    VrdFile file_;
    Section section_ = Section::none;
    // Read only inside an aim section; each `<aimconstraint>` resets it.
    bool aim_has_position_ = false;
};

}  // namespace

Result<VrdFile> parse_vrd(std::string_view text) {
    return Reader().read(text);
}

std::string_view vrd_keyword(VrdKind kind) {
    // Answered before the search, as the table has no row for this kind.
    if (kind == VrdKind::aim_position) return "<basepos>";
    for (const Syntax& s : syntaxes) {
        if (s.kind == kind) return s.keyword;
    }
    return {};
}

}  // namespace ambimod
