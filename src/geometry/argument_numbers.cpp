/*
 * Converts script arguments to poses, boxes and directions and writes the results back over the
 * same arguments. The mirror functions read all their numbers before they write the first, so an
 * argument that does not read leaves the list unchanged.
 */
#include "geometry/argument_numbers.hpp"

#include <array>
#include <cmath>

#include "geometry/numbers.hpp"

namespace ambimod {
namespace {

// 32-bit π/180 and 180/π, as $attachment converts its rotation.
constexpr float radians_per_degree = 0.017453292f;
constexpr float degrees_per_radian = 57.29578f;

void write_vec3(std::vector<std::string>& args, std::size_t first, Vec3 v) {
    args[first] = float_text(v.x);
    args[first + 1] = float_text(v.y);
    args[first + 2] = float_text(v.z);
}

// A NaN anywhere makes the bound NaN, whatever the order of the corners.
float lower(float bound, float value) {
    // A comparison with NaN is false, so a NaN bound stays; isnan lets a NaN value replace an
    // ordinary bound. upper works the same way.
    return value < bound || std::isnan(value) ? value : bound;
}

float upper(float bound, float value) {
    return value > bound || std::isnan(value) ? value : bound;
}

}  // namespace

Result<Pose> read_pose_arguments(const std::vector<std::string>& args, std::size_t first,
                                 std::string_view error) {
    Result<std::array<float, 6>> v = read_numbers<6>(args, first, error);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::array<float, 6>& n = *v;
    // Reorders as well as converts: the arguments 10 20 30 (pitch, yaw, roll) become x = 30, y =
    // 10, z = 20 degrees, in radians.
    return Pose{{n[0], n[1], n[2]},
                {n[5] * radians_per_degree, n[3] * radians_per_degree, n[4] * radians_per_degree}};
}

void write_pose_arguments(std::vector<std::string>& args, std::size_t first, const Pose& pose) {
    write_vec3(args, first, pose.position);
    write_vec3(args, first + 3,
               {pose.angles.y * degrees_per_radian, pose.angles.z * degrees_per_radian,
                pose.angles.x * degrees_per_radian});
}

Result<void> mirror_box_arguments(std::vector<std::string>& args, std::size_t first,
                                  const Matrix4& m, std::string_view error) {
    Result<std::array<float, 6>> v = read_numbers<6>(args, first, error);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::array<float, 6>& n = *v;
    bool all_zero = true;
    for (float value : n) all_zero = all_zero && value == 0.0f;
    // Returns before anything is rewritten, so the zeros also keep their spelling.
    if (all_zero) return {};

    Vec3 low{}, high{};
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner select the second x, y and z: corner 5 (binary 101) is x2 y1
        // z2. A slanted plane can make any corner an extreme, so two opposite ones would not do.
        const Vec3 p =
            transform_point(m, {n[(corner & 1) != 0 ? 3 : 0], n[(corner & 2) != 0 ? 4 : 1],
                                n[(corner & 4) != 0 ? 5 : 2]});
        // The first corner starts both bounds; starting from zero would stretch the box to the
        // origin.
        if (corner == 0) {
            low = high = p;
            continue;
        }
        low = {lower(low.x, p.x), lower(low.y, p.y), lower(low.z, p.z)};
        high = {upper(high.x, p.x), upper(high.y, p.y), upper(high.z, p.z)};
    }
    write_vec3(args, first, positive_zeros(low));
    write_vec3(args, first + 3, positive_zeros(high));
    return {};
}

// Examples: "1.50" becomes "-1.50", "-2" becomes "2", "+3" becomes "-3" and "-0" becomes "0".
std::string negated_text(std::string_view text, float value) {
    // A number read as the compilers read it ("1.5f") is written as a number.
    if (leading_number(text)) return float_text(positive_zero(-value));
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    if (value == 0.0f || negative) return std::string(text);
    return "-" + std::string(text);
}

Result<void> mirror_direction_arguments(std::vector<std::string>& args, std::size_t first,
                                        const Matrix4& m, std::string_view error) {
    Result<std::array<float, 3>> v = read_numbers<3>(args, first, error);
    if (!v) return std::unexpected(std::move(v.error()));
    write_vec3(args, first, transform_direction(m, {(*v)[0], (*v)[1], (*v)[2]}));
    return {};
}

}  // namespace ambimod
