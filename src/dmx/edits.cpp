/*
 * Writes changed vectors and quaternions back into a DMX attribute while keeping as much of the
 * original number text as possible. Callers pass the values as read and the values wanted; the
 * typed wrappers flatten both into arrays for one shared routine. That routine compares bit
 * patterns and leaves a component alone, flips its sign or writes a new number. In keyvalues2,
 * values that only change places are moved as text within the item's token. The old values must be
 * those the attribute holds now, since the difference alone decides what is written.
 */
#include "dmx/edits.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dmx/internal.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace {

// Comparing bits tells 0 from -0 and lets a NaN equal itself. XOR of two patterns leaves just the
// sign bit when one value is the negation of the other.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Works on the digits, so "1.50" becomes "-1.50" and "+2" becomes "-2". A zero keeps its text.
std::string negated_as_written(std::string_view text, float value) {
    if (value == 0.0f) return std::string(text);
    if (text.starts_with('-')) return std::string(text.substr(1));
    if (text.starts_with('+')) return "-" + std::string(text.substr(1));
    return "-" + std::string(text);
}

// A keyvalues2 item whose components move between places: each keeps the digits it was
// written with, so that moving it back gives back the text. False when the token does not
// split into the components read.
bool move_text_components(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                          std::span<const float> old, std::span<const float> now) {
    // Items are two tokens apart because a comma token stands between them: item 2 is at value +
    // 4.
    const auto token = static_cast<std::uint32_t>(attribute.value + 2 * item);
    const std::string_view quoted = token_text(file, token);
    if (quoted.size() < 2) return false;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    // The components, and the blanks before each of them and after the last.
    std::vector<std::string_view> parts, blanks;
    // The inner text " 1 2 3" gives the parts 1, 2, 3 and the blanks " ", " ", " ", "". There is
    // always one more blank than parts, because the last pass stores the tail before it breaks.
    std::size_t at = 0;
    while (true) {
        const std::size_t start = inner.find_first_not_of(" \t", at);
        blanks.push_back(
            inner.substr(at, (start == std::string_view::npos ? inner.size() : start) - at));
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(inner.find_first_of(" \t", start), inner.size());
        parts.push_back(inner.substr(start, end - start));
        at = end;
    }
    // Nothing has been written yet, so the caller can still fall back to editing component by
    // component.
    if (parts.size() != old.size()) return false;
    std::string text = "\"";
    for (std::size_t k = 0; k < now.size(); ++k) {
        text += blanks[k];
        std::optional<std::string> part;
        // With "1.0 2.00 3" and new values (2, -1, 3), place 0 takes "2.00", place 1 wraps round
        // to "1.0" and negates it, and place 2 keeps "3": "2.00 -1.0 3". Starting at its own place
        // lets an unmoved component keep its digits when another holds an equal value.
        for (std::size_t j = 0; j < old.size() && !part; ++j) {
            const std::size_t from = (k + j) % old.size();  // its own place first
            if (bits(old[from]) == bits(now[k])) {
                part = std::string(parts[from]);
            } else if ((bits(old[from]) ^ bits(now[k])) == sign_bit) {
                part = negated_as_written(parts[from], old[from]);
            }
        }
        text += *part;  // the caller checked that every value is one read
    }
    text += blanks.back();
    text += '"';
    replace_token(file, token, text);
    return true;
}

}  // namespace

Vec3 dmx_vec3(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    return {dmx_float(file, attribute, item, 0), dmx_float(file, attribute, item, 1),
            dmx_float(file, attribute, item, 2)};
}

Quaternion dmx_quaternion(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    return {dmx_float(file, attribute, item, 0), dmx_float(file, attribute, item, 1),
            dmx_float(file, attribute, item, 2), dmx_float(file, attribute, item, 3)};
}

void update_dmx_floats(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                       std::span<const float> old, std::span<const float> now) {
    // A component that takes another's value (or its negation) is moved as text.
    bool moved = false, permuted = old.size() == now.size();
    // `permuted` survives only if each new value is an old one up to sign. It need not be a true
    // permutation: (1, 2) to (2, 2) passes, and the text of 2 is used twice.
    for (std::size_t k = 0; k < now.size() && permuted; ++k) {
        const std::uint32_t change = bits(old[k]) ^ bits(now[k]);
        if (change == 0 || change == sign_bit) continue;
        moved = true;
        permuted = false;
        for (float from : old) {
            const std::uint32_t other = bits(from) ^ bits(now[k]);
            permuted = permuted || other == 0 || other == sign_bit;
        }
    }
    // Binary values have no digits to preserve, so they take the component loop below.
    if (moved && permuted && file.encoding == DmxEncoding::keyvalues2 &&
        move_text_components(file, attribute, item, old, now)) {
        return;
    }
    for (std::size_t k = 0; k < old.size() && k < now.size(); ++k) {
        const std::uint32_t change = bits(old[k]) ^ bits(now[k]);
        if (change == 0) continue;
        // A sign change is not sent through set_dmx_float, which would reprint the digits in
        // keyvalues2. A zero that only changes sign also comes here and stays as written.
        if (change == sign_bit) {
            negate_dmx_float(file, attribute, item, k);
        } else {
            set_dmx_float(file, attribute, item, k, now[k]);
        }
    }
}

void update_dmx_vec3(DmxFile& file, const DmxAttribute& attribute, std::size_t item, Vec3 old,
                     Vec3 now) {
    const float a[] = {old.x, old.y, old.z};
    const float b[] = {now.x, now.y, now.z};
    update_dmx_floats(file, attribute, item, a, b);
}

void update_dmx_quaternion(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                           Quaternion old, Quaternion now) {
    const float a[] = {old.x, old.y, old.z, old.w};
    const float b[] = {now.x, now.y, now.z, now.w};
    update_dmx_floats(file, attribute, item, a, b);
}

}  // namespace ambimod
