// The input of every target: the low bit of the first byte selects the mode, the rest is the
// text. Extended mode gets the text with its line ends normalised, as the driver hands it over,
// so both modes and their reading rules are fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "geometry/line_rules.hpp"
#include "io/mode.hpp"

namespace ambimod::fuzzing {

struct Input {
    Mode mode;
    std::string text;
};

inline std::optional<Input> split_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    Input input{(data[0] & 1) != 0 ? Mode::extended : Mode::classic,
                std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
    if (input.mode == Mode::extended) normalise_line_ends(input.text);
    return input;
}

}  // namespace ambimod::fuzzing
