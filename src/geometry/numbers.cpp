#include "geometry/numbers.hpp"

#include "io/ascii.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ambimod {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars leaves the value untouched when it is out of range. Out of range means the nearest
// float is an infinity or a zero, and which one follows from the numeral's decimal magnitude
// alone: no locale is involved, unlike strtof. `numeral` is digits, an optional point and
// digits, and an optional exponent; its sign is handled by the caller.
float out_of_range_value(std::string_view numeral) {
    std::size_t i = 0;
    while (i < numeral.size() && numeral[i] == '0') ++i;
    std::int64_t magnitude = 0;  // the power of ten of the first significant digit
    std::size_t integer_digits = 0;
    while (i + integer_digits < numeral.size() && is_digit(numeral[i + integer_digits])) {
        ++integer_digits;
    }
    i += integer_digits;
    if (integer_digits > 0) {
        magnitude = static_cast<std::int64_t>(integer_digits) - 1;
    } else {
        if (i < numeral.size() && numeral[i] == '.') ++i;
        std::int64_t zeros = 0;
        while (i < numeral.size() && numeral[i] == '0') {
            ++zeros;
            ++i;
        }
        magnitude = -(zeros + 1);
    }
    const std::size_t e = numeral.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::size_t j = e + 1;
        const bool negative = j < numeral.size() && numeral[j] == '-';
        if (j < numeral.size() && (numeral[j] == '+' || numeral[j] == '-')) ++j;
        std::int64_t exponent = 0;
        constexpr std::int64_t saturation = std::int64_t{1} << 56;
        for (; j < numeral.size() && is_digit(numeral[j]); ++j) {
            if (exponent < saturation) exponent = exponent * 10 + (numeral[j] - '0');
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

// Appends the digits from `p` on to `digits`; gives the position after them.
const char* gather_digits(const char* p, const char* last, std::uint64_t& digits) {
    std::uint64_t value = digits;
    for (; p < last; ++p) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    digits = value;
    return p;
}

// Most numbers of model files have at most seven digits ("-0.547155"). Their digits as an
// integer up to 2^24 and a power of ten up to 10^10 are both exact floats, and one float
// multiplication or division rounds correctly: the result is the nearest float, as from_chars
// gives it. Every other numeral goes to from_chars.
constexpr std::uint64_t max_exact_digits = std::uint64_t{1} << 24;
constexpr std::int64_t max_exact_power = 10;
constexpr std::int64_t exponent_limit = 100000;  // beyond it, any exponent goes to from_chars

constexpr float exact_powers_of_ten[max_exact_power + 1] = {
    1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f,
};

// Writes `count` zeros; a few are written as one block of eight.
void put_zeros(char* p, int count) {
    if (count <= 8) {
        std::memcpy(p, "00000000", 8);
    } else {
        std::memset(p, '0', static_cast<std::size_t>(count));
    }
}

}  // namespace

NumberToken match_number(std::string_view text) {
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* p = first;
    const bool has_sign = p < last && (*p == '+' || *p == '-');
    if (has_sign) ++p;
    // A mantissa starts with a digit, or with a point and a digit.
    if (!(p < last && (is_digit(*p) || (*p == '.' && last - p > 1 && is_digit(p[1]))))) {
        if (has_sign) return {};  // no sign before the words
        if (starts_with_ignoring_case(text, "nan")) {
            return {NumberMatch::ok, 3, std::numeric_limits<float>::quiet_NaN()};
        }
        if (starts_with_ignoring_case(text, "inf")) {
            return {NumberMatch::ok, 3, std::numeric_limits<float>::infinity()};
        }
        return {};
    }
    // One pass finds the end of the numeral and gathers its digits and its power of ten.
    const char* const numeral = p;
    std::uint64_t digits = 0;  // wraps when long
    p = gather_digits(p, last, digits);
    std::size_t digit_count = static_cast<std::size_t>(p - numeral);
    std::size_t fraction_count = 0;
    if (p < last && *p == '.') {
        const char* const fraction = p + 1;
        p = gather_digits(fraction, last, digits);
        fraction_count = static_cast<std::size_t>(p - fraction);
        digit_count += fraction_count;
    }
    std::int64_t exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool negative_exponent = e < last && *e == '-';
        if (e < last && (*e == '+' || *e == '-')) ++e;
        if (e == last || !is_digit(*e)) return {NumberMatch::bad_exponent, 0, 0.0f};
        for (; e < last && is_digit(*e); ++e) {
            if (exponent < exponent_limit) exponent = exponent * 10 + (*e - '0');
        }
        if (negative_exponent) exponent = -exponent;
        p = e;
    }
    float value = 0.0f;
    const std::int64_t power =
        exponent - static_cast<std::int64_t>(std::min<std::size_t>(fraction_count, exponent_limit));
    // Up to nineteen digits cannot have wrapped around.
    if (digit_count <= 19 && digits <= max_exact_digits && power >= -max_exact_power &&
        power <= max_exact_power) {
        const float scale = exact_powers_of_ten[power < 0 ? -power : power];
        value = power < 0 ? static_cast<float>(digits) / scale : static_cast<float>(digits) * scale;
    } else {
        auto [end, ec] = std::from_chars(numeral, p, value, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            value = out_of_range_value({numeral, static_cast<std::size_t>(end - numeral)});
        }
    }
    if (*first == '-') value = -value;
    return {NumberMatch::ok, static_cast<std::size_t>(p - first), value};
}

namespace {
thread_local CompilerNumbers* compiler_numbers = nullptr;
}  // namespace

Result<float> read_number(std::string_view text) {
    if (text.empty()) return fail("cannot parse float from empty string");
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        float inf = std::numeric_limits<float>::infinity();
        return negative ? -inf : inf;
    }
    if (equals_ignoring_case(body, "nan")) {
        float nan = std::numeric_limits<float>::quiet_NaN();
        return negative ? -nan : nan;
    }
    NumberToken token = match_number(text);
    if (token.match != NumberMatch::ok || token.length != text.size()) {
        if (compiler_numbers != nullptr) {
            if (std::optional<float> leading = leading_number(text)) {
                std::vector<std::string>& words = compiler_numbers->words;
                if (std::find(words.begin(), words.end(), text) == words.end()) {
                    words.emplace_back(text);
                }
                return *leading;
            }
        }
        return fail("invalid float literal");
    }
    return token.value;
}

std::optional<float> leading_number(std::string_view text) {
    const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A numeral, not the words "inf" and "nan" that a name may begin with.
    if (sign == text.size() || !(is_digit(text[sign]) || text[sign] == '.')) return std::nullopt;
    NumberToken token = match_number(text);
    if (token.match == NumberMatch::bad_exponent) {
        // "2e" and "2e+x": atof reads the numeral before the letter.
        token = match_number(text.substr(0, text.find_first_of("eE")));
    }
    if (token.match != NumberMatch::ok || token.length == text.size()) return std::nullopt;
    return token.value;
}

CompilerNumbers::CompilerNumbers() : outer_(compiler_numbers) {
    compiler_numbers = this;
}

CompilerNumbers::~CompilerNumbers() {
    compiler_numbers = outer_;
}

namespace {

IntegerToken match_digits(std::string_view text, std::size_t start, bool negative,
                          std::int64_t limit) {
    std::size_t i = start;
    std::int64_t value = 0;
    bool overflow = false;
    while (i < text.size() && is_digit(text[i])) {
        if (!overflow) {
            value = value * 10 + (text[i] - '0');
            if (value > limit) overflow = true;
        }
        ++i;
    }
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
    return match_digits(text, start, negative, negative ? 2147483648LL : 2147483647LL);
}

IntegerToken match_uint32(std::string_view text) {
    return match_digits(text, 0, false, 4294967295LL);
}

std::size_t format_float(float value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        std::memcpy(p, "inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    // The scientific form gives the shortest round-trip digits and their exponent: "d.ddde+XX"
    // or "de-XX". A float's exponent always has two digits there, and there are at most nine
    // digits. The digits are then placed positionally. Pieces are copied in fixed sizes: bytes
    // past a piece are overwritten by the next one or lie beyond the text, and the furthest copy
    // (a sign, "0.", 44 zeros, a digit, eight bytes) ends 56 bytes in, within max_float_text.
    char sci[32] = {};
    const char* const sci_end =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
    const char* const e = sci_end - 4;
    const int magnitude = (e[2] - '0') * 10 + (e[3] - '0');
    const int exponent = e[1] == '-' ? -magnitude : magnitude;
    // The digits after the first one.
    const char* const rest = sci + 2;
    const int rest_count = e > sci + 1 ? static_cast<int>(e - rest) : 0;
    if (exponent >= rest_count) {
        *p++ = sci[0];
        std::memcpy(p, rest, 8);
        p += rest_count;
        put_zeros(p, exponent - rest_count);
        p += exponent - rest_count;
    } else if (exponent >= 0) {
        *p++ = sci[0];
        std::memcpy(p, rest, 8);
        p += exponent;
        *p++ = '.';
        std::memcpy(p, rest + exponent, 8);
        p += rest_count - exponent;
    } else {
        *p++ = '0';
        *p++ = '.';
        put_zeros(p, -exponent - 1);
        p += -exponent - 1;
        *p++ = sci[0];
        std::memcpy(p, rest, 8);
        p += rest_count;
    }
    return static_cast<std::size_t>(p - out);
}

std::string float_text(float value) {
    char buffer[max_float_text];
    return std::string(buffer, format_float(value, buffer));
}

std::size_t format_integer(std::int64_t value, char* out) {
    auto result = std::to_chars(out, out + 24, value);
    return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace ambimod
