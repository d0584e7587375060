/*
 * Exchanges left and right in names by cutting them at separators, exchanging each part on its own
 * and joining the results with the same separators. Bone names go through swap_side_name first;
 * the part-wise twin is tried only when that swap changes nothing and there is a model to check
 * the twin against.
 */
#include "geometry/side_names.hpp"

#include <cstddef>
#include <string>

#include "geometry/mirror_transform.hpp"

namespace ambimod {
namespace {

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The part with its side exchanged, or the part itself when it names no side.
std::string exchanged_part(std::string_view part) {
    struct Pair {
        std::string_view from, to;
    };
    static constexpr Pair whole[] = {
        {"L", "R"},        {"R", "L"},        {"l", "r"},        {"r", "l"},
        {"Left", "Right"}, {"Right", "Left"}, {"left", "right"}, {"right", "left"},
        {"LEFT", "RIGHT"}, {"RIGHT", "LEFT"},
    };
    for (const Pair& pair : whole) {
        if (part == pair.from) return std::string(pair.to);
    }
    // "LeftArm", "Right2": the side word begins a longer part before a capital or a digit.
    for (const Pair& pair : {Pair{"Left", "Right"}, Pair{"Right", "Left"}}) {
        // The longer size makes the read of the next character valid, and that character keeps
        // words that merely begin alike: "Leftover" stays, as "o" is neither a capital nor a
        // digit.
        if (part.size() > pair.from.size() && part.starts_with(pair.from)) {
            const char next = part[pair.from.size()];
            if (is_upper(next) || is_digit(next)) {
                return std::string(pair.to).append(part.substr(pair.from.size()));
            }
        }
    }
    // "wristL", "elbow1R": a capital side letter right after a lower-case letter or a digit.
    if (part.size() >= 2) {
        const char last = part.back();
        const char before = part[part.size() - 2];
        // In "BALL" the letter before the last is a capital, so the word stays as it is.
        if ((last == 'L' || last == 'R') && (is_lower(before) || is_digit(before))) {
            std::string out(part);
            out.back() = last == 'L' ? 'R' : 'L';
            return out;
        }
    }
    return std::string(part);
}

}  // namespace

bool is_name_part_separator(char c) {
    return c == ' ' || c == '\t' || c == '_' || c == '.' || c == '-' || c == ':';
}

std::string twin_name(std::string_view name) {
    std::string twin;
    twin.reserve(name.size() + 1);
    std::size_t start = 0;
    // Equality lets a name that ends in a separator run once more, with an empty part that comes
    // back empty.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_name_part_separator(name[end])) ++end;
        twin += exchanged_part(name.substr(start, end - start));
        if (end == name.size()) break;
        twin += name[end];
        start = end + 1;
    }
    return twin;
}

std::string mirrored_bone_name(std::string_view name, const ModelContext* model) {
    std::string swapped = swap_side_name(name);
    if (model == nullptr || swapped != name) return swapped;
    std::string twin = twin_name(name);
    // A twin that is no bone of the model is dropped; swapped equals name here, so the name then
    // stays unchanged.
    if (twin != name && is_model_bone(*model, twin)) return twin;
    return swapped;
}

}  // namespace ambimod
