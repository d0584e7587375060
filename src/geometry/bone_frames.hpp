#pragma once

// Extended mode's bone frames: a mirrored bone takes the frame that the rig's other side has.
// Each bone b is mirrored with a fixed local reflection F_b (one axis reversed), so that its
// mirrored world frame is M·W·F_b: a root's pose becomes (M·p, M₀·R·F_b), any other bone's local
// pose (F_p·t, F_p·R·F_b) with F_p its parent's reflection.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "geometry/vectors.hpp"

namespace ambimod {

/// Chooses every rest-pose bone's reflection into `model.reflections`: a bone with a twin takes
/// the pair's own relation when the rest pose shows it, else z; any other bone the axis most
/// nearly parallel to the plane's normal; a jiggle bone never z.
void choose_bone_reflections(ModelContext& model, const MirrorPlane& plane);

/// The axis a bone reverses: z without a model or for a bone the rest pose does not have.
Axis bone_reflection(const ModelContext* model, std::string_view name);

/// The axis of a frame most nearly parallel to the plane's normal (ties: z, then y); without
/// z when `allow_z` is false (ties: y).
Axis nearest_axis(const Matrix3& frame, const MirrorPlane& plane, bool allow_z = true);

/// The axis M₀ reverses when it is the reflection of one axis exactly (a plane of the axes).
std::optional<Axis> axis_of_reflection(const Matrix4& m0);

/// What F_left·R·F_right does to the angles (x, y, z) of R = Rz·Ry·Rx: each angle negated,
/// half a turn added, or both (negation first).
struct AngleChange {
    std::array<bool, 3> negate{};
    std::array<bool, 3> half_turn{};
};

AngleChange angle_change(Axis left, Axis right);

/// Half a turn in radians as a float: the `half` of angles in radians below.
inline constexpr float pi = 3.14159265f;

/// Applies a change to angles in radians (`half = π`) or degrees (`half = 180`); an angle that
/// takes half a turn is brought into (−half, half]. A zero comes out +0.
Vec3 apply_angle_change(Vec3 angles, const AngleChange& change, float half);

/// Angles written as text (degrees; `texts` and `degrees` in the order x, y, z) changed as
/// `change` says: an angle only negated is negated as written, one that takes half a turn is
/// computed and written as a float; the others stay as written.
void change_angle_texts(const std::array<std::string*, 3>& texts, Vec3 degrees,
                        const AngleChange& change);

/// F·v: the component `axis` negated; a zero comes out +0.
Vec3 reflect_vector(Vec3 v, Axis axis);

/// M₀·R·F_b in angles (radians): signs only when M₀ is the reflection of an axis, else through
/// the matrix.
Vec3 reflected_root_angles(Vec3 angles, const Matrix4& m0, Axis bone);

}  // namespace ambimod
