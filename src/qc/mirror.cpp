#include "qc/mirror.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/case_lookup.hpp"
#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod {
namespace qc_detail {

std::string queued_path(std::string_view p, std::string_view base_directory) {
    return is_absolute(p) ? std::string(p) : join_path(base_directory, p);
}

Result<std::string> redirect(std::string_view p, std::string_view default_extension,
                             std::string_view base_directory, std::vector<std::string>& to_mirror,
                             PathForm form) {
    Result<std::string> copy = output_path(p, default_extension, form);
    if (!copy) return copy;
    to_mirror.push_back(queued_path(p, base_directory));
    return copy;
}

std::string with_default_extension(std::string_view reference, std::string_view default_extension) {
    if (file_extension(reference)) return std::string(reference);
    return with_extension(reference, default_extension);
}

std::vector<LineWord> leading_words(std::string_view line, std::size_t count) {
    std::vector<LineWord> words;
    std::size_t pos = 0;
    while (words.size() < count) {
        const std::optional<WordMatch> next = word(line, skip_blanks(line, pos));
        if (!next) break;
        words.push_back({static_cast<std::size_t>(next->word.data() - line.data()), next->word});
        pos = next->end;
    }
    return words;
}

std::vector<LineWord> line_words(std::string_view line) {
    std::vector<LineWord> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (is_blank(line[pos]) || line[pos] == '{' || line[pos] == '}') {
            ++pos;
            continue;
        }
        const std::optional<WordMatch> next = word(line, pos);
        if (!next) {
            ++pos;
            continue;
        }
        words.push_back({static_cast<std::size_t>(next->word.data() - line.data()), next->word,
                         line[pos] == '"'});
        pos = next->end;
    }
    return words;
}

void replace_word(std::string& line, const LineWord& word, std::string_view by) {
    line.replace(word.begin, word.text.size(), by);
}

void apply_sequence_edits(QcCommand& command, std::vector<SequenceEdit> edits) {
    // Back to front within each line, so that the places of the words before stay valid.
    std::sort(edits.begin(), edits.end(), [](const SequenceEdit& a, const SequenceEdit& b) {
        if (a.word.line != b.word.line) return a.word.line < b.word.line;
        return a.word.index > b.word.index;
    });
    for (const SequenceEdit& edit : edits) {
        if (edit.word.line == SequenceWord::command_line) {
            command.args[edit.word.index] = edit.text;
        } else {
            replace_word(command.block[edit.word.line], {edit.word.index, edit.word.text},
                         edit.text);
        }
    }
}

Result<float> read_argument(const std::string& text, std::string_view message) {
    Result<float> value = read_number(text);
    if (!value) return fail(std::string(message), std::move(value.error().message));
    return value;
}

// Every command that mirroring rewrites; any other stays exactly as read. M is the plane's
// reflection, M₀ that of the parallel plane through the origin (M itself when d is zero).
// clang-format off
const CommandRule CommandMirror::rules[] = {
    // File references: the mirrored copy is named, the file queued (default extension smd).
    {"body",            Runs::all,           2, &CommandMirror::mesh_in_second},
    // Extended: also the block's "flexfile" and "vcafile" lines (default extension vta).
    {"model",           Runs::all,           2, &CommandMirror::model, "body"},
    // Extended: also the joints named in the block, and the limits of its "$jointconstrain"
    // lines in the bone's frame.
    {"collisionmodel",  Runs::all,           1, &CommandMirror::collision_model, "collisionjoints"},
    {"collisionjoints", Runs::all,           1, &CommandMirror::collision_model},
    // Extended: its options "rotate" and "origin" as for $sequence, and the bones they name.
    {"animation",       Runs::all,           2, &CommandMirror::animation},
    // Default extension qci; extended: a name without one is looked up with it.
    {"include",         Runs::all,           1, &CommandMirror::include},
    // The block's "studio" lines.
    {"bodygroup",       Runs::all,           0, &CommandMirror::body_group},
    // Argument 2 or the first block line (it checks its own arguments); extended: the further
    // files of blends and grids, the options "rotate" and "origin", and the bones the options
    // name.
    {"sequence",        Runs::all,           0, &CommandMirror::sequence},
    // Nothing queued: the compiled model goes into "left_handed" as "stem_l".
    {"modelname",       Runs::all,           1, &CommandMirror::model_name},
    // A compiled model is not mirrored: a warning, and the file counted as left unmirrored.
    {"includemodel",    Runs::extended_only, 1, &CommandMirror::compiled_model},
    // Helper bones (default extension vrd); a file of the older text format is not mirrored.
    {"proceduralbones", Runs::extended_only, 1, &CommandMirror::procedural_bones},
    // Kept as written; they change where the model files of the commands after them are looked
    // up.
    {"pushd",           Runs::extended_only, 1, &CommandMirror::push_directory},
    {"popd",            Runs::extended_only, 0, &CommandMirror::pop_directory},
    {"addsearchdir",    Runs::extended_only, 1, &CommandMirror::add_search_directory},

    // Bone names: the mirrored skeleton carries the other side's names.
    {"bonemerge",       Runs::all,           1, &CommandMirror::bone_in_first},
    // Bone; the block's limits in the bone's frame.
    {"jigglebone",      Runs::extended_only, 1, &CommandMirror::jiggle_bone},
    {"hierarchy",       Runs::extended_only, 2, &CommandMirror::bones_in_first_two},
    {"renamebone",      Runs::extended_only, 2, &CommandMirror::bones_in_first_two},
    {"alwayscollapse",  Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"root",            Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"limitrotation",   Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"bonesaveframe",   Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"screenalign",     Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"worldalign",      Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"forcerealign",    Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"jointsurfaceprop", Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"jointcontents",   Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"pivot",           Runs::extended_only, 2, &CommandMirror::bone_in_second},
    {"insertbone",      Runs::extended_only, 1, &CommandMirror::every_bone},
    // The bone of every bone–weight pair, on the command line or in the block.
    {"weightlist",      Runs::extended_only, 1, &CommandMirror::weight_list},
    {"defaultweightlist", Runs::extended_only, 0, &CommandMirror::default_weight_list},
    // The bones of sequence options on its lines.
    {"cmdlist",         Runs::extended_only, 1, &CommandMirror::command_list},
    // Block lines: both meshes of "replacemodel" (as references), both bones of "replacebone".
    {"lod",             Runs::extended_only, 0, &CommandMirror::level_of_detail},
    {"shadowlod",       Runs::extended_only, 0, &CommandMirror::level_of_detail},

    // Bones and what lies in their frames or in model space (M). Classic runs reflect a bone's
    // frame with M₀; extended runs by the bone's own reflection F_b (bone_frames.hpp).
    // Bone; offset and "rotate" pitch yaw roll relative to it (classic M₀; extended F_b, and
    // "x_and_z_axes", "absolute").
    {"attachment",      Runs::all,           5, &CommandMirror::attachment},
    // Bone and parent; the rest pose as the skeleton's; fixup by F_b.
    {"definebone",      Runs::extended_only, 8, &CommandMirror::define_bone},
    // Bone; the box in the bone's frame.
    {"hbox",            Runs::extended_only, 8, &CommandMirror::hit_box},
    // Hit group of the other side, and the bone in argument 2.
    {"hgroup",          Runs::extended_only, 2, &CommandMirror::hit_group},
    // Bone; the range of "tx|ty|tz" negated when the parent reverses that axis.
    {"boneflexdriver",  Runs::extended_only, 1, &CommandMirror::bone_flex_driver},
    // Bone; a rotational range negated where the copy's axis runs against the original's, so
    // that the same value moves the model the same way.
    {"controller",      Runs::extended_only, 2, &CommandMirror::controller},
    // "x y z bone": the point in the bone's frame; without a bone, as $eyeposition.
    {"illumposition",   Runs::extended_only, 3, &CommandMirror::illum_position},

    // The compiled model's space: the plane as the compiler turns, scales and moves the model.
    {"bbox",            Runs::extended_only, 6, &CommandMirror::model_box},
    {"cbox",            Runs::extended_only, 6, &CommandMirror::model_box},
    {"clampworldspace", Runs::extended_only, 6, &CommandMirror::model_box},
    // Turned by 90° only.
    {"eyeposition",     Runs::extended_only, 3, &CommandMirror::eye_position},
    // Stays; a warning when it moves the plane off the compiled model's origin.
    {"origin",          Runs::extended_only, 3, &CommandMirror::origin},
    // Foot bone in argument 2; "knee" in the thigh's frame, "center" in the foot's.
    {"ikchain",         Runs::extended_only, 2, &CommandMirror::ik_chain},

    // Controls the game sets by meaning: the range of a pose parameter the copy reverses.
    {"poseparameter",   Runs::extended_only, 3, &CommandMirror::pose_parameter},

    // Kept as read; a warning when no call mirrors the body.
    {"definemacro",     Runs::extended_only, 0, &CommandMirror::macro},
};
// clang-format on

Result<void> CommandMirror::mirror(QcCommand& command) {
    const std::string key = lower_ascii(command.name);
    for (const CommandRule& rule : rules) {
        if (rule.name != key) continue;
        if (rule.runs == Runs::extended_only && !extended()) return {};
        if (command.args.size() < rule.minimum_arguments) {
            const std::string_view name = rule.warns_as.empty() ? rule.name : rule.warns_as;
            log_warn(qc_module, "$" + std::string(name) + " command is missing arguments");
            return {};
        }
        return (this->*rule.rewrite)(command);
    }
    return {};
}

bool CommandMirror::exists(std::string_view reference) const {
    return file_exists(queued_path(reference, context_.base_directory));
}

// In extended mode a file also exists under a name that differs only in case, as on Windows.
bool CommandMirror::file_exists(const std::string& path) const {
    if (context_.files == nullptr) return false;
    if (context_.files->identity(path)) return true;
    return extended() && !find_ignoring_case(*context_.files, path).empty();
}

}  // namespace qc_detail

AnimationNames collect_animation_names(const QcFile& script) {
    AnimationNames names;
    for (const QcCommand& command : script.commands) {
        if (command.args.empty() || lower_ascii(command.name) != "animation") continue;
        names.insert(lower_ascii(command.args[0]));
    }
    return names;
}

Result<void> mirror_qc_command(QcCommand& command, const QcMirrorContext& context,
                               const AnimationNames& animation_names, QcReferences& references) {
    qc_detail::CommandMirror mirror(context, animation_names, references);
    if (context.mode != Mode::extended) return mirror.mirror(command);
    // A word the compilers read by the number it begins with ("7.006ff000") stays as written
    // when the mirror writes that number back unchanged.
    std::vector<std::pair<std::size_t, float>> leading;
    for (std::size_t i = 0; i < command.args.size(); ++i) {
        if (std::optional<float> value = leading_number(command.args[i])) {
            leading.emplace_back(i, *value);
        }
    }
    const std::vector<std::string> before =
        leading.empty() ? std::vector<std::string>{} : command.args;
    Result<void> done = mirror.mirror(command);
    for (const auto& [i, value] : leading) {
        if (i >= command.args.size() || command.args[i] == before[i]) continue;
        const Result<float> now = read_number(command.args[i]);
        if (now && std::bit_cast<std::uint32_t>(*now) == std::bit_cast<std::uint32_t>(value)) {
            command.args[i] = before[i];
        }
    }
    return done;
}

Result<void> mirror_qc_block_lines(std::vector<std::string>& lines, const QcMirrorContext& context,
                                   const FaceLineStart& start, QcReferences& references) {
    // The lines are those of the $model block that includes them.
    QcCommand block{"model", {}, std::move(lines)};
    const AnimationNames none;
    Result<void> done =
        qc_detail::CommandMirror(context, none, references).model_block(block, start);
    lines = std::move(block.block);
    return done;
}

Result<std::string> rewrite_file_reference(std::string_view reference,
                                           std::string_view default_extension,
                                           std::string_view base_directory,
                                           std::vector<std::string>& to_mirror) {
    return qc_detail::redirect(qc_detail::with_default_extension(reference, default_extension),
                               default_extension, base_directory, to_mirror);
}

}  // namespace ambimod
