#include "geometry/line_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_text.hpp"

namespace ambimod {
namespace {

// One memo serves a sequence of searches in one text; each gives what a search without the
// memo gives.
TEST(LineRules, BlockCommentMemoAnswersOnlyTheSearchesItCovers) {
    // Comments open at 0, 5 and 13; the one close "*/" stands at 10.
    constexpr std::string_view text = "/* a /* b */ /* c";
    struct Search {
        std::size_t pos;
        std::optional<std::size_t> end;
    };
    const std::vector<std::vector<Search>> sequences = {
        {{0, 12}, {4, 12}, {13, std::nullopt}, {5, 12}, {0, 12}},
        {{13, std::nullopt}, {5, 12}, {0, 12}},
        {{13, std::nullopt}, {13, std::nullopt}, {0, 12}},
    };
    for (const auto& sequence : sequences) {
        CommentCloseMemo memo;
        for (const Search& search : sequence) {
            EXPECT_EQ(block_comment(text, search.pos, &memo), search.end) << search.pos;
            EXPECT_EQ(block_comment(text, search.pos), search.end) << search.pos;
        }
    }
}

// Each rule reads its text up to where the view ends, not up to what follows in memory: every
// text here is read without its last character, which would change the answer were it read.
TEST(LineRules, RulesStopWhereTheTextEnds) {
    struct Case {
        std::string_view text;
        std::optional<std::size_t> empty_line;  // the end of the empty line at 0
        std::optional<std::size_t> word_end;    // the end of the word at 0
    };
    const Case cases[] = {
        {"\r\n", std::nullopt, std::nullopt},  // a lone CR ends no line
        {" \t\r\n", std::nullopt, std::nullopt},
        {"// c\r\n", 5, 2},  // the comment runs to the end of the text
        {"/* c */", std::nullopt, 2},
        {"ab", std::nullopt, 1},
        {"\"a\"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const std::string_view text = c.text.substr(0, c.text.size() - 1);
        EXPECT_EQ(empty_line(text, 0, TextEnd::ends_line), c.empty_line);
        const std::optional<WordMatch> word_match = word(text, 0);
        EXPECT_EQ(word_match ? std::optional(word_match->end) : std::nullopt, c.word_end);
    }
}

TEST(LineRules, LineNumberCountsOnlyCrLfPairs) {
    struct Case {
        std::string_view text;
        std::size_t pos;
        std::size_t line;
    };
    const Case cases[] = {
        {"", 0, 1},
        {"a\r\nb", 3, 2},
        {"a\r\nb", 2, 1},  // the LF still belongs to the line it ends
        {"\r\r\n\n\rx", 5, 2},
        {"a\nb\rc\r\n\r\nd", 10, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_number(c.text, c.pos), c.line) << ::testing::PrintToString(c.text);
    }
}

TEST(LineRules, NormalisingLineEndsAddsCrToBareLfAndDropsALeadingByteOrderMark) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\n\n\r\r\n", "\r\n\r\n\r\r\n"},
        {"a\rb", "a\rb"},  // a lone CR stays what it is
        {"\xEF\xBB\xBFversion 1\n", "version 1\r\n"},
        {"\xEF\xBB\xBF\n", "\r\n"},
        {"\xEF\xBB\xBF", ""},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // only at the very start
    };
    for (const Case& c : cases) {
        std::string text(c.in);
        normalise_line_ends(text);
        EXPECT_EQ(text, c.out) << ::testing::PrintToString(std::string(c.in));
    }
}

}  // namespace
}  // namespace ambimod
