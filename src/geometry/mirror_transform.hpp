#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/vectors.hpp"
#include "io/error.hpp"

namespace ambimod {

/// The plane a·x + b·y + c·z + d = 0; (a, b, c) is scaled to unit length when read.
struct MirrorPlane {
    float a = 0, b = 0, c = 1, d = 0;
};

/// 4×4 matrix of 32-bit floats stored column by column: element (row r, column c) at 4c + r.
/// Points are column vectors (p' = M·p); the translation is the fourth column.
using Matrix4 = std::array<float, 16>;

/// 3×3 matrix stored column by column: element (row r, column c) at 3c + r.
using Matrix3 = std::array<float, 9>;

/// Reads four numbers (blanks may stand between them; trailing text is ignored) and scales the
/// normal. Rejects planes that define no reflection: a number not finite, a normal that cannot
/// be scaled, or a reflection matrix with an entry that is not finite (2·d overflowing).
/// Error: "Could not parse plane description".
Result<MirrorPlane> parse_plane(std::string_view text);

/// The reflection matrix of a plane.
Matrix4 from_plane(const MirrorPlane& plane);

/// Adjugate over determinant; none only when the determinant is exactly ±0.
std::optional<Matrix4> invert_matrix(const Matrix4& m);

/// The inverse, or the matrix itself when it has none: a reflection is its own inverse, and no
/// plane that `parse_plane` accepts gives a singular one.
Matrix4 inverse_or_self(const Matrix4& m);

/// The matrices that mirroring across one plane needs. Poses relative to a parent bone, and
/// anything else that lives in a bone's frame, are mirrored across the parallel plane through
/// the origin (M₀), so that the plane's translation enters only what lies in model space (M).
/// When d is zero (either sign), M₀ is M itself.
struct Reflection {
    Matrix4 m;
    Matrix4 m_inverse;
    Matrix4 m0;
    Matrix4 m0_inverse;
};

Reflection reflection(const MirrorPlane& plane);

/// R = Rz(z) · Ry(y) · Rx(x).
Matrix3 euler_to_matrix(Vec3 angles);

/// a·b of rotation matrices, each sum taken in index order.
Matrix3 multiply(const Matrix3& a, const Matrix3& b);

/// r·v.
Vec3 rotate(const Matrix3& r, Vec3 v);

/// The inverse of euler_to_matrix for rotation matrices (degenerate branch at s ≤ 0.001).
Vec3 matrix_to_euler(const Matrix3& r);

Vec3 transform_point(const Matrix4& m, Vec3 p);
Vec3 transform_direction(const Matrix4& m, Vec3 v);

struct Pose {
    Vec3 position;
    Vec3 angles;
};

/// The pose N = (M · L) · M⁻¹ of a pose L, read back as position and angles.
Pose mirror_pose(const Pose& pose, const Matrix4& m, const Matrix4& m_inverse);

/// A bone's rest or animation pose mirrored. A root's pose lies in model space and takes the
/// plane's translation (M); any other pose is relative to its parent bone and is mirrored across
/// the parallel plane through the origin (M₀). Both end with M₀⁻¹; with d zero all is M, M⁻¹.
inline Pose mirror_bone_pose(const Pose& pose, const Reflection& r, bool root) {
    return mirror_pose(pose, root ? r.m : r.m0, r.m0_inverse);
}

/// Exchanges "ValveBiped.Bip01_L" and "ValveBiped.Bip01_R" in a bone name.
std::string swap_side_name(std::string_view name);

}  // namespace ambimod
