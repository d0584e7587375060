/*
 * Answers every call without computing a transform: points, directions, poses and names come back
 * unchanged, parse_plane accepts any text as the default plane, and invert_matrix yields no matrix
 * for any input.
 */
#include "mirror_transform.hpp"

namespace ambimod {

Result<MirrorPlane> parse_plane(std::string_view) { return MirrorPlane{}; }
MirrorTransform from_plane(const MirrorPlane&) { return {}; }
std::optional<Matrix4> invert_matrix(const Matrix4&) { return std::nullopt; }
Matrix3 euler_to_matrix(Vec3) { return {}; }
Vec3 matrix_to_euler(const Matrix3&) { return {}; }
Vec3 transform_point(const Matrix4&, Vec3 p) { return p; }
Vec3 transform_direction(const Matrix4&, Vec3 v) { return v; }
Pose mirror_pose(const Pose& pose, const Matrix4&, const Matrix4&) { return pose; }
std::string swap_side_name(std::string_view name) { return std::string(name); }

}  // namespace ambimod
