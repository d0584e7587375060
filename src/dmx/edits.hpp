#pragma once

// Reading and rewriting the float values of a DMX attribute as the mirror rules need them: a
// component is written only when its value changes, and a component that only changes sign is
// negated as written, so that a value mirrored twice gives back the file's bytes.

#include <cstddef>
#include <span>

#include "dmx/dmx.hpp"
#include "dmx/frames.hpp"
#include "geometry/vectors.hpp"

namespace ambimod {

Vec3 dmx_vec3(const DmxFile& file, const DmxAttribute& attribute, std::size_t item);
Quaternion dmx_quaternion(const DmxFile& file, const DmxAttribute& attribute, std::size_t item);

/// Writes the components of one item that differ from `old` (compared bit for bit).
void update_dmx_floats(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                       std::span<const float> old, std::span<const float> now);

void update_dmx_vec3(DmxFile& file, const DmxAttribute& attribute, std::size_t item, Vec3 old,
                     Vec3 now);
void update_dmx_quaternion(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                           Quaternion old, Quaternion now);

}  // namespace ambimod
