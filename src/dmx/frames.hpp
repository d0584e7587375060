#pragma once

// The transforms of a DMX skeleton mirrored by the bone frame rule in its local form. A dag's
// transform is relative to its parent: a dag p (L′ = F_p·L·F_b) or the model, whose space the
// plane reflects (L′ = M·L·F_b). In quaternions (x y z w, Hamilton product) the rotation part is
// q′ = −(u_A ⊗ q ⊗ u_b), u_b the pure quaternion of the axis F_b reverses and u_A that of F_p's
// axis or of the plane's normal: −H is half a turn about n̂ and −F half a turn about its axis.
// One sign for every key keeps the interpolation between keys as it was, and an identity stays
// (0 0 0 1).

#include <optional>

#include "geometry/mirror_transform.hpp"
#include "geometry/vectors.hpp"

namespace ambimod {

/// A rotation as a DMX file stores it.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

/// The plane as the DMX rules need it. For a plane of the axes the values are only negated (and
/// the plane's offset added), so untouched components keep their bits, −0 included, and a value
/// mirrored twice comes back as read.
struct DmxPlane {
    MirrorPlane plane;
    Reflection reflection;
    std::optional<Axis> axis;  ///< the axis the plane reverses, for a plane of the axes
};

DmxPlane dmx_plane(const MirrorPlane& plane);

/// What a transform is relative to and the axis its own dag reverses.
struct TransformRule {
    std::optional<Axis> parent;  ///< the parent dag's axis; none for a child of the model
    Axis own = Axis::z;
};

/// t′ = F_p·t, or M·t for a child of the model.
Vec3 mirrored_position(Vec3 t, const TransformRule& rule, const DmxPlane& plane);

/// q′ = −(u_A ⊗ q ⊗ u_b).
Quaternion mirrored_orientation(Quaternion q, const TransformRule& rule, const DmxPlane& plane);

/// The model's own transform conjugated, L′ = M·L·M: t′ = H·R·c + H·t + c, q′ = −(n̂ ⊗ q ⊗ n̂).
Vec3 conjugated_position(Vec3 t, Quaternion q, const DmxPlane& plane);
Quaternion conjugated_orientation(Quaternion q, const DmxPlane& plane);

/// v with the component `axis` negated and nothing else touched.
Vec3 negated_component(Vec3 v, Axis axis);

/// The rotation matrix of a unit quaternion; column k is local axis k in the parent's frame.
Matrix3 quaternion_matrix(Quaternion q);

}  // namespace ambimod
