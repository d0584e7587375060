/*
 * Checks how text becomes floats and 32-bit integers, and how these become text again. Tables give
 * hand-picked input and its expected result, and finite results are mostly compared by bit
 * pattern, so that -0 and 0 differ and a rounding error in the last bit shows. Two larger tests
 * replace the table with a reference: the matcher is held against `std::from_chars`, and the float
 * writer is held against `read_number`. A fault in the reader can therefore also show up as a
 * failure of the writer. Random input comes from generators with fixed seeds, so a failing value
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/numbers.hpp"
#include "support/test_text.hpp"
#include "support/test_values.hpp"

namespace ambimod {
namespace {

using testing::bits;
using testing::ExactText;

// Serves as the expected value for overflowing numerals and as the upward direction for
// `std::nextafter` further down.
constexpr float inf = std::numeric_limits<float>::infinity();

// --- the number reader ---------------------------------------------------------------------

TEST(NumbersRead, AcceptsNumeralsAndWords) {
    // `expected` is written as a float literal where it can be, so the compiler's own rounding is
    // the reference for the reader's.
    struct Case {
        std::string_view text;
        float expected;
    };
    // An exponent cannot be judged without the digits before it: "0.001e39" is 1e36 and fits,
    // while "0.0001e43" is 1e39 and exceeds the largest float, about 3.4e38. The same holds at the
    // small end, where "10000e-50" is 1e-46 and rounds to zero.
    const Case cases[] = {
        {"1", 1.0f},
        {"+2", 2.0f},
        {"-0", -0.0f},
        {"1.", 1.0f},
        {".5", 0.5f},
        {"-.5", -0.5f},
        {"0.1", 0.1f},
        {"1e5", 1e5f},
        {"1E-3", 1e-3f},
        {"2.5e+1", 25.0f},
        {"inf", inf},
        {"-inf", -inf},
        {"Infinity", inf},
        {"+INF", inf},
        {"1e39", inf},
        {"-1e39", -inf},
        {"0.1e40", inf},  // out of range, judged by the numeral's magnitude and exponent
        {"0400000000000000000000000000000000000000", inf},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        // Out of range: the magnitude of the numeral alone decides between infinity and zero.
        {"340282367000000000000000000000000000000", inf},
        {"0.00000000000000000000000000000000000000000000001", 0.0f},
        {"0.00000000000000000000000000000000000000000000000001e2", 0.0f},  // the zeros count
        {"0.001e39", 1e36f},
        {"10000e-50", 0.0f},
        {"0.0001e43", inf},
        {"1000000000000000000000000000000000000000000000000000e-100", 0.0f},
        {"1e99999999999999999999", inf},
        {"1e-99999999999999999999", 0.0f},
        {"1e-40", 1e-40f},
        {"1.4e-45", 1.4e-45f},
        // Both sides of the largest float and of half the smallest one, where rounding ends in an
        // infinity or a zero; a tie goes to the even neighbour, which is the infinity or the zero.
        {"3.4028235e38", 3.4028235e38f},
        {"3.4028236e38", inf},
        {"-3.4028236e38", -inf},
        {"340282350000000000000000000000000000000", 3.4028235e38f},
        {"340282356779733661637539395458142568447", 3.4028235e38f},
        {"340282356779733661637539395458142568448", inf},
        {"0.00034028235e42", 3.4028235e38f},
        {"0.00034028236e42", inf},
        {"1e-45", 1.4e-45f},
        {"7.1e-46", 1.4e-45f},
        {"7e-46", 0.0f},
        {"-7e-46", -0.0f},
        {"70000e-50", 0.0f},
        {"71000e-50", 1.4e-45f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "094181060791015625e-46",
         0.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "094181060791015626e-46",
         1.4e-45f},
        {"123456789", 123456792.0f},
        // Halfway between 1 and the next float: ties go to the even one.
        {"1.000000059604644775390625", 1.0f},
    };
    for (const Case& c : cases) {
        // The `ExactText` temporary lives until the end of this full expression, so its view can
        // be used by the call but must not be kept for later lines. The result holds a float and
        // does not need the text.
        Result<float> value = read_number(ExactText(c.text).view());
        ASSERT_TRUE(value.has_value()) << c.text;
        // Plain `==` would treat -0 and 0 as equal and let a lost sign in "-0" or "-1e-50" pass.
        EXPECT_EQ(bits(*value), bits(c.expected)) << c.text;
    }
}

// NaN rows stay out of the table above because NaN has many bit patterns. `isnan` accepts each of
// them, so neither the sign nor the payload of the result is fixed here.
TEST(NumbersRead, NanWithAnySign) {
    for (std::string_view text : {"nan", "NaN", "-nan", "+NAN"}) {
        Result<float> value = read_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

TEST(NumbersRead, RejectsTextThatIsNoNumber) {
    // Empty text has a message of its own; the texts in the loop below share the general one.
    EXPECT_EQ(read_number("").error().message, "cannot parse float from empty string");
    // `read_number` wants the whole text to be one numeral. "1.5.5" and "1_0" begin with a good
    // numeral and are still refused, and a space on either side is not skipped.
    for (std::string_view text :
         {" 1",  "1 ",      "+",         "-",    ".",   "1e",  "1e+", "1.0E-", "0x10", "1_0",
          "1,5", "infinit", "infinityy", "nana", "--1", "+-1", "e5",  "1.5.5", "inf ", "\t1"}) {
        Result<float> value = read_number(ExactText(text).view());
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error().message, "invalid float literal") << text;
    }
}

// --- the `number` rule ---------------------------------------------------------------------

TEST(NumbersMatch, TakesTheLongestNumberAtTheStart) {
    // `length` counts the characters that belong to the numeral, sign included. In rows that do
    // not expect `ok`, `length` and `value` are mere fillers.
    struct Case {
        std::string_view text;
        NumberMatch match;
        std::size_t length;
        float value;
    };
    // The rule differs from `read_number` in two ways. A sign before a word gives `no_match`, so
    // "-inf" is refused here though the reader takes it. An `e` without digits after it gives
    // `bad_exponent` and does not fall back to the numeral before it: "1e" is not read as 1 with
    // length 1.
    const Case cases[] = {
        {"1.5.5", NumberMatch::ok, 3, 1.5f},
        {"1-1", NumberMatch::ok, 1, 1.0f},
        {"-1-1", NumberMatch::ok, 2, -1.0f},
        {"5. 0", NumberMatch::ok, 2, 5.0f},
        {".5x", NumberMatch::ok, 2, 0.5f},
        {"+2", NumberMatch::ok, 2, 2.0f},
        {"1e5x", NumberMatch::ok, 3, 1e5f},
        {"1E-3 ", NumberMatch::ok, 4, 1e-3f},
        {"inf", NumberMatch::ok, 3, inf},
        {"infinity", NumberMatch::ok, 3, inf},
        {"INF 1", NumberMatch::ok, 3, inf},
        {"1e", NumberMatch::bad_exponent, 0, 0.0f},
        {"1.0e+ 2", NumberMatch::bad_exponent, 0, 0.0f},
        {".5E-", NumberMatch::bad_exponent, 0, 0.0f},
        {"-inf", NumberMatch::no_match, 0, 0.0f},
        {"+nan", NumberMatch::no_match, 0, 0.0f},
        {".", NumberMatch::no_match, 0, 0.0f},
        {"-", NumberMatch::no_match, 0, 0.0f},
        {"e5", NumberMatch::no_match, 0, 0.0f},
        {"", NumberMatch::no_match, 0, 0.0f},
        {"in", NumberMatch::no_match, 0, 0.0f},
        {" 1", NumberMatch::no_match, 0, 0.0f},
    };
    for (const Case& c : cases) {
        NumberToken token = match_number(ExactText(c.text).view());
        EXPECT_EQ(token.match, c.match) << c.text;
        // After a failed match the test asks nothing of `length` and `value`, so callers should
        // look at `match` first.
        if (c.match != NumberMatch::ok) continue;
        EXPECT_EQ(token.length, c.length) << c.text;
        EXPECT_EQ(bits(token.value), bits(c.value)) << c.text;
    }
    // A numeral ends where its text ends, whatever follows in memory: each text here is cut
    // short where the characters after the cut would continue the numeral.
    struct Cut {
        // `cut` is the number of characters of `text` that the matcher gets to see.
        std::string_view text;
        std::size_t cut;
        NumberMatch match;
        std::size_t length;
        float value;
    };
    // A read past the cut would change the result: "1.25" cut to 3 is "1.2", and "1e-45" cut to 4
    // is "1e-4", or 0.0001. "1e-5" cut to 2 or 3 has lost its exponent digits and must be
    // `bad_exponent`, though the 5 still follows in memory.
    const Cut cuts[] = {
        {"5", 0, NumberMatch::no_match, 0, 0.0f},
        {".5", 1, NumberMatch::no_match, 0, 0.0f},
        {"12", 1, NumberMatch::ok, 1, 1.0f},
        {"1.5", 1, NumberMatch::ok, 1, 1.0f},
        {"1.25", 3, NumberMatch::ok, 3, 1.2f},
        {"1e5", 1, NumberMatch::ok, 1, 1.0f},
        {"1e55", 3, NumberMatch::ok, 3, 1e5f},
        {"1e-5", 2, NumberMatch::bad_exponent, 0, 0.0f},
        {"1e-5", 3, NumberMatch::bad_exponent, 0, 0.0f},
        {"1e-45", 4, NumberMatch::ok, 4, 0.0001f},
    };
    for (const Cut& c : cuts) {
        // `substr` on a view copies nothing, so the characters after the cut really do stand right
        // behind the text.
        NumberToken token = match_number(c.text.substr(0, c.cut));
        EXPECT_EQ(token.match, c.match) << c.text;
        if (c.match != NumberMatch::ok) continue;
        EXPECT_EQ(token.length, c.length) << c.text;
        EXPECT_EQ(bits(token.value), bits(c.value)) << c.text;
    }
    // Checked apart from the tables, since a NaN cannot be compared by one expected bit pattern.
    // The 0 after the word is left over, hence length 3.
    NumberToken nan = match_number("NaN0");
    EXPECT_EQ(nan.match, NumberMatch::ok);
    EXPECT_EQ(nan.length, 3u);
    EXPECT_TRUE(std::isnan(nan.value));
}

// What std::from_chars makes of a whole numeral, with the sign applied as the reader does.
float from_chars_value(std::string_view numeral) {
    // The sign is taken off by hand because `std::from_chars` does not accept a leading '+'. The
    // numeral must not be empty, as `front()` needs a character.
    bool negative = false;
    if (numeral.front() == '-' || numeral.front() == '+') {
        negative = numeral.front() == '-';
        numeral.remove_prefix(1);
    }
    float value = 0.0f;
    auto result = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value);
    // Both parsers have to cover the same characters, or the comparison of their values would mean
    // nothing. The end pointer is set for out-of-range numerals too.
    EXPECT_EQ(result.ptr, numeral.data() + numeral.size()) << numeral;
    // On a range error `from_chars` leaves `value` untouched and does not tell overflow from
    // underflow. `strtof` does give an infinity or the tiny result, and it needs a terminated
    // string, hence the copy.
    if (result.ec == std::errc::result_out_of_range) {
        value = std::strtof(std::string(numeral).c_str(), nullptr);
    }
    // Negating at the end also turns 0 into -0, as "-0.000000" requires.
    return negative ? -value : value;
}

// Short numerals are converted by a path of their own; it must agree with from_chars bit for
// bit at its edges (2^24, ten decimals, nineteen digits, exact ties) and on the shapes that
// exporters write.
TEST(NumbersMatch, AgreesWithFromCharsOnEveryPath) {
    // Above 2^24 = 16777216 neighbouring floats are 2 apart, so 16777217 is an exact tie and goes
    // to the even neighbour 16777216, while 16777219 goes up to 16777220. In the same way
    // 8388608.5 becomes 8388608 and 8388609.5 becomes 8388610.
    std::vector<std::string> numerals = {
        "16777216",
        "16777217",
        "16777218",
        "16777219",
        "1677721.7",
        "1677721.9",
        "0.16777217",
        "8388608.5",
        "8388609.5",
        "4194304.25",
        "0.0000000001",
        "0.00000000001",
        "1.0000000001",
        "9999999999",
        "99999999999",
        "1234567890123456789",
        "12345678901234567890",
        "18446744073709551617",
        "00000000000000000000001.5",
        "-0.000000",
        "0.000000",
        "-0.547155",
        "20.777987",
        "1e10",
        "16777216e10",
        "16777217e-1",
        "123e-10",
        "5e-11",
        "1e11",
        "3.4028235e38",
        "3.4028236e38",
        "1.17549435e-38",
        "7e-46",
        ".5",
        "5.",
        "1.e1",
    };
    // The standard fixes the output of `mt19937` for a given seed, and the loop takes plain
    // remainders instead of library distributions, so the same numerals arise with each standard
    // library.
    std::mt19937 random(20240612);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        // Up to 10 digits before the point and 12 after it make numerals of up to 22 digits, which
        // reaches past the nineteen-digit edge.
        const unsigned whole = random() % 11;
        const unsigned fraction = random() % 13;
        for (unsigned d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (whole == 0 || fraction > 0) {
            text += '.';
            // With no digit before the point at least one is forced after it; otherwise a lone "."
            // could arise, which is no number.
            for (unsigned d = 0; d < std::max(fraction, whole == 0 ? 1u : 0u); ++d) {
                text += static_cast<char>('0' + random() % 10);
            }
        }
        // One numeral in four, on average, gets an exponent from -12 to 12. The cast to `int`
        // comes before the subtraction, because the unsigned remainder would wrap around below 12.
        if (random() % 4 == 0) text += "e" + std::to_string(static_cast<int>(random() % 25) - 12);
        numerals.push_back(text);
    }
    for (const std::string& numeral : numerals) {
        NumberToken token = match_number(numeral);
        // Fatal assertions end the test at the first mismatch, which keeps a broken path from
        // printing thousands of messages.
        ASSERT_EQ(token.match, NumberMatch::ok) << numeral;
        ASSERT_EQ(token.length, numeral.size()) << numeral;
        ASSERT_EQ(bits(token.value), bits(from_chars_value(numeral))) << numeral;
    }
}

TEST(NumbersMatch, IntegersFitThirtyTwoBits) {
    struct Case {
        std::string_view text;
        bool ok;
        std::size_t length;
        // 64 bits wide so that one table type can hold both -2147483648 and 4294967295.
        std::int64_t value;
    };
    // A value out of range is a failure and is not clipped to the limit. The sign counts towards
    // the limit, so 2147483648 fits only with a minus. Leading zeros count in the length ("007x"
    // gives 3), and "12.5" stops at the point with 12.
    const Case signed_cases[] = {
        {"2147483647", true, 10, 2147483647},
        {"-2147483648", true, 11, -2147483648LL},
        {"2147483648", false, 0, 0},
        {"-2147483649", false, 0, 0},
        {"99999999999999999999", false, 0, 0},
        {"+5", true, 2, 5},
        {"-0", true, 2, 0},
        {"007x", true, 3, 7},
        {"12.5", true, 2, 12},
        {"-", false, 0, 0},
        {"", false, 0, 0},
        {" 1", false, 0, 0},
    };
    for (const Case& c : signed_cases) {
        IntegerToken token = match_int32(ExactText(c.text).view());
        EXPECT_EQ(token.ok, c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(token.length, c.length) << c.text;
        EXPECT_EQ(token.value, c.value) << c.text;
    }
    // The unsigned matcher takes no sign at all: "+1" fails here, while the signed one reads "+5".
    const Case unsigned_cases[] = {
        {"4294967295", true, 10, 4294967295LL},
        {"4294967296", false, 0, 0},
        {"0", true, 1, 0},
        {"-1", false, 0, 0},
        {"+1", false, 0, 0},
    };
    for (const Case& c : unsigned_cases) {
        IntegerToken token = match_uint32(ExactText(c.text).view());
        EXPECT_EQ(token.ok, c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(token.length, c.length) << c.text;
        EXPECT_EQ(token.value, c.value) << c.text;
    }
    // The digits end where the text ends: "1" cut from "12" is 1.
    EXPECT_EQ(match_int32(std::string_view("12").substr(0, 1)).value, 1);
    EXPECT_EQ(match_uint32(std::string_view("12").substr(0, 1)).value, 1);
}

TEST(NumbersFormatInteger, WritesPlainDecimal) {
    char buffer[24];
    for (std::int64_t value : {0LL, 7LL, -1LL, 2147483647LL, -2147483648LL, 4294967295LL}) {
        // `format_integer` returns the number of characters it wrote, and this count bounds the
        // string. Both arguments are evaluated before the constructor reads the buffer, so the
        // digits are in place by then.
        EXPECT_EQ(std::string(buffer, format_integer(value, buffer)), std::to_string(value));
    }
}

// --- the float text rule -------------------------------------------------------------------

TEST(FloatText, Table) {
    struct Case {
        float value;
        std::string_view text;
    };
    // The text holds the fewest digits that still identify the float, padded with zeros instead of
    // an exponent. 123456789 is stored as 123456792, for which the digits 12345679 are enough, so
    // the text is "123456790". The smallest subnormal is about 1.4e-45, but a 1 in that place
    // already reads back as it.
    const Case cases[] = {
        {1.0f, "1"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {0.1f, "0.1"},
        {0.00001f, "0.00001"},
        {1.0f / 3.0f, "0.33333334"},
        {123456789.0f, "123456790"},
        {3e38f, "300000000000000000000000000000000000000"},
        {-2.5f, "-2.5"},
        {100.0f, "100"},
        {1e-7f, "0.0000001"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::denorm_min(),
         "0.000000000000000000000000000000000000000000001"},
        {-std::numeric_limits<float>::min(), "-0.000000000000000000000000000000000000011754944"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

// True when `digits` times 10^exponent, with the sign of `value`, reads back as `value`.
bool reads_back(std::uint64_t digits, int exponent, float value) {
    // A sign, a 64-bit integer of up to 20 characters, the `e` and the exponent stay well below 64
    // characters.
    char text[64];
    char* p = text;
    // `signbit` also sees the minus of -0, which a test for `value < 0` would miss.
    if (std::signbit(value)) *p++ = '-';
    p += format_integer(static_cast<std::int64_t>(digits), p);
    *p++ = 'e';
    p += format_integer(exponent, p);
    Result<float> read = read_number(std::string_view(text, static_cast<std::size_t>(p - text)));
    // The check for a value comes first, since a refused text has no float to compare.
    return read.has_value() && bits(*read) == bits(value);
}

// Checks one finite value: the text reads back bit for bit, has no exponent, and neither
// neighbour with one significant digit fewer reads back (so no shorter text would do).
// Plain checks rather than assertion macros keep the millions of calls fast.
void check_round_trip(float value) {
    char buffer[max_float_text];
    // The returned length bounds the view, so nothing here relies on a terminator in the buffer.
    std::string_view text(buffer, format_float(value, buffer));
    if (text.find_first_of("eE") != std::string_view::npos) {
        ADD_FAILURE() << "exponent in " << text;
        return;
    }
    Result<float> read = read_number(text);
    // Bit comparison again, so that "-0" has to keep its sign.
    if (!read || bits(*read) != bits(value)) {
        ADD_FAILURE() << text << " does not read back as " << bits(value);
        return;
    }
    // The significant digits as an integer, and the power of ten of the last one.
    std::uint64_t digits = 0;
    int count = 0;
    int exponent = 0;
    bool after_point = false;
    for (char c : text) {
        if (c == '-') continue;
        if (c == '.') {
            after_point = true;
            continue;
        }
        // Places after the point count even when they hold a leading zero: "0.001" ends with
        // exponent -3 and digits 1, and "0.33333334" with exponent -8 and digits 33333334.
        if (after_point) --exponent;
        if (count > 0 || c != '0') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
        }
    }
    // Trailing zeros carry no information and move into the exponent: "100" becomes 1 with
    // exponent 2.
    while (count > 1 && digits % 10 == 0) {
        digits /= 10;
        --count;
        ++exponent;
    }
    // A single digit cannot be shortened, and zero, which leaves `count` at 0, ends here too.
    if (count <= 1) return;
    // Dropping the last digit leaves two candidates, one rounded down and one rounded up. For
    // "0.33333334" these are 3333333e-7 and 3333334e-7, and neither reads back as the same float.
    if (reads_back(digits / 10, exponent + 1, value) ||
        reads_back(digits / 10 + 1, exponent + 1, value)) {
        ADD_FAILURE() << text << " is not the shortest text of " << bits(value);
    }
}

// Exponent 255 is left out because it encodes infinities and NaNs, while `check_round_trip` takes
// finite values. The patterns come to roughly one and a half million.
TEST(FloatText, ShortestRoundTripOverManyBitPatterns) {
    std::vector<std::uint32_t> patterns;
    std::mt19937 random(20240611);
    // Every exponent, random mantissas, both signs.
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
        for (int i = 0; i < 6000; ++i) {
            std::uint32_t mantissa = random() & 0x7FFFFFu;
            std::uint32_t sign = random() & 0x80000000u;
            patterns.push_back(sign | exponent << 23 | mantissa);
        }
        // The ends of each binade.
        patterns.push_back(exponent << 23);
        patterns.push_back(exponent << 23 | 0x7FFFFFu);
        patterns.push_back(exponent << 23 | 1u);
    }
    // The smallest subnormals, and the subnormals next to the smallest normal.
    for (std::uint32_t m = 1; m < 4096; ++m) {
        patterns.push_back(m);
        patterns.push_back(0x800000u - m);
    }
    for (std::uint32_t pattern : patterns) {
        check_round_trip(std::bit_cast<float>(pattern));
        // `ADD_FAILURE` in the helper does not stop the test, so the loop has to leave by itself
        // after the first bad value.
        if (HasFailure()) return;
    }
    // These powers of ten and their neighbours stay finite: 1e-45 rounds to the smallest
    // subnormal, whose lower neighbour is 0, and the float after 1e38 is still below the largest
    // one.
    for (int power = -45; power <= 38; ++power) {
        std::string text = "1e" + std::to_string(power);
        float value = *read_number(text);
        check_round_trip(value);
        check_round_trip(std::nextafter(value, 0.0f));
        check_round_trip(std::nextafter(value, inf));
    }
    for (float value : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f}) {
        check_round_trip(value);
    }
}

}  // namespace
}  // namespace ambimod

namespace ambimod {
namespace {

using testing::ExactText;

// The number a word begins with, when other characters follow it, as atof reads it.
TEST(LeadingNumber, IsTheNumeralBeforeOtherCharacters) {
    // `nullopt` stands both for text that starts with no numeral and for text that is a numeral as
    // a whole, such as "1.5". Unlike `match_number`, an unfinished exponent is left to the rest,
    // so "2e" gives 2, and words such as "inf" do not count.
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"7.006ff000", 7.006f}, {"1.5f", 1.5f},        {"-.5x", -0.5f},      {"2e", 2.0f},
        {"2e+x", 2.0f},         {"3.0.1", 3.0f},       {"1e5f", 1e5f},       {"1.5", std::nullopt},
        {"", std::nullopt},     {"-", std::nullopt},   {"x1", std::nullopt}, {"inf5", std::nullopt},
        {"nanx", std::nullopt}, {".e1", std::nullopt}, {"+f", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leading_number(ExactText(c.text).view()), c.value);
    }
}

}  // namespace
}  // namespace ambimod
