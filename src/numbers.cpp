/*
 * Reads and writes numbers as text without depending on a terminator in the input. The match
 * functions take a number from the start of a longer text and report its length, whereas
 * read_number demands that the whole text be one number. Both float readers let scan_numeral check
 * the syntax first and pass only an accepted numeral to convert_numeral. Floats are written in
 * positional form, never with an exponent, using the fewest digits that read back to the same
 * value.
 */
#include "numbers.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ambimod {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only `text` is folded to lower case, so `word` must be given in lower case.
bool starts_with_word(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower_ascii(text[i]) != word[i]) return false;
    }
    return true;
}

bool equals_word(std::string_view text, std::string_view word) {
    return text.size() == word.size() && starts_with_word(text, word);
}

struct NumeralScan {
    std::size_t length = 0;  // 0: no mantissa at the start
    bool bad_exponent = false;
};

// A decimal numeral with an optional sign: digits [. digits*] | . digits, then an optional
// exponent whose digits are compulsory once "e"/"E" follows the mantissa.
NumeralScan scan_numeral(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t int_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++int_digits;
    std::size_t frac_digits = 0;
    if (i < n && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && is_digit(text[j])) ++j, ++frac_digits;
        // A lone "." is no number, but one side may be empty: both "5." and ".5" pass.
        if (int_digits == 0 && frac_digits == 0) return {};
        i = j;
    } else if (int_digits == 0) {
        return {};
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        // "1e" and "1e+" are refused as a whole rather than read as 1 with text left over; the
        // flag lets match_number tell this from text that is no number.
        if (j >= n || !is_digit(text[j])) return {0, true};
        while (j < n && is_digit(text[j])) ++j;
        i = j;
    }
    // The length counts the sign and the exponent: "-1.5e3x" gives 6.
    return {i, false};
}

// Converts a numeral already checked by scan_numeral. from_chars takes no "+" and leaves the
// value untouched when it is out of range, so both are handled here.
float convert_numeral(std::string_view numeral) {
    bool negative = false;
    if (!numeral.empty() && (numeral.front() == '+' || numeral.front() == '-')) {
        negative = numeral.front() == '-';
        numeral.remove_prefix(1);
    }
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value,
                                     std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // strtof rounds the same way and tells overflow (HUGE_VALF) from underflow (0).
        std::string copy(numeral);
        errno = 0;
        value = std::strtof(copy.c_str(), nullptr);
    }
    (void)ptr;
    // The sign is applied last, so "-0" keeps its negative zero and "-1e50" becomes negative
    // infinity.
    return negative ? -value : value;
}

}  // namespace

NumberToken match_number(std::string_view text) {
    NumeralScan scan = scan_numeral(text);
    if (scan.bad_exponent) return {NumberMatch::bad_exponent, 0, 0.0f};
    if (scan.length > 0) {
        return {NumberMatch::ok, scan.length, convert_numeral(text.substr(0, scan.length))};
    }
    // Here the words match as prefixes and without a sign: "infinity" yields infinity with length
    // 3, and "-inf" is no match. read_number is the one that takes signed and full words.
    if (starts_with_word(text, "nan")) {
        return {NumberMatch::ok, 3, std::numeric_limits<float>::quiet_NaN()};
    }
    if (starts_with_word(text, "inf")) {
        return {NumberMatch::ok, 3, std::numeric_limits<float>::infinity()};
    }
    return {};
}

Result<float> read_number(std::string_view text) {
    if (text.empty()) return fail("cannot parse float from empty string");
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_word(body, "inf") || equals_word(body, "infinity")) {
        float inf = std::numeric_limits<float>::infinity();
        return negative ? -inf : inf;
    }
    if (equals_word(body, "nan")) {
        float nan = std::numeric_limits<float>::quiet_NaN();
        return negative ? -nan : nan;
    }
    // Scans `text`, not `body`, because convert_numeral handles the sign itself. Comparing the
    // length with the full size rejects trailing characters, blanks included: "1.5 " scans as 3 of
    // 4.
    NumeralScan scan = scan_numeral(text);
    if (scan.bad_exponent || scan.length == 0 || scan.length != text.size()) {
        return fail("invalid float literal");
    }
    return convert_numeral(text);
}

namespace {

IntegerToken match_digits(std::string_view text, std::size_t start, bool negative,
                          std::int64_t limit) {
    std::size_t i = start;
    std::int64_t value = 0;
    bool overflow = false;
    while (i < text.size() && is_digit(text[i])) {
        // Accumulation stops once the limit is passed. The value was at most `limit` before each
        // step, so with the 32-bit limits used here the multiplication cannot overflow 64 bits.
        if (!overflow) {
            value = value * 10 + (text[i] - '0');
            if (value > limit) overflow = true;
        }
        ++i;
    }
    // No digits, as in a lone "-", and a value out of range both give the default token.
    if (i == start || overflow) return {};
    return {true, i, negative ? -value : value};
}

}  // namespace

IntegerToken match_int32(std::string_view text) {
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    return match_digits(text, start, negative, negative ? 2147483648LL : 2147483647LL);
}

IntegerToken match_uint32(std::string_view text) {
    // Starting at index 0 leaves no room for a sign, so even "+5" does not match.
    return match_digits(text, 0, false, 4294967295LL);
}

// Writes no terminating zero; the caller provides the room and uses the returned length.
std::size_t format_float(float value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    char* p = out;
    // signbit also catches negative zero, which a comparison with 0 would miss, so it is written
    // as "-0".
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        std::memcpy(p, "inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    // The scientific form gives the shortest round-trip digits and their exponent; they are
    // then placed positionally.
    char sci[32];
    auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(value),
                                std::chars_format::scientific);
    // Nine significant digits are enough to round-trip any 32-bit float, so 16 places suffice.
    char digits[16];
    int digit_count = 0;
    const char* s = sci;
    for (; s < result.ptr && *s != 'e'; ++s) {
        if (*s != '.') digits[digit_count++] = *s;
    }
    int exponent = 0;
    // from_chars accepts "-" but not "+", so a plus sign is stepped over.
    std::from_chars(*(s + 1) == '+' ? s + 2 : s + 1, result.ptr, exponent);
    // No fraction: 1500 arrives as 1.5e+03, digits "15" and exponent 3, and gets 3 - 1 = 2 zeros
    // appended.
    if (exponent >= digit_count - 1) {
        std::memcpy(p, digits, digit_count);
        p += digit_count;
        for (int i = 0; i < exponent - (digit_count - 1); ++i) *p++ = '0';
    } else if (exponent >= 0) {
        // The point falls among the digits: 12.5 has digits "125" and exponent 1, so two digits go
        // before it and one after.
        std::memcpy(p, digits, exponent + 1);
        p += exponent + 1;
        *p++ = '.';
        std::memcpy(p, digits + exponent + 1, digit_count - exponent - 1);
        p += digit_count - exponent - 1;
    } else {
        *p++ = '0';
        *p++ = '.';
        // Below one: 0.00125 has exponent -3, hence two zeros between the point and "125".
        for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
        std::memcpy(p, digits, digit_count);
        p += digit_count;
    }
    return static_cast<std::size_t>(p - out);
}

std::string float_text(float value) {
    char buffer[max_float_text];
    return std::string(buffer, format_float(value, buffer));
}

std::size_t format_integer(std::int64_t value, char* out) {
    // The longest 64-bit value takes 20 characters with its sign; `out` must offer 24.
    auto result = std::to_chars(out, out + 24, value);
    return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace ambimod
