#pragma once

#include <string>
#include <string_view>

namespace ambimod {

// Model sources name their keywords in ASCII; letter case is folded for ASCII letters only, so
// names outside ASCII are compared exactly as written.

inline char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lower_ascii(c);
    return lower;
}

/// Whether `text` begins with `lower_word` (given in lower case), in any letter case.
inline bool starts_with_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() < lower_word.size()) return false;
    for (std::size_t i = 0; i < lower_word.size(); ++i) {
        if (lower_ascii(text[i]) != lower_word[i]) return false;
    }
    return true;
}

inline bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    return text.size() == lower_word.size() && starts_with_ignoring_case(text, lower_word);
}

/// The blanks of every text format here: space and tab.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace ambimod
