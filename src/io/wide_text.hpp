#pragma once

#include <string>
#include <string_view>

namespace ambimod {

// Windows hands out arguments and file names as UTF-16, which may hold unpaired surrogates. Such a
// surrogate is encoded in UTF-8's three-byte form like any other code point, so a name converts
// back exactly; the text is then not valid UTF-8, and the path rules treat it as such.

/// UTF-16 to UTF-8 (unpaired surrogates kept as described above).
std::string utf8_from_utf16(std::u16string_view text);

/// UTF-8 to UTF-16; three-byte surrogate forms come back as the surrogate, and every byte that
/// starts no well-formed sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

#ifdef _WIN32
std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);
#endif

}  // namespace ambimod
