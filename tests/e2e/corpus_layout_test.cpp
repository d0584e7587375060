// Every script of the shared corpus (read in place from ../shared/corpus), mirrored in extended
// mode: its copy is the original but for the words that change, and those words have the values
// the canonical layout gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/mirror_transform.hpp"
#include "geometry/numbers.hpp"
#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "support/corpus_support.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_support.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;

using testing::corpus_root;
using testing::has_extension;
using testing::MemoryFileSystem;

// A script as the reader reads it, with its commands or, for lines a block includes, its lines.
struct Read {
    std::string text;
    LineEnds ends;
    QcFile script;
    std::vector<std::string> lines;
    std::vector<QcSpan> spans;
};

Read read_script(std::string text) {
    Read read{std::move(text), {}, {}, {}, {}};
    read.ends = normalise_line_ends(read.text);
    if (Result<QcFile> script = parse_qc(read.text, Mode::extended)) {
        read.script = std::move(*script);
    } else if (Result<std::vector<std::string>> lines =
                   parse_qc_block_lines(read.text, &read.spans)) {
        read.lines = std::move(*lines);
    } else {
        ADD_FAILURE() << "the script does not read";
    }
    return read;
}

// The words of a line or brace group, braces left out: where each stands (with its quotes) and
// its text.
struct LineWord {
    std::size_t begin, end;
    std::string_view text;
};

std::vector<LineWord> line_words(std::string_view line) {
    std::vector<LineWord> words;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::optional<WordMatch> next = word(line, pos);
        if (!next) {
            ++pos;
            continue;
        }
        words.push_back({pos, next->end, next->word});
        pos = next->end;
    }
    return words;
}

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    for (const LineWord& w : line_words(line)) words.emplace_back(w.text);
    return words;
}

// The text outside the words: each argument (with its quotes, a group's text between its braces)
// and each word of a block line (with its quotes) taken out.
std::string outside_words(const Read& read) {
    std::vector<QcSpan> words;
    const auto add_line = [&](const QcSpan& line) {
        const std::string_view text =
            std::string_view(read.text).substr(line.begin, line.end - line.begin);
        for (const LineWord& w : line_words(text)) {
            words.push_back({line.begin + w.begin, line.begin + w.end});
        }
    };
    for (const QcCommand& command : read.script.commands) {
        for (const QcSpan& arg : command.place.args) {
            const std::size_t quote = arg.kind == QcSpan::Kind::quoted ? 1 : 0;
            words.push_back({arg.begin - quote, arg.end + quote});
        }
        for (const QcSpan& line : command.place.block) add_line(line);
    }
    for (const QcSpan& line : read.spans) add_line(line);
    std::string out;
    std::size_t at = 0;
    for (const QcSpan& span : words) {
        out.append(read.text, at, span.begin - at).append("|");
        at = span.end;
    }
    return out.append(read.text, at);
}

// Two words of the same value: the same text, or numbers that read as the same value.
bool same_value(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const Result<float> x = read_number(a);
    const Result<float> y = read_number(b);
    return x && y && *x == *y;
}

void expect_same_values(const std::vector<std::string>& a, const std::vector<std::string>& b,
                        bool split) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!split) {
            EXPECT_TRUE(same_value(a[i], b[i]) ||
                        (a[i].starts_with('{') && words_of(a[i]) == words_of(b[i])))
                << a[i] << " | " << b[i];
            continue;
        }
        const std::vector<std::string> x = words_of(a[i]), y = words_of(b[i]);
        ASSERT_EQ(x.size(), y.size()) << a[i] << " | " << b[i];
        for (std::size_t k = 0; k < x.size(); ++k) {
            EXPECT_TRUE(same_value(x[k], y[k])) << a[i] << " | " << b[i];
        }
    }
}

void expect_same_values(const Read& copy, const Read& canonical) {
    expect_same_values(copy.lines, canonical.lines, true);
    ASSERT_EQ(copy.script.commands.size(), canonical.script.commands.size());
    for (std::size_t i = 0; i < copy.script.commands.size(); ++i) {
        const QcCommand& a = copy.script.commands[i];
        const QcCommand& b = canonical.script.commands[i];
        SCOPED_TRACE("$" + a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.verbatim, b.verbatim);
        expect_same_values(a.args, b.args, false);
        expect_same_values(a.block, b.block, true);
    }
}

// Every file of a model, by its path relative to the model's folder.
MemoryFileSystem model_files(const fs::path& folder) {
    MemoryFileSystem files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files.add(fs::relative(entry.path(), folder).generic_string(),
                  testing::read_file(entry.path()));
    }
    return files;
}

TEST(CorpusLayout, EveryScriptIsCopiedWithOnlyItsChangedWords) {
    if (!fs::is_directory(corpus_root())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    const MirrorPlane plane{1, 0, 0, 0};
    std::size_t copies = 0, changed = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(corpus_root())) {
        if (!folder.is_directory()) continue;
        const MemoryFileSystem originals = model_files(folder.path());
        std::vector<std::string> scripts;
        for (const std::string& name : originals.names()) {
            if (has_extension(name, {".qc", ".qci"})) scripts.push_back(name.substr(1));
        }
        for (const std::string& script : scripts) {
            if (!has_extension(script, {".qc"})) continue;
            SCOPED_TRACE(folder.path().filename().string() + "/" + script);
            MemoryFileSystem as_read = originals, canonical = originals;
            std::string log;
            capture_log(&log);
            (void)run({plane, script, base_directory(script), Mode::extended}, as_read);
            capture_log(nullptr);
            EXPECT_EQ(log.find("canonical layout"), std::string::npos) << log;
            {
                const LogSilence silence;
                (void)run({plane, script, base_directory(script), Mode::extended, false},
                          canonical);
            }
            for (const std::string& original : scripts) {
                const std::optional<std::string> copy =
                    as_read.contents(*output_path(original, "qc"));
                if (!copy) continue;
                SCOPED_TRACE(original);
                const std::string text = *originals.contents(original);
                // Line ends as the original's.
                EXPECT_EQ(copy->find('\r') == std::string::npos,
                          text.find('\r') == std::string::npos);
                const Read read = read_script(text);
                const Read written = read_script(*copy);
                EXPECT_EQ(outside_words(written), outside_words(read));
                expect_same_values(written,
                                   read_script(*canonical.contents(*output_path(original, "qc"))));
                ++copies;
                if (*copy != text) ++changed;
            }
        }
    }
    // A script whose model names a file the corpus lacks fails, and leaves no copy.
    EXPECT_GE(copies, 35u);
    EXPECT_GE(changed, 24u);
}

}  // namespace
}  // namespace ambimod
