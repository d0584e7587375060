#pragma once

// What the DMX reader, writer and value access share (internal).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dmx/dmx.hpp"

namespace ambimod::dmx_detail {

inline std::uint32_t load_u32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

inline std::uint16_t load_u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

inline float load_float(const char* p) {
    return std::bit_cast<float>(load_u32(p));
}

inline void store_u32(char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(value >> (8 * i) & 0xffu);
}

inline void store_u16(char* p, std::uint16_t value) {
    p[0] = static_cast<char>(value & 0xffu);
    p[1] = static_cast<char>(value >> 8);
}

/// Width of a string table index in binary version `version` (2–5).
inline std::size_t symbol_width(int version) {
    return version >= 5 ? 4 : 2;
}

/// Bytes of one binary item of a type that has a fixed size; 0 for strings, binary blobs and
/// element references, which the reader walks item by item.
inline std::size_t fixed_item_size(DmxType item, int version) {
    switch (item) {
        case DmxType::int32:
        case DmxType::float32:
        case DmxType::color:
            return 4;
        case DmxType::boolean:
            return 1;
        case DmxType::time:
            return version <= 2 ? 16 : 4;
        case DmxType::vector2:
            return 8;
        case DmxType::vector3:
        case DmxType::qangle:
            return 12;
        case DmxType::vector4:
        case DmxType::quaternion:
            return 16;
        case DmxType::matrix:
            return 64;
        default:
            return 0;
    }
}

/// Binary: the byte offset of item `item` of an attribute of a fixed-size type.
inline std::size_t item_offset(const DmxFile& file, const DmxAttribute& attribute,
                               std::size_t item) {
    return attribute.value +
           item * fixed_item_size(dmx_item_type(attribute.type), file.encoding_version);
}

inline constexpr std::uint32_t sign_bit = 0x80000000u;

/// Binary: negates the float at `p` as written, a zero (either sign) left as it is.
inline void negate_float_bits(char* p) {
    const std::uint32_t bits = load_u32(p);
    if ((bits & ~sign_bit) != 0) store_u32(p, bits ^ sign_bit);
}

/// Binary: `now` written over the float `old` read at `p`, as negate_dmx_float or set_dmx_float
/// would write it: nothing when the bits are equal, the sign as written when only it changes.
inline void update_float_bits(char* p, float old, float now) {
    const std::uint32_t change =
        std::bit_cast<std::uint32_t>(old) ^ std::bit_cast<std::uint32_t>(now);
    if (change == sign_bit) {
        negate_float_bits(p);
    } else if (change != 0) {
        store_u32(p, std::bit_cast<std::uint32_t>(now));
    }
}

/// The text of a keyvalues2 token as it reads now (its replacement when edited), with quotes.
std::string_view token_text(const DmxFile& file, std::uint32_t token);

/// Replaces a keyvalues2 token's text (kept in `pool`); the token keeps its place among the
/// others.
void replace_token(DmxFile& file, std::uint32_t token, std::string_view text);

/// The text inside a quoted token.
inline std::string_view unquoted(std::string_view token) {
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view{};
}

inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/// The `index`th blank-separated word of a value text ("1 2 3"), as offset and size; size 0
/// when the text has fewer words.
struct Word {
    std::size_t offset = 0;
    std::size_t size = 0;
};
Word nth_word(std::string_view text, std::size_t index);

/// The unescaped text of a keyvalues2 string (`\n`, `\"`, `\\`, …).
void unescape(std::string_view text, std::string& out);

/// A string quoted for keyvalues2, with `"`, `\` and control characters escaped.
void append_quoted(std::string_view text, std::string& out);

}  // namespace ambimod::dmx_detail

namespace ambimod::dmx_detail {

/// The bytes of a file from `start` (just after its header) read as binary or keyvalues2 into
/// `file`, whose header fields are set.
Result<void> read_binary(DmxFile& file, std::size_t start);
Result<void> read_keyvalues2(DmxFile& file, std::size_t start);

/// "Could not read DMX file: " and what is wrong.
Error read_error(std::string what, std::size_t line = 0);

}  // namespace ambimod::dmx_detail
