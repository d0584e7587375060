#include "io/wide_text.hpp"

#include <gtest/gtest.h>

#include "io/utf8.hpp"

namespace ambimod {
namespace {

TEST(WideText, RoundTripsEveryEncodingLength) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"model.qc", "model.qc"},
        {u"mod\u00e8le", "mod\xc3\xa8le"},                              // two bytes
        {u"\u6a21\u578b.smd", "\xe6\xa8\xa1\xe5\x9e\x8b.smd"},          // three bytes
        {u"\U0001F590", "\xf0\x9f\x96\x90"},                            // a surrogate pair
        {u"\U00010000\U0010FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},  // the first and last pair
        {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
        EXPECT_TRUE(is_valid_utf8(c.utf8));
    }
}

// Windows file names may hold unpaired surrogates: they come back exactly, and the UTF-8 side
// is not valid UTF-8, so such a name counts as not Unicode.
TEST(WideText, UnpairedSurrogatesRoundTripAsInvalidUtf8) {
    for (std::u16string name :
         {std::u16string(u"a") + char16_t(0xD800) + u".smd", std::u16string(1, char16_t(0xDFFF)),
          std::u16string(u"a") + char16_t(0xDC00),
          std::u16string{char16_t(0xDC00), char16_t(0xD800)}}) {
        std::string utf8 = utf8_from_utf16(name);
        EXPECT_FALSE(is_valid_utf8(utf8));
        EXPECT_EQ(utf16_from_utf8(utf8), name);
    }
}

TEST(WideText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(utf16_from_utf8("a\xff"
                              "b"),
              u"a\ufffdb");
    EXPECT_EQ(utf16_from_utf8("\xc0\xaf"), u"\ufffd\ufffd");                      // overlong
    EXPECT_EQ(utf16_from_utf8("\xe6\xa8"), u"\ufffd\ufffd");                      // cut short
    EXPECT_EQ(utf16_from_utf8("\xf4\x90\x80\x80"), u"\ufffd\ufffd\ufffd\ufffd");  // > U+10FFFF
}

}  // namespace
}  // namespace ambimod
