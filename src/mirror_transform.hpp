#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "smd.hpp"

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

/// The reflection matrix of a plane.
struct MirrorTransform {
    Matrix4 m{};
};

/// Reads four numbers separated by blanks (trailing text ignored) and scales the normal.
/// Rejects planes that define no reflection (a number not finite, a normal that cannot be
/// scaled). Error: "Could not parse plane description".
Result<MirrorPlane> parse_plane(std::string_view text);

MirrorTransform from_plane(const MirrorPlane& plane);

/// Adjugate over determinant; none only when the determinant is exactly ±0.
std::optional<Matrix4> invert_matrix(const Matrix4& m);

/// R = Rz(z) · Ry(y) · Rx(x).
Matrix3 euler_to_matrix(Vec3 angles);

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

/// Exchanges "ValveBiped.Bip01_L" and "ValveBiped.Bip01_R" in a bone name.
std::string swap_side_name(std::string_view name);

}  // namespace ambimod
