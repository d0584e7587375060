#include "io/utf8.hpp"

#include <gtest/gtest.h>

#include "support/test_text.hpp"

#include <string>
#include <string_view>

namespace ambimod {
namespace {

using testing::ExactText;

TEST(Utf8, AcceptsExactlyTheShortestFormsUpToU10FFFF) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII text, longer than eight bytes", true},
        {"\xc2\x80\xdf\xbf", true},                  // two bytes, first and last
        {"\xe0\xa0\x80\xef\xbf\xbf", true},          // three bytes, first and last
        {"\xed\x9f\xbf\xee\x80\x80", true},          // just below and above the surrogates
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true},  // four bytes: U+10000 and U+10FFFF
        {"\x80", false},                             // a continuation byte alone
        {"\xc0\xaf", false},                         // overlong two-byte forms
        {"\xc1\xbf", false},
        {"\xe0\x9f\xbf", false},      // overlong three-byte form of U+07FF
        {"\xf0\x8f\xbf\xbf", false},  // overlong four-byte form of U+FFFF
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\xe6\xa8", false},          // cut short
        {"\xe6\x41\xa1", false},      // a second byte that is no continuation
        {"\xe6\xa8\x41", false},      // a third byte that is no continuation
        {"\xf0\x9f\x96\xc0", false},  // a fourth byte that is no continuation
        {"eight ok\xc3", false},      // after a run of ASCII, cut short
        {"eight ok\xc3\xa8 eight ok\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(ExactText(c.bytes).view()), c.valid)
            << ::testing::PrintToString(std::string(c.bytes));
    }
    // The text ends where its view ends: what follows in memory is not looked at.
    EXPECT_TRUE(is_valid_utf8(std::string_view("eight ok\xff").substr(0, 8)));
    EXPECT_FALSE(is_valid_utf8(std::string_view("\xc3\xa9").substr(0, 1)));
}

}  // namespace
}  // namespace ambimod
