/*
 * Decides for each bone which of its own axes the mirrored frame reverses, and turns such choices
 * into changes of angles and vectors. choose_bone_reflections fills the reflection tables of the
 * ModelContext, so the rest pose, hierarchy and jiggle bones must be in place before it runs;
 * bone_reflection then reads the result. angle_change derives sign flips and half turns from a
 * pair of axes, which apply_angle_change carries out on numbers and change_angle_texts on script
 * words.
 */
#include "geometry/bone_frames.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/argument_numbers.hpp"
#include "geometry/numbers.hpp"
#include "geometry/side_names.hpp"
#include "io/ascii.hpp"

namespace ambimod {
namespace {

std::size_t index(Axis axis) {
    return static_cast<std::size_t>(axis);
}

float& component(Vec3& v, std::size_t i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The rotation part of a 4×4 matrix.
Matrix3 linear_part(const Matrix4& m) {
    // Matrices are stored column by column: entries 3, 7 and 11 and the last column are left out.
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

// For a rotation the transpose is the inverse, which is how pair_relation gets W_b⁻¹.
Matrix3 transposed(const Matrix3& r) {
    return {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
}

// The reflection that relates a pair when the rest pose shows one: W_b⁻¹·M₀·W_twin within 0.1
// of F_x, F_y or F_z in every entry.
std::optional<Axis> pair_relation(const Matrix3& bone, const Matrix3& m0, const Matrix3& twin) {
    const Matrix3 relation = multiply(multiply(transposed(bone), m0), twin);
    for (Axis axis : {Axis::x, Axis::y, Axis::z}) {
        bool matches = true;
        for (std::size_t c = 0; c < 3 && matches; ++c) {
            for (std::size_t r = 0; r < 3 && matches; ++r) {
                // The entry of the reflection being tried; F_x, for example, has the diagonal -1,
                // 1, 1. Two candidates differ by 2 on the diagonal, so at most one can lie within
                // 0.1. A NaN fails the comparison and matches none.
                const float want = r != c ? 0.0f : r == index(axis) ? -1.0f : 1.0f;
                matches = std::fabs(relation[3 * c + r] - want) <= 0.1f;
            }
        }
        if (matches) return axis;
    }
    return std::nullopt;
}

}  // namespace

// Column k of frame is the bone's axis k, and along[k] measures how far it points along the
// plane's normal, in either direction. Values of 0.2, 0.5 and 0.8 give z, or y when allow_z is
// false.
Axis nearest_axis(const Matrix3& frame, const MirrorPlane& plane, bool allow_z) {
    std::array<float, 3> along{};
    for (std::size_t k = 0; k < 3; ++k) {
        along[k] = std::fabs((plane.a * frame[3 * k] + plane.b * frame[3 * k + 1]) +
                             plane.c * frame[3 * k + 2]);
    }
    const std::size_t count = allow_z ? 3 : 2;
    float largest = along[0];
    for (std::size_t k = 1; k < count; ++k) largest = std::fmax(largest, along[k]);
    // Within 1e-6 of the largest counts as equal; the later axis wins.
    for (std::size_t k = count; k-- > 0;) {
        // Counts down from the last axis, so that a tie cut by rounding, such as 0.7071068 for x
        // and 0.7071067 for y, still gives y.
        if (along[k] >= largest - 1e-6f) return static_cast<Axis>(k);
    }
    // Reached when every candidate is NaN, since no comparison holds then.
    return allow_z ? Axis::z : Axis::y;
}

// A bone with a twin takes the reflection that the rest pose shows between the two, or z if it
// shows none. A bone without a twin takes the axis nearest the plane's normal, as does a jiggle
// bone whose pair gives no usable relation; for jiggle bones z is left out.
void choose_bone_reflections(ModelContext& model, const MirrorPlane& plane) {
    const Matrix3 m0 = linear_part(reflection(plane).m0);
    const auto choose = [&](const std::string& name, const std::string& spelled,
                            const BoneFrame& frame) {
        const bool jiggle = model.jiggle_bones.contains(name);
        std::optional<Axis> chosen;
        // The mirrored name is formed from the original spelling and then lower-cased to match the
        // table's keys. If it equals the bone's own name, the bone has no twin.
        const std::string twin = lower_ascii(mirrored_bone_name(spelled, &model));
        if (twin != name) {
            auto other = model.rest_pose.find(twin);
            const std::optional<Axis> relation =
                other == model.rest_pose.end()
                    ? std::nullopt
                    : pair_relation(frame.rotation, m0, other->second.rotation);
            // A jiggle bone's tip runs along z: reversing z would turn it back into the bone.
            if (relation && !(jiggle && *relation == Axis::z)) {
                chosen = relation;
            } else if (!jiggle) {
                chosen = Axis::z;
            }
        }
        return chosen ? *chosen : nearest_axis(frame.rotation, plane, !jiggle);
    };
    for (const auto& [name, frame] : model.rest_pose) {
        auto link = model.hierarchy.find(name);
        const std::string spelled = link != model.hierarchy.end() ? link->second.name : name;
        model.reflections[name] = choose(name, spelled, frame);
    }
    // Frames stored by exact spelling get their own choice, though twin and jiggle bone are still
    // looked up in lower case.
    for (const auto& [spelled, frame] : model.cased_rest_pose) {
        model.cased_reflections[spelled] = choose(lower_ascii(spelled), spelled, frame);
    }
}

Axis bone_reflection(const ModelContext* model, std::string_view name) {
    // z is the answer both without a model and for an unknown bone, the same as for a pair that
    // shows no relation.
    if (model == nullptr) return Axis::z;
    auto found = model->reflections.find(lower_ascii(name));
    return found == model->reflections.end() ? Axis::z : found->second;
}

// Compares exactly, with no tolerance, because callers then change angles by sign and half turn
// alone. The identity and a matrix that reverses two axes give none.
std::optional<Axis> axis_of_reflection(const Matrix4& m0) {
    const Matrix3 m = linear_part(m0);
    std::optional<Axis> reversed;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t r = 0; r < 3; ++r) {
            const float v = m[3 * c + r];
            if (r != c) {
                if (v != 0.0f) return std::nullopt;
            } else if (v == -1.0f) {
                if (reversed) return std::nullopt;
                reversed = static_cast<Axis>(r);
            } else if (v != 1.0f) {
                return std::nullopt;
            }
        }
    }
    return reversed;
}

AngleChange angle_change(Axis left, Axis right) {
    AngleChange change;
    // F·R·F negates the angles about the two axes F keeps.
    for (std::size_t i = 0; i < 3; ++i) change.negate[i] = i != index(left);
    if (left == right) return change;
    // F_left·F_right is half a turn about the third axis k, taken from the right:
    // Rx(x)·Rx(π) = Rx(x + π); Rx(x)·Ry(π) = Ry(π)·Rx(−x); Ry(y)·Rz(π) = Rz(π)·Ry(−y).
    const std::size_t k = 3 - index(left) - index(right);
    // The three indices add up to 3, so k is the one left over. For left x and right y, k is 2:
    // the flips start as y and z, this loop changes them to x and z, and z gets the half turn.
    // Angles 10, 20, 30 become -10, 20, 150.
    for (std::size_t i = 0; i < k; ++i) change.negate[i] = !change.negate[i];
    change.half_turn[k] = true;
    return change;
}

// half is half a turn in the unit of the angles: 180 or pi. Only an angle that gets a half turn is
// brought into the range above -half up to half; the others keep their size.
Vec3 apply_angle_change(Vec3 angles, const AngleChange& change, float half) {
    for (std::size_t i = 0; i < 3; ++i) {
        float& a = component(angles, i);
        if (change.negate[i]) a = -a;
        if (change.half_turn[i]) {
            a = a + half;
            // In degrees, 170 + 180 = 350 becomes -10, and -400 + 180 = -220 becomes 140.
            if (a > half || a <= -half) {
                // fmod is exact; angles read from scripts may lie outside one turn.
                a = std::fmod(a, half + half);
                if (a > half) a = a - (half + half);
                if (a <= -half) a = a + (half + half);
            }
        }
        a = positive_zero(a);
    }
    return angles;
}

void change_angle_texts(const std::array<std::string*, 3>& texts, Vec3 degrees,
                        const AngleChange& change) {
    // texts and degrees must both be in x, y, z order. A half turn makes a new number and is
    // written afresh, a mere sign change keeps the digits, and an unchanged angle keeps its text.
    Vec3 changed = apply_angle_change(degrees, change, 180.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        if (change.half_turn[i]) {
            *texts[i] = float_text(component(changed, i));
        } else if (change.negate[i]) {
            *texts[i] = negated_text(*texts[i], component(degrees, i));
        }
    }
}

Vec3 reflect_vector(Vec3 v, Axis axis) {
    float& c = component(v, index(axis));
    c = -c;
    return positive_zeros(v);
}

Vec3 reflected_root_angles(Vec3 angles, const Matrix4& m0, Axis bone) {
    // For a plane square to a coordinate axis the angles change directly, which avoids the
    // rounding of a trip through a matrix.
    if (const std::optional<Axis> plane_axis = axis_of_reflection(m0)) {
        return apply_angle_change(angles, angle_change(*plane_axis, bone), pi);
    }
    Matrix3 r = multiply(linear_part(m0), euler_to_matrix(angles));
    // Negating this column multiplies by the bone's reflection from the right. Together with m0 on
    // the left that makes two reflections, so r is a rotation again and can be expressed as
    // angles.
    for (std::size_t row = 0; row < 3; ++row) r[3 * index(bone) + row] = -r[3 * index(bone) + row];
    const Vec3 out = matrix_to_euler(r);
    return positive_zeros(out);
}

}  // namespace ambimod
