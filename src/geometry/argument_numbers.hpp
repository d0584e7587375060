#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/mirror_transform.hpp"
#include "geometry/numbers.hpp"
#include "io/error.hpp"

namespace ambimod {

/// `N` numbers from argument `first` on; `error`, with the number reader's message as its cause,
/// when one does not read.
template <std::size_t N>
Result<std::array<float, N>> read_numbers(const std::vector<std::string>& args, std::size_t first,
                                          std::string_view error) {
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        Result<float> value = read_number(args[first + i]);
        if (!value) return fail(std::string(error), std::move(value.error().message));
        values[i] = *value;
    }
    return values;
}

/// A number negated as written (`value` is what it reads as): a leading '-' added or removed,
/// the digits kept; a zero is left unsigned. A word with characters after its number is written
/// as the number negated.
std::string negated_text(std::string_view text, float value);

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
