#include "qc_mirror.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log.hpp"
#include "numbers.hpp"
#include "path.hpp"

namespace ambimod {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Whether the command has `count` arguments; a shorter one is reported and left alone.
bool has_arguments(const QcCommand& command, std::size_t count, std::string_view warning) {
    if (command.args.size() >= count) return true;
    log_warn(qc_module, warning);
    return false;
}

// The mirrored copy's name for the path `p`; `p` itself joins the queue.
Result<std::string> redirect(std::string_view p, std::string_view default_extension,
                             std::string_view base_directory, WorkQueue& queue) {
    Result<std::string> copy = output_path(p, default_extension);
    if (!copy) return copy;
    queue.push(is_absolute(p) ? std::string(p) : join_path(base_directory, p));
    return copy;
}

Result<void> replace_with(std::string& target, Result<std::string> replacement) {
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    target = std::move(*replacement);
    return {};
}

Result<void> rewrite_argument(std::string& argument, std::string_view base_directory,
                              WorkQueue& queue) {
    return replace_with(argument, rewrite_file_reference(argument, "smd", base_directory, queue));
}

// "stem_l.ext" (the default extension "mdl") inside a "left_handed" directory beside the name.
Result<void> mirror_model_name(std::string& name) {
    Result<std::string> copy = output_path(name, "mdl");
    if (!copy) return std::unexpected(std::move(copy.error()));
    name = join_path(join_path(directory_part(name), "left_handed"), file_name(*copy));
    return {};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
        out.append(text, pos, hit - pos).append(to);
        pos = hit + from.size();
    }
    out.append(text, pos);
    text = std::move(out);
}

Result<void> mirror_sequence(QcCommand& command, std::string_view base_directory, WorkQueue& queue,
                             const AnimationNames& animation_names) {
    if (command.args.empty() || (command.args.size() == 1 && command.block.empty())) {
        log_warn(qc_module, "$sequence command is missing arguments");
        return {};
    }
    const bool in_arguments = command.args.size() >= 2;
    std::string& source = in_arguments ? command.args[1] : command.block[0];
    WordList words = word_list(source);
    if (words.words.empty()) {
        log_warn(qc_module, "$sequence command has invalid animation/smd parameter");
        return {};
    }
    const std::string& file = words.words[0];
    if (animation_names.contains(lower_ascii(file)) || file.starts_with('{')) return {};
    Result<std::string> copy = rewrite_file_reference(file, "smd", base_directory, queue);
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (in_arguments) {
        source = std::move(*copy);
    } else {
        replace_all(source, file, *copy);
    }
    return {};
}

Result<void> mirror_body_group(QcCommand& command, std::string_view base_directory,
                               WorkQueue& queue) {
    for (std::string& line : command.block) {
        WordList words = word_list(line);
        if (words.words.size() < 2 || lower_ascii(words.words[0]) != "studio") continue;
        Result<std::string> copy =
            rewrite_file_reference(words.words[1], "smd", base_directory, queue);
        if (!copy) return std::unexpected(std::move(copy.error()));
        line = "studio \"" + *copy + "\"";
    }
    return {};
}

Result<float> read_argument(const std::string& text, std::string_view message) {
    Result<float> value = read_number(text);
    if (!value) return fail(std::string(message), std::move(value.error().message));
    return value;
}

// Offset "x y z" from the third argument, optionally "rotate pitch yaw roll" (degrees) among
// the options after it. The attachment hangs on a bone, so a plane off the origin is taken
// through the origin: its translation must not enter the offset.
Result<void> mirror_attachment(QcCommand& command, const MirrorPlane& plane) {
    std::vector<std::string>& args = command.args;
    args[1] = swap_side_name(args[1]);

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

    const MirrorPlane through_origin =
        plane.d == 0.0f ? plane : MirrorPlane{plane.a, plane.b, plane.c, 0.0f};
    const Matrix4 m = from_plane(through_origin).m;
    // A reflection is its own inverse: the fallback for a matrix that would not invert.
    const Matrix4 m_inverse = invert_matrix(m).value_or(m);
    const Pose mirrored = mirror_pose(pose, m, m_inverse);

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

}  // namespace

AnimationNames collect_animation_names(const QcFile& script) {
    AnimationNames names;
    for (const QcCommand& command : script.commands) {
        if (command.args.empty() || lower_ascii(command.name) != "animation") continue;
        names.insert(lower_ascii(command.args[0]));
    }
    return names;
}

Result<void> mirror_qc_command(QcCommand& command, const MirrorPlane& plane,
                               std::string_view base_directory, WorkQueue& queue,
                               const AnimationNames& animation_names) {
    const std::string key = lower_ascii(command.name);
    if (key == "body" || key == "model") {
        if (!has_arguments(command, 2, "$body command is missing arguments")) return {};
        return rewrite_argument(command.args[1], base_directory, queue);
    }
    if (key == "collisionmodel" || key == "collisionjoints") {
        if (!has_arguments(command, 1, "$collisionjoints command is missing arguments")) return {};
        return rewrite_argument(command.args[0], base_directory, queue);
    }
    if (key == "animation") {
        if (!has_arguments(command, 2, "$animation command is missing arguments")) return {};
        return rewrite_argument(command.args[1], base_directory, queue);
    }
    if (key == "include") {
        if (!has_arguments(command, 1, "$include command is missing arguments")) return {};
        // The file is queued as written, without an extension put on it.
        return replace_with(command.args[0],
                            redirect(command.args[0], "qci", base_directory, queue));
    }
    if (key == "bodygroup") return mirror_body_group(command, base_directory, queue);
    if (key == "sequence") return mirror_sequence(command, base_directory, queue, animation_names);
    if (key == "modelname") {
        if (!has_arguments(command, 1, "$modelname command is missing arguments")) return {};
        return mirror_model_name(command.args[0]);
    }
    if (key == "bonemerge") {
        if (!has_arguments(command, 1, "$bonemerge command is missing arguments")) return {};
        command.args[0] = swap_side_name(command.args[0]);
        return {};
    }
    if (key == "attachment") {
        if (!has_arguments(command, 5, "$attachment command is missing arguments")) return {};
        return mirror_attachment(command, plane);
    }
    return {};
}

Result<std::string> rewrite_file_reference(std::string_view reference,
                                           std::string_view default_extension,
                                           std::string_view base_directory, WorkQueue& queue) {
    std::string_view extension;
    if (file_extension(reference, extension)) {
        return redirect(reference, default_extension, base_directory, queue);
    }
    return redirect(with_extension(reference, default_extension), default_extension, base_directory,
                    queue);
}

}  // namespace ambimod
