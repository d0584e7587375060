/*
 * Computes the mirrored position and orientation of one transform from plain values, leaving the
 * reading and writing of the file to its callers. dmx_plane prepares the plane once, and its
 * optional axis then picks the path. With an axis, quaternion components are only swapped and
 * negated, which brings no rounding; for a slanted plane the products are multiplied out and the
 * results pass through positive_zeros. A rule with a parent does not consult the plane, as the
 * parent's own axis takes its place.
 */
#include "dmx/frames.hpp"

#include <cstddef>

#include "geometry/bone_frames.hpp"
#include "geometry/numbers.hpp"

namespace ambimod {
namespace {

// Used as an offset from m[12], so the axes have to be numbered 0, 1, 2 in the order x, y, z.
std::size_t index(Axis axis) {
    return static_cast<std::size_t>(axis);
}

// The reference points into `v` itself: negated_component and mirrored_position change their
// vector through it.
float& component(Vec3& v, Axis axis) {
    return axis == Axis::x ? v.x : axis == Axis::y ? v.y : v.z;
}

// e ⊗ q and q ⊗ e for the pure quaternion e of an axis: a signed permutation of q, exact.
Quaternion axis_times(Axis axis, Quaternion q) {
    switch (axis) {
        case Axis::x:
            return {q.w, -q.z, q.y, -q.x};
        case Axis::y:
            return {q.z, q.w, -q.x, -q.y};
        case Axis::z:
            break;
    }
    return {-q.y, q.x, q.w, -q.z};
}

Quaternion times_axis(Quaternion q, Axis axis) {
    switch (axis) {
        case Axis::x:
            return {q.w, q.z, -q.y, -q.x};
        case Axis::y:
            return {-q.z, q.w, q.x, -q.y};
        case Axis::z:
            break;
    }
    return {q.y, -q.x, q.w, -q.z};
}

// (n̂, 0) ⊗ q and q ⊗ (n̂, 0), each sum taken from its first product.
Quaternion normal_times(const MirrorPlane& n, Quaternion q) {
    return {(n.a * q.w + n.b * q.z) - n.c * q.y, (-(n.a * q.z) + n.b * q.w) + n.c * q.x,
            (n.a * q.y - n.b * q.x) + n.c * q.w, (-(n.a * q.x) - n.b * q.y) - n.c * q.z};
}

Quaternion times_normal(Quaternion q, const MirrorPlane& n) {
    return {(q.w * n.a + q.y * n.c) - q.z * n.b, (q.w * n.b - q.x * n.c) + q.z * n.a,
            (q.w * n.c + q.x * n.b) - q.y * n.a, (-(q.x * n.a) - q.y * n.b) - q.z * n.c};
}

Quaternion negated(Quaternion q) {
    return {-q.x, -q.y, -q.z, -q.w};
}

Quaternion positive_zeros(Quaternion q) {
    return {positive_zero(q.x), positive_zero(q.y), positive_zero(q.z), positive_zero(q.w)};
}

}  // namespace

DmxPlane dmx_plane(const MirrorPlane& plane) {
    DmxPlane out{plane, reflection(plane), std::nullopt};
    out.axis = axis_of_reflection(out.reflection.m0);
    return out;
}

Vec3 negated_component(Vec3 v, Axis axis) {
    float& c = component(v, axis);
    c = -c;
    return v;
}

Vec3 mirrored_position(Vec3 t, const TransformRule& rule, const DmxPlane& plane) {
    if (rule.parent) return negated_component(t, *rule.parent);
    if (!plane.axis) return positive_zeros(transform_point(plane.reflection.m, t));
    Vec3 out = negated_component(t, *plane.axis);
    // With m[12] = 10 on the x axis, x = 3 becomes −3 + 10 = 7, and 7 becomes 3 again. Without an
    // offset the sum is skipped: it would add nothing, yet turn −0 into +0.
    if (plane.plane.d != 0.0f) {
        float& c = component(out, *plane.axis);
        c = positive_zero(c + plane.reflection.m[12 + index(*plane.axis)]);
    }
    return out;
}

Quaternion mirrored_orientation(Quaternion q, const TransformRule& rule, const DmxPlane& plane) {
    // Identity (0 0 0 1) with parent axis z and own axis x: axis_times gives (0 0 1 0), times_axis
    // (0 1 0 0), the negation (0 −1 0 0). That is a half turn about y, as reversing z and x
    // together is.
    if (rule.parent) return negated(times_axis(axis_times(*rule.parent, q), rule.own));
    if (plane.axis) return negated(times_axis(axis_times(*plane.axis, q), rule.own));
    return positive_zeros(negated(times_axis(normal_times(plane.plane, q), rule.own)));
}

Vec3 conjugated_position(Vec3 t, Quaternion q, const DmxPlane& plane) {
    // Without an offset c is zero, so the terms H·R·c and c vanish and the rotation plays no part.
    if (plane.axis && plane.plane.d == 0.0f) return negated_component(t, *plane.axis);
    const Matrix4& m = plane.reflection.m;
    const Vec3 turned = rotate(quaternion_matrix(q), {m[12], m[13], m[14]});
    return positive_zeros(transform_point(m, {turned.x + t.x, turned.y + t.y, turned.z + t.z}));
}

Quaternion conjugated_orientation(Quaternion q, const DmxPlane& plane) {
    if (plane.axis) return negated(times_axis(axis_times(*plane.axis, q), *plane.axis));
    return positive_zeros(negated(times_normal(normal_times(plane.plane, q), plane.plane)));
}

// The quaternion has to be of unit length, since nothing here normalises it. A quarter turn about
// z has z² = w·z = 0.5, so the first column is (0, 1, 0): local x points along the parent's y.
Matrix3 quaternion_matrix(Quaternion q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz),        2.0f * (xz - wy),
            2.0f * (xy - wz),        1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx),
            2.0f * (xz + wy),        2.0f * (yz - wx),        1.0f - 2.0f * (xx + yy)};
}

}  // namespace ambimod
