// Numbers of script commands that lie in a bone's frame. Classic runs reflect attachments with
// M₀; extended runs give every bone the frame the rig's other side has (bone_frames.hpp) and
// write these numbers in that frame: a value only negated is negated as written.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/argument_numbers.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod::qc_detail {
namespace {

constexpr float radians_per_degree = 0.017453292f;
constexpr float degrees_per_radian = 57.29578f;

std::size_t index(Axis axis) {
    return static_cast<std::size_t>(axis);
}

// Three arguments x y z from `first`: the component `axis` negated as written.
void reflect_arguments(std::vector<std::string>& args, std::size_t first,
                       const std::array<float, 3>& values, Axis axis) {
    args[first + index(axis)] = negated_text(args[first + index(axis)], values[index(axis)]);
}

void write_vec3(std::vector<std::string>& args, std::size_t first, Vec3 v) {
    args[first] = float_text(positive_zero(v.x));
    args[first + 1] = float_text(positive_zero(v.y));
    args[first + 2] = float_text(positive_zero(v.z));
}

Vec3 angles_of(const std::array<float, 3>& pitch_yaw_roll) {
    return {pitch_yaw_roll[2], pitch_yaw_roll[0], pitch_yaw_roll[1]};
}

// Angles "pitch yaw roll" (degrees) from `first` changed as F_left·R·F_right changes them:
// pitch, yaw and roll are the rotations about y, z and x.
void change_angle_arguments(std::vector<std::string>& args, std::size_t first,
                            const std::array<float, 3>& values, const AngleChange& change) {
    change_angle_texts({&args[first + 2], &args[first], &args[first + 1]}, angles_of(values),
                       change);
}

// Angles "pitch yaw roll" (degrees) from `first` as M₀·R·F_right: by signs when M₀ reflects an
// axis, else through the rotation matrix.
void reflect_model_angles(std::vector<std::string>& args, std::size_t first,
                          const std::array<float, 3>& values, const Matrix4& m0, Axis right) {
    if (const std::optional<Axis> plane_axis = axis_of_reflection(m0)) {
        change_angle_arguments(args, first, values, angle_change(*plane_axis, right));
        return;
    }
    const Vec3 a = angles_of(values);
    const Vec3 r = reflected_root_angles(
        {a.x * radians_per_degree, a.y * radians_per_degree, a.z * radians_per_degree}, m0, right);
    write_vec3(args, first,
               {r.y * degrees_per_radian, r.z * degrees_per_radian, r.x * degrees_per_radian});
}

bool all_zero(std::initializer_list<float> values) {
    for (float v : values) {
        if (v != 0.0f) return false;
    }
    return true;
}

// A command whose numbers are all zero stays as written when its rule gives zeros again (only
// the sign of a zero would change). `numbers` are the places of the command's numbers.
void keep_zeros_as_written(std::vector<std::string>& args, const std::vector<std::string>& before,
                           const std::vector<std::size_t>& numbers) {
    for (std::size_t i : numbers) {
        const Result<float> was = read_number(before[i]);
        const Result<float> now = read_number(args[i]);
        if (!was || !now || *was != 0.0f || *now != 0.0f) return;
    }
    for (std::size_t i : numbers) args[i] = before[i];
}

std::vector<std::size_t> places(std::size_t first, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

// Limits "min max" at words i and i + 1: [min, max] becomes [−max, −min]. Numbers that do not
// read stay as read.
void negate_and_exchange(std::string& line, const std::vector<LineWord>& words, std::size_t i) {
    const Result<float> low = read_number(words[i].text);
    const Result<float> high = read_number(words[i + 1].text);
    if (!low || !high) return;
    const std::string new_low = negated_text(words[i + 1].text, *high);
    const std::string new_high = negated_text(words[i].text, *low);
    // The later word first, so that the earlier one's place still holds.
    replace_word(line, words[i + 1], new_high);
    replace_word(line, words[i], new_low);
}

// Directions this close (cosine) are one direction: a rig's symmetric bones agree to the
// modeller's precision, a few degrees.
constexpr float same_direction = 0.995f;

float dot(Vec3 a, Vec3 b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

Vec3 unit(Axis axis) {
    return {axis == Axis::x ? 1.0f : 0.0f, axis == Axis::y ? 1.0f : 0.0f,
            axis == Axis::z ? 1.0f : 0.0f};
}

Matrix3 transposed(const Matrix3& r) {
    return {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
}

// A bone's world rotation in the copy: M₀·R·F.
Matrix3 mirrored_rotation(const Matrix3& r, const Matrix4& m0, Axis f) {
    Matrix3 out{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3 column =
            transform_direction(m0, rotate(r, reflect_vector(unit(static_cast<Axis>(k)), f)));
        out[3 * k] = column.x;
        out[3 * k + 1] = column.y;
        out[3 * k + 2] = column.z;
    }
    return out;
}

// The y axis turned by the z angle of a local rotation Rz·Ry·Rx.
Vec3 y_after_z_turn(const Matrix3& local) {
    const float z = matrix_to_euler(local).z;
    return {-std::sin(z), std::cos(z), 0.0f};
}

// The axis an axis word names: "x", "y", "z" (also "tx"…, "xr"… by the caller's cut).
std::optional<Axis> axis_named(std::string_view word) {
    const std::string lower = lower_ascii(word);
    if (lower == "x") return Axis::x;
    if (lower == "y") return Axis::y;
    if (lower == "z") return Axis::z;
    return std::nullopt;
}

}  // namespace

// The axis a bone of the script reverses when mirrored.
Axis CommandMirror::reflection_of(std::string_view bone) const {
    return bone_reflection(model(), bone);
}

// A bone's parent in the model (lower-cased, empty for a root); none when the model does not
// know the bone.
std::optional<std::string> CommandMirror::parent_of(std::string_view bone) const {
    if (model() == nullptr) return std::nullopt;
    auto found = model()->hierarchy.find(lower_ascii(bone));
    if (found == model()->hierarchy.end()) return std::nullopt;
    return found->second.parent;
}

Result<void> CommandMirror::attachment(QcCommand& command) {
    return extended() ? attachment_in_bone_frame(command) : classic_attachment(command);
}

// Offset "x y z" from the third argument, optionally "rotate pitch yaw roll" (degrees) among
// the options after it. The attachment hangs on a bone, so a plane off the origin is taken
// through the origin: its translation must not enter the offset.
Result<void> CommandMirror::classic_attachment(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    args[1] = bone_name(args[1]);

    Pose pose;
    float* offset[3] = {&pose.position.x, &pose.position.y, &pose.position.z};
    for (std::size_t i = 0; i < 3; ++i) {
        Result<float> value =
            read_argument(args[2 + i], "Could not parse offset in $attachment command");
        if (!value) return std::unexpected(std::move(value.error()));
        *offset[i] = *value;
    }

    std::optional<std::size_t> rotate;
    for (std::size_t i = 5; i < args.size(); ++i) {
        if (lower_ascii(args[i]) == "rotate") {
            if (i + 3 < args.size()) rotate = i;
            break;
        }
    }
    if (rotate) {
        // Pitch about y, yaw about z, roll about x.
        float* angle[3] = {&pose.angles.y, &pose.angles.z, &pose.angles.x};
        for (std::size_t i = 0; i < 3; ++i) {
            Result<float> degrees = read_argument(
                args[*rotate + 1 + i], "Could not parse rotation in $attachment command");
            if (!degrees) return std::unexpected(std::move(degrees.error()));
            *angle[i] = *degrees * 0.017453292f;
        }
    }

    const Reflection r = reflection(context_.plane);
    const Pose mirrored = mirror_pose(pose, r.m0, r.m0_inverse);

    args[2] = float_text(mirrored.position.x);
    args[3] = float_text(mirrored.position.y);
    args[4] = float_text(mirrored.position.z);
    if (rotate) {
        args[*rotate + 1] = float_text(mirrored.angles.y * 57.29578f);
        args[*rotate + 2] = float_text(mirrored.angles.z * 57.29578f);
        args[*rotate + 3] = float_text(mirrored.angles.x * 57.29578f + 180.0f);
    }
    return {};
}

// "name bone x y z [rotate p y r] [x_and_z_axes xx xy xz zx zy zz] [absolute] …". The offset
// and rotation A are in the bone's frame: offset F_b·v, rotation F_b·A·F_a, where F_a reverses
// the attachment's own axis most nearly across the plane (so a camera keeps its up axis). With
// "absolute" both are in the mesh's space: offset M·v, rotation M₀·A·F_a.
Result<void> CommandMirror::attachment_in_bone_frame(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    Result<std::array<float, 3>> offset =
        read_numbers<3>(args, 2, "Could not parse offset in $attachment command");
    if (!offset) return std::unexpected(std::move(offset.error()));

    std::optional<std::size_t> rotate, axes;
    bool absolute = false;
    for (std::size_t i = 5; i < args.size(); ++i) {
        const std::string option = lower_ascii(args[i]);
        if (option == "absolute") {
            absolute = true;
        } else if (option == "rotate" && !rotate && !axes && i + 3 < args.size()) {
            rotate = i + 1;
            i += 3;
        } else if (option == "x_and_z_axes" && !rotate && !axes && i + 6 < args.size()) {
            axes = i + 1;
            i += 6;
        }
    }
    std::array<float, 3> angles{};
    std::array<float, 6> axis_values{};
    Matrix3 a = euler_to_matrix({});
    if (rotate) {
        Result<std::array<float, 3>> read =
            read_numbers<3>(args, *rotate, "Could not parse rotation in $attachment command");
        if (!read) return std::unexpected(std::move(read.error()));
        angles = *read;
        const Vec3 e = angles_of(angles);
        a = euler_to_matrix(
            {e.x * radians_per_degree, e.y * radians_per_degree, e.z * radians_per_degree});
    } else if (axes) {
        Result<std::array<float, 6>> read =
            read_numbers<6>(args, *axes, "Could not parse axes in $attachment command");
        if (!read) return std::unexpected(std::move(read.error()));
        axis_values = *read;
        const std::array<float, 6>& v = axis_values;
        // y = z × x completes the frame.
        a = {v[0],
             v[1],
             v[2],
             v[4] * v[2] - v[5] * v[1],
             v[5] * v[0] - v[3] * v[2],
             v[3] * v[1] - v[4] * v[0],
             v[3],
             v[4],
             v[5]};
    }

    const std::string& bone = args[1];
    const Axis own = reflection_of(bone);
    // The attachment's reflection: its world frame's axis most nearly across the plane. An
    // attachment without its own rotation is the bone's frame and follows the bone.
    Axis attached = own;
    if (absolute && (rotate || axes)) {
        attached = nearest_axis(a, context_.plane);
    } else if (rotate || axes) {
        if (model() != nullptr) {
            auto rest = model()->rest_pose.find(lower_ascii(bone));
            if (rest != model()->rest_pose.end()) {
                attached = nearest_axis(multiply(rest->second.rotation, a), context_.plane);
            }
        }
    }

    const Reflection r = reflection(context_.plane);
    const std::array<float, 3>& v = *offset;
    const std::vector<std::string> before = args;
    std::vector<std::size_t> numbers = places(2, 3);
    if (rotate) {
        for (std::size_t i : places(*rotate, 3)) numbers.push_back(i);
    } else if (axes) {
        for (std::size_t i : places(*axes, 6)) numbers.push_back(i);
    }
    if (absolute) {
        write_vec3(args, 2, transform_point(r.m, {v[0], v[1], v[2]}));
    } else {
        reflect_arguments(args, 2, v, own);
    }
    if (rotate) {
        if (absolute) {
            reflect_model_angles(args, *rotate, angles, r.m0, attached);
        } else {
            change_angle_arguments(args, *rotate, angles, angle_change(own, attached));
        }
    } else if (axes) {
        const std::array<float, 6>& n = axis_values;
        for (std::size_t column = 0; column < 2; ++column) {
            // x′ = (F_a)xx·F·x, z′ = (F_a)zz·F·z, F being F_b or, with "absolute", M₀.
            const std::size_t first = *axes + 3 * column;
            const Axis kept_sign = column == 0 ? Axis::x : Axis::z;
            const bool reversed = attached == kept_sign;
            const std::array<float, 3> values = {n[3 * column], n[3 * column + 1],
                                                 n[3 * column + 2]};
            if (absolute) {
                Vec3 d = transform_direction(r.m0, {values[0], values[1], values[2]});
                if (reversed) d = {-d.x, -d.y, -d.z};
                write_vec3(args, first, d);
                continue;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                if ((i == index(own)) != reversed) {
                    args[first + i] = negated_text(args[first + i], values[i]);
                }
            }
        }
    }
    keep_zeros_as_written(args, before, numbers);
    args[1] = bone_name(args[1]);
    return {};
}

// "bone parent x y z pitch yaw roll [fx fy fz fpitch fyaw froll]". The pose is the bone's rest
// pose in the skeleton, mirrored as the SMD mirrors it, so that the mirrored line matches the
// mirrored meshes; the fixup is relative to the bone.
Result<void> CommandMirror::define_bone(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    Result<std::array<float, 6>> pose =
        read_numbers<6>(args, 2, "Could not parse pose in $definebone command");
    if (!pose) return std::unexpected(std::move(pose.error()));
    std::optional<std::array<float, 6>> fixup;
    if (args.size() >= 14) {
        Result<std::array<float, 6>> read =
            read_numbers<6>(args, 8, "Could not parse fixup in $definebone command");
        if (!read) return std::unexpected(std::move(read.error()));
        const std::array<float, 6>& f = *read;
        if (!all_zero({f[0], f[1], f[2], f[3], f[4], f[5]})) fixup = *read;
    }

    const std::array<float, 6>& p = *pose;
    const std::array<float, 3> position = {p[0], p[1], p[2]};
    const std::array<float, 3> angles = {p[3], p[4], p[5]};
    const Axis own = reflection_of(args[0]);
    const Reflection r = reflection(context_.plane);
    const std::vector<std::string> before = args;
    if (args[1].empty()) {
        // A root lies in model space, whose numbers are in $scale units: the plane's distance
        // from the origin is d times the scale there.
        const float scale = model() != nullptr ? model()->transform.scale : 1.0f;
        MirrorPlane scaled = context_.plane;
        scaled.d = scaled.d * scale;
        write_vec3(args, 2, transform_point(from_plane(scaled), {p[0], p[1], p[2]}));
        reflect_model_angles(args, 5, angles, r.m0, own);
    } else {
        const Axis parent = reflection_of(args[1]);
        reflect_arguments(args, 2, position, parent);
        change_angle_arguments(args, 5, angles, angle_change(parent, own));
    }
    if (fixup) {
        const std::array<float, 6>& f = *fixup;
        reflect_arguments(args, 8, {f[0], f[1], f[2]}, own);
        change_angle_arguments(args, 11, {f[3], f[4], f[5]}, angle_change(own, own));
    }
    keep_zeros_as_written(args, before, places(2, 6));
    args[0] = bone_name(args[0]);
    args[1] = bone_name(args[1]);
    return {};
}

// "group bone x1 y1 z1 x2 y2 z2 …": the box in the bone's frame. F_b reverses one axis: its two
// ends negated and exchanged, the rest as written.
Result<void> CommandMirror::hit_box(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    exchange_hit_group(args[0]);
    Result<std::array<float, 6>> box =
        read_numbers<6>(args, 2, "Could not parse box in $hbox command");
    if (!box) return std::unexpected(std::move(box.error()));
    const std::array<float, 6>& b = *box;
    if (!all_zero({b[0], b[1], b[2], b[3], b[4], b[5]})) {
        const std::size_t k = index(reflection_of(args[1]));
        const std::string low = negated_text(args[5 + k], b[3 + k]);
        args[5 + k] = negated_text(args[2 + k], b[k]);
        args[2 + k] = low;
    }
    args[1] = bone_name(args[1]);
    return {};
}

// "name foot [options]": among the options, "knee x y z" lies in the thigh's frame (the foot's
// grandparent) and "center x y z" in the foot's.
Result<void> CommandMirror::ik_chain(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    const std::string& foot = args[1];
    const std::optional<std::string> knee = parent_of(foot);
    const std::optional<std::string> thigh =
        knee && !knee->empty() ? parent_of(*knee) : std::nullopt;
    for (std::size_t i = 2; i + 3 < args.size(); ++i) {
        const std::string option = lower_ascii(args[i]);
        const bool is_knee = option == "knee";
        if (!is_knee && option != "center") continue;
        const std::string error = "Could not parse " + option + " in $ikchain command";
        Result<std::array<float, 3>> v = read_numbers<3>(args, i + 1, error);
        if (!v) return std::unexpected(std::move(v.error()));
        const Axis axis = is_knee ? (thigh ? reflection_of(*thigh) : Axis::z) : reflection_of(foot);
        reflect_arguments(args, i + 1, *v, axis);
        i += 3;
    }
    // The compiler realigns the thigh and knee of a chain unless a $definebone fixup holds
    // them; the realignment keeps a reflection of y or z but not of x.
    for (const std::optional<std::string>& bone : {knee, thigh}) {
        if (bone && !bone->empty() && reflection_of(*bone) == Axis::x &&
            !model()->fixed_up_bones.contains(*bone)) {
            log_warn(qc_module, "$ikchain " + args[0] + ": the mirrored " + *bone +
                                    " reverses its x axis; the frame the compiler realigns may "
                                    "differ");
        }
    }
    args[1] = bone_name(args[1]);
    return {};
}

// "x y z [bone]": with a bone the point lies in that bone's frame. Without one it lies in the
// compiled model's space, which this row leaves as read.
Result<void> CommandMirror::illum_position(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    if (args.size() < 4) return eye_position(command);
    Result<std::array<float, 3>> v =
        read_numbers<3>(args, 0, "Could not parse position in $illumposition command");
    if (!v) return std::unexpected(std::move(v.error()));
    const std::vector<std::string> before = args;
    reflect_arguments(args, 0, *v, reflection_of(args[3]));
    keep_zeros_as_written(args, before, places(0, 3));
    args[3] = bone_name(args[3]);
    return {};
}

// "bone tx|ty|tz controller min max": the component is the bone's position in its parent's
// frame; when the parent reverses it, the remap's two ends are negated (not exchanged).
Result<void> CommandMirror::bone_flex_driver(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    const std::string bone = args[0];
    args[0] = bone_name(bone);
    if (args.size() < 5) return {};
    const std::string component = lower_ascii(args[1]);
    const std::optional<Axis> axis = component.size() == 2 && component[0] == 't'
                                         ? axis_named(component.substr(1))
                                         : std::nullopt;
    if (!axis) return {};
    const std::optional<std::string> parent = parent_of(bone);
    if (parent && parent->empty()) {
        log_warn(qc_module, "$boneflexdriver " + bone +
                                ": a root bone moves in the compiled model's axes; the range "
                                "stays as read");
        return {};
    }
    if (reflection_of(parent ? *parent : std::string()) != *axis) return {};
    Result<std::array<float, 2>> range =
        read_numbers<2>(args, 3, "Could not parse range in $boneflexdriver command");
    if (!range) return std::unexpected(std::move(range.error()));
    args[3] = negated_text(args[3], (*range)[0]);
    args[4] = negated_text(args[4], (*range)[1]);
    return {};
}

// "index bone axis start end": the game sets a controller by meaning (a head turned toward what it
// looks at), and the controller acts in a bone's frame, not through the mirrored animations; so
// the copy must give the same model-space motion for the same value. With d the model-space
// direction of the axis in the frame it acts in, and d′ the same in the copy: d′ = d keeps the
// range; d′ = −d turns a rotation the other way, which "−start −end" undoes (both engines invert a
// rotational range whose end is below its start). A translation, a GoldSrc looping range (drawn
// from its start alone) or an axis neither along d nor against it stays, with a warning.
Result<void> CommandMirror::controller(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    const std::string bone = args[1];
    args[1] = bone_name(bone);
    if (args.size() < 5) return {};
    std::string motion = lower_ascii(args[2]);
    const bool rotation = motion.size() == 2 && motion[1] == 'r';
    if (rotation) motion.resize(1);
    const std::optional<Axis> axis = axis_named(motion);
    if (!axis) return {};
    Result<std::array<float, 2>> range =
        read_numbers<2>(args, 3, "Could not parse range in $controller command");
    if (!range) return std::unexpected(std::move(range.error()));
    if ((*range)[0] == 0.0f && (*range)[1] == 0.0f) return {};  // zeros stay as written
    const std::string prefix = "$controller " + args[0] + ": ";
    const std::optional<ControllerAxes> axes = controller_axes(bone, *axis, rotation);
    if (!axes) {
        log_warn(qc_module, prefix + "the rest pose does not have " + bone + " or its parent" +
                                "; the range stays as read");
        return {};
    }
    const auto [start, end] = *range;
    const bool looping =
        std::fabs(start) < 1e6f && std::fabs(end) < 1e6f &&
        static_cast<int>(start + 360.0f) % 360 == static_cast<int>(end + 360.0f) % 360;
    const std::string moves = rotation ? " turns about" : " moves along";
    const auto outcome = [&](Vec3 d, Vec3 mirrored, bool goldsrc) -> ControllerOutcome {
        const float along = dot(d, mirrored);
        if (along >= same_direction) return {false, ""};
        if (along > -same_direction) {
            return {false,
                    "the mirrored " + args[1] + moves + " another axis; the range stays as read"};
        }
        if (!rotation)
            return {false, "the mirrored " + args[1] + " moves the other way over the same range"};
        if (goldsrc && looping) {
            return {false, "a looping range cannot turn the mirrored " + args[1] +
                               " the other way; the range stays as read"};
        }
        return {true, ""};
    };
    const ControllerOutcome source = outcome(axes->source, axes->source_mirrored, false);
    const ControllerOutcome goldsrc = outcome(axes->goldsrc, axes->goldsrc_mirrored, true);
    if (source.negate != goldsrc.negate) {
        log_warn(qc_module, prefix + "whether the mirrored " + args[1] +
                                " turns the other way depends on the engine; the range stays as "
                                "read");
        return {};
    }
    const std::string& warning = source.warning.empty() ? goldsrc.warning : source.warning;
    if (!warning.empty()) log_warn(qc_module, prefix + warning);
    if (source.negate) {
        args[3] = negated_text(args[3], start);
        args[4] = negated_text(args[4], end);
    }
    return {};
}

// Source turns and moves a bone in its parent's frame. GoldSrc adds to the bone's own angles
// (composed Rz·Ry·Rx): z and the shifts in the parent's frame, x about the bone's own x axis, y
// about the y axis after the bone's z turn.
std::optional<CommandMirror::ControllerAxes> CommandMirror::controller_axes(std::string_view bone,
                                                                            Axis axis,
                                                                            bool rotation) const {
    const std::optional<std::string> parent = parent_of(bone);
    if (!parent) return std::nullopt;
    const auto rest = [&](std::string_view name) -> const BoneFrame* {
        auto found = model()->rest_pose.find(lower_ascii(name));
        return found != model()->rest_pose.end() ? &found->second : nullptr;
    };
    const BoneFrame* own = rest(bone);
    const BoneFrame* above = parent->empty() ? nullptr : rest(*parent);
    if (own == nullptr || (!parent->empty() && above == nullptr)) return std::nullopt;
    const Matrix4 m0 = reflection(context_.plane).m0;
    // A root's parent frame is model space, which the copy shares.
    const Matrix3 identity = euler_to_matrix({});
    const Matrix3 p = above != nullptr ? above->rotation : identity;
    const Matrix3 p_mirrored =
        above != nullptr ? mirrored_rotation(p, m0, reflection_of(*parent)) : identity;
    const Matrix3 b = own->rotation;
    const Matrix3 b_mirrored = mirrored_rotation(b, m0, reflection_of(bone));
    const Vec3 e = unit(axis);
    ControllerAxes out{rotate(p, e), rotate(p_mirrored, e), rotate(p, e), rotate(p_mirrored, e)};
    if (rotation && axis == Axis::x) {
        out.goldsrc = rotate(b, e);
        out.goldsrc_mirrored = rotate(b_mirrored, e);
    } else if (rotation && axis == Axis::y) {
        out.goldsrc = rotate(p, y_after_z_turn(multiply(transposed(p), b)));
        out.goldsrc_mirrored =
            rotate(p_mirrored, y_after_z_turn(multiply(transposed(p_mirrored), b_mirrored)));
    }
    return out;
}

// The block lines of a jiggle bone (nested groups included): limits of turns about local y
// ("yaw_constraint") and x ("pitch_constraint") become [−max, −min] unless the bone reverses that
// axis; the base spring's positions ("left_constraint" x, "up_constraint" y,
// "forward_constraint" z) are negated and exchanged when it reverses that axis.
Result<void> CommandMirror::jiggle_bone(QcCommand& command) {
    const Axis own = reflection_of(command.args[0]);
    for (std::string& line : command.block) {
        // Words are read from the line as it was; edits go from the last word back into the
        // line itself, so that earlier words keep their places.
        const std::string original = line;
        const std::vector<LineWord> words = line_words(original);
        for (std::size_t i = words.size(); i-- > 0;) {
            if (i + 2 >= words.size()) continue;
            const std::string keyword = lower_ascii(words[i].text);
            bool change = false;
            if (keyword == "yaw_constraint") {
                change = own != Axis::y;
            } else if (keyword == "pitch_constraint") {
                change = own != Axis::x;
            } else if (keyword == "left_constraint") {
                change = own == Axis::x;
            } else if (keyword == "up_constraint") {
                change = own == Axis::y;
            } else if (keyword == "forward_constraint") {
                change = own == Axis::z;
            }
            if (change) negate_and_exchange(line, words, i + 1);
        }
    }
    command.args[0] = bone_name(command.args[0]);
    return {};
}

// $collisionjoints and $collisionmodel: the mesh, and in extended runs the block's
// "$jointconstrain bone x|y|z limit min max [friction]" lines: a turn about an axis the child
// bone keeps changes sense, so its limits become [−max, −min].
void CommandMirror::joint_constraints(QcCommand& command) {
    for (std::string& line : command.block) {
        // Words are read from the line as it was; edits go back to front into the line itself.
        const std::string original = line;
        const std::vector<LineWord> words = line_words(original);
        if (words.size() < 2 || lower_ascii(words[0].text) != "$jointconstrain") continue;
        if (words.size() >= 6 && lower_ascii(words[3].text) == "limit") {
            const std::optional<Axis> axis = axis_named(words[2].text);
            if (axis && reflection_of(words[1].text) != *axis) {
                negate_and_exchange(line, words, 4);
            }
        }
        replace_word(line, words[1], bone_name(words[1].text));
    }
}

}  // namespace ambimod::qc_detail
