#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/vectors.hpp"
#include "io/error.hpp"

namespace ambimod {

/// Reads a whole text as a 32-bit float: an optional sign, then a decimal numeral (with an
/// optional exponent) or one of "inf", "infinity", "nan" in any case. Nearest value, ties to
/// even; overflow gives an infinity and underflow a zero, each with its sign.
/// Errors: "cannot parse float from empty string", "invalid float literal".
Result<float> read_number(std::string_view text);

/// The decimal number a word begins with when other characters follow it ("7.006ff000",
/// "1.5f", "2e"): the number the compilers' atof reads from it. None for a whole number or a
/// word that does not begin with a decimal numeral.
std::optional<float> leading_number(std::string_view text);

/// While one exists (extended mode, around the commands of one script), `read_number` reads a
/// word that `leading_number` reads as that number, as the compilers do, and notes the word.
class CompilerNumbers {
  public:
    CompilerNumbers();
    ~CompilerNumbers();
    CompilerNumbers(const CompilerNumbers&) = delete;
    CompilerNumbers& operator=(const CompilerNumbers&) = delete;

    /// The words read so, each once, in the order first read.
    std::vector<std::string> words;

  private:
    CompilerNumbers* outer_;
};

enum class NumberMatch {
    ok,            ///< a number was taken
    no_match,      ///< the text does not begin with a number
    bad_exponent,  ///< "e"/"E" and an optional sign with no digit after it
};

struct NumberToken {
    NumberMatch match = NumberMatch::no_match;
    std::size_t length = 0;  ///< characters taken from the start of the text
    float value = 0.0f;
};

/// The longest number at the start of a text: a signed decimal numeral with an optional
/// exponent, or else the letters "nan" or "inf" (any case, no sign). "infinity" takes "inf".
NumberToken match_number(std::string_view text);

struct IntegerToken {
    bool ok = false;
    std::size_t length = 0;
    std::int64_t value = 0;
};

/// An optional sign and one or more digits at the start of a text, the value fitting a signed
/// 32-bit integer; anything else (no digit, out of range) does not match.
IntegerToken match_int32(std::string_view text);

/// One or more digits (no sign) at the start of a text, fitting an unsigned 32-bit integer.
IntegerToken match_uint32(std::string_view text);

/// Room for the longest float text (a subnormal written positionally needs under 60 characters).
inline constexpr std::size_t max_float_text = 64;

/// Writes the shortest decimal that reads back as the same 32-bit value, in positional notation
/// (never an exponent): "1", "-0", "0.0000001", "123456790", "NaN", "inf", "-inf".
/// `out` must have room for max_float_text characters; returns the number written.
std::size_t format_float(float value, char* out);

std::string float_text(float value);

/// Decimal text of an integer, into a buffer of at least 24 characters; returns the length.
std::size_t format_integer(std::int64_t value, char* out);

/// The value with a zero shown unsigned: numbers the extended rules write never show -0.
inline float positive_zero(float value) {
    return value == 0.0f ? 0.0f : value;
}

/// Each component with a zero shown unsigned.
inline Vec3 positive_zeros(Vec3 v) {
    return {positive_zero(v.x), positive_zero(v.y), positive_zero(v.z)};
}

}  // namespace ambimod
