// Bone names of script commands, and the numbers that lie in a bone's frame.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii.hpp"
#include "numbers.hpp"
#include "qc_command_mirror.hpp"
#include "qc_geometry.hpp"
#include "side_names.hpp"

namespace ambimod::qc_detail {

std::string CommandMirror::bone_name(std::string_view name) const {
    return mirrored_bone_name(name, model());
}

Result<void> CommandMirror::bone_in_first(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    return {};
}

Result<void> CommandMirror::bones_in_first_two(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    command.args[1] = bone_name(command.args[1]);
    return {};
}

// Offset "x y z" from the third argument, optionally "rotate pitch yaw roll" (degrees) among
// the options after it. The attachment hangs on a bone, so a plane off the origin is taken
// through the origin: its translation must not enter the offset.
Result<void> CommandMirror::attachment(QcCommand& command) {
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

// "bone parent x y z pitch yaw roll [fx fy fz fpitch fyaw froll]". The pose is the bone's rest
// pose in the skeleton, mirrored as the SMD mirrors it, so that the mirrored line matches the
// mirrored meshes; the fixup is relative to the bone.
Result<void> CommandMirror::define_bone(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    Result<Pose> pose = read_pose_arguments(args, 2, "Could not parse pose in $definebone command");
    if (!pose) return std::unexpected(std::move(pose.error()));
    std::optional<Pose> fixup;
    if (args.size() >= 14) {
        Result<Pose> read =
            read_pose_arguments(args, 8, "Could not parse fixup in $definebone command");
        if (!read) return std::unexpected(std::move(read.error()));
        const Vec3& p = read->position;
        const Vec3& a = read->angles;
        const bool zero =
            p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && a.x == 0.0f && a.y == 0.0f && a.z == 0.0f;
        if (!zero) fixup = *read;
    }

    const Reflection r = reflection(context_.plane);
    const bool root = args[1].empty();
    write_pose_arguments(args, 2, mirror_bone_pose(*pose, r, root));
    if (fixup) write_pose_arguments(args, 8, mirror_pose(*fixup, r.m0, r.m0_inverse));
    args[0] = bone_name(args[0]);
    args[1] = bone_name(args[1]);
    return {};
}

Result<void> CommandMirror::hit_box(QcCommand& command) {
    exchange_hit_group(command.args[0]);
    const Reflection r = reflection(context_.plane);
    Result<void> done =
        mirror_box_arguments(command.args, 2, r.m0, "Could not parse box in $hbox command");
    if (!done) return done;
    command.args[1] = bone_name(command.args[1]);
    return {};
}

// "name bone [options]": among the options, "knee x y z" is a direction in the bone's frame.
Result<void> CommandMirror::ik_chain(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (!equals_ignoring_case(args[i], "knee")) continue;
        if (i + 3 < args.size()) {
            Result<void> done =
                mirror_direction_arguments(args, i + 1, reflection(context_.plane).m0,
                                           "Could not parse knee in $ikchain command");
            if (!done) return done;
        }
        break;
    }
    args[1] = bone_name(args[1]);
    return {};
}

}  // namespace ambimod::qc_detail
