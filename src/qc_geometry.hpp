#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "mirror_transform.hpp"

namespace ambimod {

// Numbers in script arguments that place something in space: bone poses, boxes and directions.
// Each operation works on the arguments from `first` on, which the caller has checked are there;
// numbers are read by the number reader and written by the float text rule. A number that does
// not read is fatal: `error` with the number reader's message as its cause.

/// Six arguments: x y z, then pitch yaw roll in degrees. As a pose, the rotation is that of an
/// SMD skeleton: x = roll, y = pitch, z = yaw, in radians.
Result<Pose> read_pose_arguments(const std::vector<std::string>& args, std::size_t first,
                                 std::string_view error);

/// Writes a pose back as `read_pose_arguments` reads it.
void write_pose_arguments(std::vector<std::string>& args, std::size_t first, const Pose& pose);

/// Six arguments x1 y1 z1 x2 y2 z2: the box's eight corners are reflected with `m` and become
/// the new minimum and maximum per axis. A zero is written 0, never -0; a box of six zeros
/// stays as read.
Result<void> mirror_box_arguments(std::vector<std::string>& args, std::size_t first,
                                  const Matrix4& m, std::string_view error);

/// Three arguments x y z: a direction, reflected with `m`.
Result<void> mirror_direction_arguments(std::vector<std::string>& args, std::size_t first,
                                        const Matrix4& m, std::string_view error);

}  // namespace ambimod
