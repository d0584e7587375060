#pragma once

// Reading and rewriting the float values of a DMX attribute as the mirror rules need them: a
// component is written only when its value changes, and a component that only changes sign is
// negated as written, so that a value mirrored twice gives back the file's bytes.

#include <cstddef>
#include <span>

#include "dmx/dmx.hpp"
#include "dmx/frames.hpp"
#include "dmx/internal.hpp"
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

/// Every item of a vector3 array (or the value of a vector3) rewritten as `now_of(value)`, each
/// as update_dmx_vec3 does; a binary array in one stride, for animation keys by the million.
template <class NowOf>
void update_dmx_vec3s(DmxFile& file, const DmxAttribute& values, NowOf now_of) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        for (std::size_t i = 0; i < values.count; ++i) {
            const Vec3 t = dmx_vec3(file, values, i);
            update_dmx_vec3(file, values, i, t, now_of(t));
        }
        return;
    }
    char* p = file.bytes.data() + values.value;
    for (std::size_t i = 0; i < values.count; ++i, p += 12) {
        using dmx_detail::load_float, dmx_detail::update_float_bits;
        const Vec3 t{load_float(p), load_float(p + 4), load_float(p + 8)};
        const Vec3 now = now_of(t);
        update_float_bits(p, t.x, now.x);
        update_float_bits(p + 4, t.y, now.y);
        update_float_bits(p + 8, t.z, now.z);
    }
}

/// The same for a quaternion array (or the value of a quaternion).
template <class NowOf>
void update_dmx_quaternions(DmxFile& file, const DmxAttribute& values, NowOf now_of) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        for (std::size_t i = 0; i < values.count; ++i) {
            const Quaternion q = dmx_quaternion(file, values, i);
            update_dmx_quaternion(file, values, i, q, now_of(q));
        }
        return;
    }
    char* p = file.bytes.data() + values.value;
    for (std::size_t i = 0; i < values.count; ++i, p += 16) {
        using dmx_detail::load_float, dmx_detail::update_float_bits;
        const Quaternion q{load_float(p), load_float(p + 4), load_float(p + 8), load_float(p + 12)};
        const Quaternion now = now_of(q);
        update_float_bits(p, q.x, now.x);
        update_float_bits(p + 4, q.y, now.y);
        update_float_bits(p + 8, q.z, now.z);
        update_float_bits(p + 12, q.w, now.w);
    }
}

}  // namespace ambimod
