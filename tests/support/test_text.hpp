#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "io/path.hpp"

namespace ambimod::testing {

/// The text with every bare LF turned into CR LF: test texts are written with "\n", published
/// model sources often have bare LF, and the formats need CR LF.
inline std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

/// A copy of a text in a heap block of exactly its size, with no terminator after it: a rule that
/// reads one byte past the end of its text reads outside the block, which the sanitizer build
/// reports (a std::string or a literal would hand it a harmless terminator instead).
class ExactText {
  public:
    explicit ExactText(std::string_view text)
        : bytes_(std::make_unique_for_overwrite<char[]>(text.size())), size_(text.size()) {
        std::ranges::copy(text, bytes_.get());
    }

    std::string_view view() const { return {bytes_.get(), size_}; }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

/// The text with every '|' turned into the platform's separator: '|' marks where a join adds one.
inline std::string native(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '|') c = native_separator;
    }
    return out;
}

/// A warning line of the script mirroring, as the log writes it.
inline std::string qc_warning(std::string_view message) {
    return "WARN [ambimod::qc] " + std::string(message) + "\n";
}

}  // namespace ambimod::testing
