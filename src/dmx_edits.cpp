/*
 * Reads vectors and quaternions out of a DMX attribute float by float, and writes changed ones
 * back so that a component whose bits did not change is left alone. The vector and quaternion
 * writers unpack the old and new values into arrays of equal order and pass them to
 * update_dmx_floats, which picks for each component between no edit, a sign flip and a new value.
 */
#include "dmx_edits.hpp"

#include <bit>
#include <cstdint>

namespace ambimod {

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
    constexpr std::uint32_t sign = 0x80000000u;
    for (std::size_t k = 0; k < old.size() && k < now.size(); ++k) {
        // Compared as bits: as floats, 0 and -0 would count as equal, and a NaN would differ even
        // from itself.
        const std::uint32_t was = std::bit_cast<std::uint32_t>(old[k]);
        const std::uint32_t is = std::bit_cast<std::uint32_t>(now[k]);
        if (was == is) continue;
        // Only the top bit differs, as between 1.5 (0x3FC00000) and -1.5 (0xBFC00000).
        if ((was ^ is) == sign) {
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
