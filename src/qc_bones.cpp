// Bone names of script commands, and the numbers that lie in a bone's frame.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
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
namespace {

using Words = std::vector<std::string_view>;

// The positions of the words that name bones in the options of a $sequence, an $animation or a
// $cmdlist line: "ikrule <chain> … touch <bone>" wherever it stands, "alignbone"/"alignboneto" and
// the two words after them (the one that is not a bone keeps its name), "counterrotate <bone>",
// "counterrotateto p y r <bone>", "localhierarchy <bone> <parent>".
std::vector<std::size_t> option_bones(const Words& words) {
    std::vector<std::size_t> bones;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string option = lower_ascii(words[i]);
        if (option == "touch") {  // only an ikrule has it
            bones.push_back(i + 1);
        } else if (option == "alignbone" || option == "alignboneto" || option == "localhierarchy") {
            bones.insert(bones.end(), {i + 1, i + 2});
        } else if (option == "counterrotate") {
            bones.push_back(i + 1);
        } else if (option == "counterrotateto") {
            bones.push_back(i + 4);
        }
    }
    return bones;
}

// The bone of every bone–weight pair; a "posweight" word stands before a pair and stays.
std::vector<std::size_t> weight_list_bones(const Words& words) {
    std::vector<std::size_t> bones;
    for (std::size_t i = 0; i < words.size();) {
        if (equals_ignoring_case(words[i], "posweight")) {
            ++i;
            continue;
        }
        bones.push_back(i);
        i += 2;
    }
    return bones;
}

bool is_brace(std::string_view word) {
    return word == "{" || word == "}";
}

}  // namespace

std::string CommandMirror::bone_name(std::string_view name) const {
    return mirrored_bone_name(name, model());
}

void CommandMirror::rename_bones_in_line(std::string& line, const BonePicker& pick) const {
    std::vector<LineWord> words = leading_words(line, line.size());
    std::erase_if(words, [](const LineWord& w) { return is_brace(w.text); });
    Words texts;
    for (const LineWord& w : words) texts.push_back(w.text);
    std::vector<std::size_t> bones = pick(texts);
    std::erase_if(bones, [&](std::size_t i) { return i >= words.size(); });
    // Back to front, so that the places of the words before stay valid.
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    for (auto i = bones.rbegin(); i != bones.rend(); ++i) {
        replace_word(line, words[*i], bone_name(words[*i].text));
    }
}

void CommandMirror::rename_bones_in_arguments(QcCommand& command, std::size_t first,
                                              const BonePicker& pick) const {
    Words texts;
    std::vector<std::size_t> places;
    for (std::size_t i = first; i < command.args.size(); ++i) {
        if (command.args[i].starts_with('{')) {
            rename_bones_in_line(command.args[i], pick);
            continue;
        }
        texts.push_back(command.args[i]);
        places.push_back(i);
    }
    for (std::size_t i : pick(texts)) {
        if (i < places.size()) command.args[places[i]] = bone_name(command.args[places[i]]);
    }
    for (std::string& line : command.block) rename_bones_in_line(line, pick);
}

void CommandMirror::rename_block_bones(QcCommand& command, std::string_view keyword,
                                       std::initializer_list<std::size_t> positions) const {
    for (std::string& line : command.block) {
        const std::vector<LineWord> words = leading_words(line, 1);
        if (words.empty() || !equals_ignoring_case(words[0].text, keyword)) continue;
        rename_bones_in_line(line, [&positions](const Words&) {
            return std::vector<std::size_t>(positions.begin(), positions.end());
        });
    }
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

Result<void> CommandMirror::bone_in_second(QcCommand& command) {
    command.args[1] = bone_name(command.args[1]);
    return {};
}

Result<void> CommandMirror::every_bone(QcCommand& command) {
    for (std::string& argument : command.args) argument = bone_name(argument);
    return {};
}

Result<void> CommandMirror::weight_list(QcCommand& command) {
    rename_bones_in_arguments(command, 1, weight_list_bones);
    return {};
}

Result<void> CommandMirror::default_weight_list(QcCommand& command) {
    rename_bones_in_arguments(command, 0, weight_list_bones);
    return {};
}

Result<void> CommandMirror::command_list(QcCommand& command) {
    rename_bones_in_arguments(command, 1, option_bones);
    return {};
}

void CommandMirror::option_bone_names(QcCommand& command) const {
    if (extended()) rename_bones_in_arguments(command, 2, option_bones);
}

// The mesh, then the joints of the physics model, named in its block.
Result<void> CommandMirror::collision_model(QcCommand& command) {
    if (Result<void> done = mesh_in_first(command); !done) return done;
    if (!extended()) return {};
    for (std::string_view keyword :
         {"$jointconstrain", "$jointrotdamping", "$jointdamping", "$jointinertia", "$jointmassbias",
          "$rootbone", "$jointskip", "$jointsurfaceprop", "$jointcontents"}) {
        rename_block_bones(command, keyword, {1});
    }
    for (std::string_view keyword : {"$jointmerge", "$jointcollide"}) {
        rename_block_bones(command, keyword, {1, 2});
    }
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
