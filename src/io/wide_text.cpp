/*
 * Converts between UTF-8 and UTF-16 one code point at a time, letting unpaired surrogates through
 * in both directions. Each direction reads a code point from its input and hands it to the append
 * function of the other encoding; the Windows wide-string functions only copy units around these
 * two. Malformed UTF-8 does not stop a conversion: the offending byte is replaced and decoding
 * goes on.
 */
#include "io/wide_text.hpp"

#include <cstdint>

namespace ambimod {
namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // Twenty bits remain after the subtraction, ten for each half: U+1F600 leaves 0xF600, which
    // gives 0xD83D and 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point of the sequence at `text[i]` and its length in bytes; surrogates are accepted
// (see the header), overlong forms and values above U+10FFFF are not.
bool decode_utf8(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(i);
    // The smallest value that needs the sequence's length. It catches overlong forms: E0 80 80
    // decodes to 0, below the 0x800 a three-byte form must reach.
    char32_t minimum;
    if (first < 0x80) {
        c = first;
        length = 1;
        return true;
    } else if (first >= 0xC2 && first <= 0xDF) {
        c = first & 0x1F;
        length = 2;
        minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        c = first & 0x0F;
        length = 3;
        minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        c = first & 0x07;
        length = 4;
        minimum = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused before its absent bytes are read; `i`
    // itself must be below text.size().
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    return c >= minimum && c <= 0x10FFFF;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one is joined: 0xD83D 0xDE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. Any other surrogate goes on alone and takes three
        // bytes.
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        std::size_t length;
        if (decode_utf8(text, i, c, length)) {
            append_utf16(out, c);
            i += length;
        } else {
            // Moving on by a single byte lets the next one start a sequence of its own, so a
            // truncated E2 82 gives two replacement characters.
            out += u'\uFFFD';
            ++i;
        }
    }
    return out;
}

#ifdef _WIN32
// wchar_t is UTF-16 on Windows; the element-wise copies keep clear of aliasing rules.
std::string utf8_from_wide(std::wstring_view text) {
    std::u16string units(text.begin(), text.end());
    return utf8_from_utf16(units);
}

std::wstring wide_from_utf8(std::string_view text) {
    std::u16string units = utf16_from_utf8(text);
    return std::wstring(units.begin(), units.end());
}
#endif

}  // namespace ambimod
