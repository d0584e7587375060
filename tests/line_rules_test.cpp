#include "line_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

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

}  // namespace
}  // namespace ambimod
