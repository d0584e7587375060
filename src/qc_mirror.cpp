#include "qc_mirror.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii.hpp"
#include "file_kind.hpp"
#include "line_rules.hpp"
#include "log.hpp"
#include "numbers.hpp"
#include "path.hpp"
#include "qc_geometry.hpp"

namespace ambimod {
namespace {

// The referenced file as the work queue takes it: joined onto the base directory unless
// absolute.
std::string queued_path(std::string_view p, std::string_view base_directory) {
    return is_absolute(p) ? std::string(p) : join_path(base_directory, p);
}

// The mirrored copy's name for the path `p`; `p` itself joins `to_mirror`.
Result<std::string> redirect(std::string_view p, std::string_view default_extension,
                             std::string_view base_directory, std::vector<std::string>& to_mirror) {
    Result<std::string> copy = output_path(p, default_extension);
    if (!copy) return copy;
    to_mirror.push_back(queued_path(p, base_directory));
    return copy;
}

// The reference with `default_extension` put on when it has none.
std::string with_default_extension(std::string_view reference, std::string_view default_extension) {
    if (file_extension(reference)) return std::string(reference);
    return with_extension(reference, default_extension);
}

bool is_whole_word_bound(char c) {
    return is_blank(c) || c == '"' || c == '{' || c == '}';
}

// Replaces the occurrences of `word` that stand as a whole word: bounded by the start or end of
// the text, a blank, a double quote or a brace. Other words that merely contain it stay.
void replace_whole_words(std::string& text, std::string_view word, std::string_view by) {
    if (word.empty()) return;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(word); hit != std::string::npos;
         hit = text.find(word, hit + 1)) {
        const std::size_t after = hit + word.size();
        const bool bounded = (hit == 0 || is_whole_word_bound(text[hit - 1])) &&
                             (after == text.size() || is_whole_word_bound(text[after]));
        if (!bounded || hit < pos) continue;
        out.append(text, pos, hit - pos).append(by);
        pos = after;
    }
    out.append(text, pos);
    text = std::move(out);
}

// Words that end the list of further files of a $sequence: its options and motion flags.
constexpr std::string_view sequence_option_words[] = {
    "fps",       "loop",       "blend",       "blendwidth", "blendref", "blendcenter", "calcblend",
    "node",      "transition", "rtransition", "frame",      "frames",   "origin",      "rotate",
    "angles",    "scale",      "event",       "activity",   "snap",     "hidden",      "delta",
    "predelta",  "autoplay",   "realtime",    "worldspace", "subtract", "addlayer",    "blendlayer",
    "ikrule",    "iklock",     "weightlist",  "fadein",     "fadeout",  "post",        "walkframe",
    "numframes", "deform",     "pivot",       "motion",     "x",        "y",           "z",
    "xr",        "yr",         "zr",          "lx",         "ly",       "lz",          "lxr",
    "lyr",       "lzr",        "lm",
};

bool is_sequence_option(std::string_view word) {
    const std::string lower = lower_ascii(word);
    if (lower.starts_with("act_")) return true;
    for (std::string_view option : sequence_option_words) {
        if (lower == option) return true;
    }
    return false;
}

// The first `count` words of a block line, each with the place of its text in the line.
struct LineWord {
    std::size_t begin;
    std::string_view text;
};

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

// Puts `by` in the place of a word's text; quotes, blanks and the rest of the line stay.
void replace_word(std::string& line, const LineWord& word, std::string_view by) {
    line.replace(word.begin, word.text.size(), by);
}

class CommandMirror;

// How a command is rewritten; the command has at least its rule's minimum of arguments.
using Rewrite = Result<void> (CommandMirror::*)(QcCommand&);

// Which runs rewrite a command.
enum class Runs { all, extended_only };

struct CommandRule {
    std::string_view name;  ///< lower case; commands match in any letter case
    Runs runs;
    std::size_t minimum_arguments;  ///< with fewer the command stays as read, and a warning
    Rewrite rewrite;
    std::string_view warns_as = {};  ///< the name the warning gives, when not `name`
};

class CommandMirror {
  public:
    CommandMirror(const QcMirrorContext& context, const AnimationNames& names,
                  QcReferences& references)
        : context_(context), names_(names), references_(references) {}

    Result<void> mirror(QcCommand& command);

  private:
    static const CommandRule rules[];

    bool extended() const { return context_.mode == Mode::extended; }

    bool exists(std::string_view reference) const {
        return context_.files != nullptr &&
               context_.files->identity(queued_path(reference, context_.base_directory))
                   .has_value();
    }

    // The mirrored copy's name for a reference, or, in extended mode, the reference itself when
    // it names a kind of file that is not mirrored.
    Result<std::string> file_reference(std::string_view command, std::string_view reference,
                                       std::string_view default_extension) {
        if (extended()) {
            const std::string named = with_default_extension(reference, default_extension);
            if (file_kind(named, context_.mode) == FileKind::unrecognised) {
                log_warn(qc_module, "$" + std::string(command) + " command names " + named +
                                        ", a kind of file that is not mirrored");
                references_.not_mirrored.push_back(queued_path(named, context_.base_directory));
                return std::string(reference);
            }
        }
        return rewrite_file_reference(reference, default_extension, context_.base_directory,
                                      references_.to_mirror);
    }

    Result<void> rewrite_argument(std::string& argument, std::string_view command) {
        Result<std::string> copy = file_reference(command, argument, "smd");
        if (!copy) return std::unexpected(std::move(copy.error()));
        argument = std::move(*copy);
        return {};
    }

    // The references in the words after `keyword` on the block lines that begin with it.
    Result<void> block_references(QcCommand& command, std::string_view keyword,
                                  std::size_t references, std::string_view default_extension);

    // Commands of the classic rules.
    Result<void> mesh_in_first(QcCommand& command) {
        return rewrite_argument(command.args[0], command.name);
    }
    Result<void> mesh_in_second(QcCommand& command) {
        return rewrite_argument(command.args[1], command.name);
    }
    Result<void> model(QcCommand& command);
    Result<void> include(QcCommand& command);
    Result<std::string> extended_include(std::string_view command, std::string_view argument);
    Result<void> sequence(QcCommand& command);
    Result<void> further_sequence_files(QcCommand& command);
    Result<void> body_group(QcCommand& command);
    Result<void> model_name(QcCommand& command);
    Result<void> attachment(QcCommand& command);
    Result<void> macro(QcCommand& command);

    // Bones of the mirrored model carry the other side's names.
    Result<void> bone_in_first(QcCommand& command) {
        command.args[0] = swap_side_name(command.args[0]);
        return {};
    }
    Result<void> bones_in_first_two(QcCommand& command) {
        command.args[0] = swap_side_name(command.args[0]);
        command.args[1] = swap_side_name(command.args[1]);
        return {};
    }

    // Commands of extended mode only.
    Result<void> define_bone(QcCommand& command);
    Result<void> hit_box(QcCommand& command);
    Result<void> model_box(QcCommand& command);
    Result<void> ik_chain(QcCommand& command);
    Result<void> level_of_detail(QcCommand& command);

    const QcMirrorContext& context_;
    const AnimationNames& names_;
    QcReferences& references_;
};

// Every command that mirroring rewrites; any other stays exactly as read. M is the plane's
// reflection, M₀ that of the parallel plane through the origin (M itself when d is zero).
// clang-format off
const CommandRule CommandMirror::rules[] = {
    // File references: the mirrored copy is named, the file queued (default extension smd).
    {"body",            Runs::all,           2, &CommandMirror::mesh_in_second},
    // Extended: also the block's "flexfile" lines (default extension vta).
    {"model",           Runs::all,           2, &CommandMirror::model, "body"},
    {"collisionmodel",  Runs::all,           1, &CommandMirror::mesh_in_first, "collisionjoints"},
    {"collisionjoints", Runs::all,           1, &CommandMirror::mesh_in_first},
    {"animation",       Runs::all,           2, &CommandMirror::mesh_in_second},
    // Default extension qci; extended: a name without one is looked up with it.
    {"include",         Runs::all,           1, &CommandMirror::include},
    // The block's "studio" lines.
    {"bodygroup",       Runs::all,           0, &CommandMirror::body_group},
    // Argument 2 or the first block line (it checks its own arguments); extended: the further
    // files of a blend.
    {"sequence",        Runs::all,           0, &CommandMirror::sequence},
    // Nothing queued: the compiled model goes into "left_handed" as "stem_l".
    {"modelname",       Runs::all,           1, &CommandMirror::model_name},

    // Bone names: the mirrored skeleton carries the other side's names.
    {"bonemerge",       Runs::all,           1, &CommandMirror::bone_in_first},
    {"jigglebone",      Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"hierarchy",       Runs::extended_only, 2, &CommandMirror::bones_in_first_two},
    {"renamebone",      Runs::extended_only, 2, &CommandMirror::bones_in_first_two},
    {"alwayscollapse",  Runs::extended_only, 1, &CommandMirror::bone_in_first},
    {"root",            Runs::extended_only, 1, &CommandMirror::bone_in_first},
    // Block lines: both meshes of "replacemodel" (as references), both bones of "replacebone".
    {"lod",             Runs::extended_only, 0, &CommandMirror::level_of_detail},

    // Bones and what lies in their frames (M₀) or in model space (M).
    // Bone; offset and "rotate" pitch yaw roll relative to it (M₀).
    {"attachment",      Runs::all,           5, &CommandMirror::attachment},
    // Bone and parent; the rest pose as the skeleton's (M for a root, else M₀); fixup by M₀.
    {"definebone",      Runs::extended_only, 8, &CommandMirror::define_bone},
    // Bone; the box in the bone's frame (M₀).
    {"hbox",            Runs::extended_only, 8, &CommandMirror::hit_box},
    // Boxes in model space (M).
    {"bbox",            Runs::extended_only, 6, &CommandMirror::model_box},
    {"cbox",            Runs::extended_only, 6, &CommandMirror::model_box},
    // Bone in argument 2; the direction after "knee" (M₀).
    {"ikchain",         Runs::extended_only, 2, &CommandMirror::ik_chain},

    // Kept as read, with a warning: the macro's body is text with placeholders.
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

Result<void> CommandMirror::block_references(QcCommand& command, std::string_view keyword,
                                             std::size_t references,
                                             std::string_view default_extension) {
    for (std::string& line : command.block) {
        const std::vector<LineWord> words = leading_words(line, 1 + references);
        if (words.size() < 1 + references || !equals_ignoring_case(words[0].text, keyword)) {
            continue;
        }
        std::vector<std::string> copies;
        for (std::size_t i = 1; i <= references; ++i) {
            Result<std::string> copy =
                file_reference(command.name, words[i].text, default_extension);
            if (!copy) return std::unexpected(std::move(copy.error()));
            copies.push_back(std::move(*copy));
        }
        // Back to front, so that the places of the words before stay valid.
        for (std::size_t i = references; i >= 1; --i) replace_word(line, words[i], copies[i - 1]);
    }
    return {};
}

Result<void> CommandMirror::model(QcCommand& command) {
    if (Result<void> done = mesh_in_second(command); !done) return done;
    if (!extended()) return {};
    return block_references(command, "flexfile", 1, "vta");
}

Result<void> CommandMirror::include(QcCommand& command) {
    std::string& argument = command.args[0];
    // Classic: the file is queued as written, without an extension put on it.
    Result<std::string> copy =
        extended() ? extended_include(command.name, argument)
                   : redirect(argument, "qci", context_.base_directory, references_.to_mirror);
    if (!copy) return std::unexpected(std::move(copy.error()));
    argument = std::move(*copy);
    return {};
}

// A name without an extension is the ".qci" of that name unless a file of the name itself
// exists, as the compiler reads it.
Result<std::string> CommandMirror::extended_include(std::string_view command,
                                                    std::string_view argument) {
    if (file_extension(argument)) return file_reference(command, argument, "qci");
    const std::string file =
        exists(argument) ? std::string(argument) : with_extension(argument, "qci");
    return redirect(file, "qci", context_.base_directory, references_.to_mirror);
}

Result<void> CommandMirror::sequence(QcCommand& command) {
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
    if (names_.contains(lower_ascii(file)) || file.starts_with('{')) return {};
    Result<std::string> copy = file_reference(command.name, file, "smd");
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (in_arguments) {
        source = std::move(*copy);
        if (extended()) return further_sequence_files(command);
    } else {
        replace_whole_words(source, file, *copy);
    }
    return {};
}

// GoldSrc blend sequences name several files after the first; each is rewritten like it, until
// a word that is a number, a group, an animation, an option or no existing file.
Result<void> CommandMirror::further_sequence_files(QcCommand& command) {
    for (std::size_t i = 2; i < command.args.size(); ++i) {
        std::string& argument = command.args[i];
        if (argument.empty() || read_number(argument) || argument.starts_with('{') ||
            names_.contains(lower_ascii(argument)) || is_sequence_option(argument) ||
            !exists(with_default_extension(argument, "smd"))) {
            break;
        }
        if (Result<void> done = rewrite_argument(argument, command.name); !done) return done;
    }
    return {};
}

Result<void> CommandMirror::body_group(QcCommand& command) {
    for (std::string& line : command.block) {
        WordList words = word_list(line);
        if (words.words.size() < 2 || lower_ascii(words.words[0]) != "studio") continue;
        Result<std::string> copy = file_reference(command.name, words.words[1], "smd");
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
Result<void> CommandMirror::attachment(QcCommand& command) {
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

// "stem_l.ext" (the default extension "mdl") inside a "left_handed" directory beside the name.
Result<void> CommandMirror::model_name(QcCommand& command) {
    std::string& name = command.args[0];
    Result<std::string> copy = output_path(name, "mdl");
    if (!copy) return std::unexpected(std::move(copy.error()));
    name = join_path(join_path(directory_part(name), "left_handed"), file_name(*copy));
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
    args[0] = swap_side_name(args[0]);
    args[1] = swap_side_name(args[1]);
    return {};
}

Result<void> CommandMirror::hit_box(QcCommand& command) {
    const Reflection r = reflection(context_.plane);
    Result<void> done =
        mirror_box_arguments(command.args, 2, r.m0, "Could not parse box in $hbox command");
    if (!done) return done;
    command.args[1] = swap_side_name(command.args[1]);
    return {};
}

Result<void> CommandMirror::model_box(QcCommand& command) {
    const std::string error = "Could not parse box in $" + lower_ascii(command.name) + " command";
    return mirror_box_arguments(command.args, 0, reflection(context_.plane).m, error);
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
    args[1] = swap_side_name(args[1]);
    return {};
}

Result<void> CommandMirror::macro(QcCommand& command) {
    const WordList words = word_list(command.verbatim);
    const std::string name = words.words.empty() ? std::string() : words.words[0];
    log_warn(qc_module, "$definemacro " + name + " is kept as written: its body is not mirrored");
    return {};
}

Result<void> CommandMirror::level_of_detail(QcCommand& command) {
    if (Result<void> done = block_references(command, "replacemodel", 2, "smd"); !done) {
        return done;
    }
    for (std::string& line : command.block) {
        const std::vector<LineWord> words = leading_words(line, 3);
        if (words.size() < 3 || !equals_ignoring_case(words[0].text, "replacebone")) continue;
        const std::string first = swap_side_name(words[1].text);
        const std::string second = swap_side_name(words[2].text);
        replace_word(line, words[2], second);
        replace_word(line, words[1], first);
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

Result<void> mirror_qc_command(QcCommand& command, const QcMirrorContext& context,
                               const AnimationNames& animation_names, QcReferences& references) {
    return CommandMirror(context, animation_names, references).mirror(command);
}

Result<std::string> rewrite_file_reference(std::string_view reference,
                                           std::string_view default_extension,
                                           std::string_view base_directory,
                                           std::vector<std::string>& to_mirror) {
    return redirect(with_default_extension(reference, default_extension), default_extension,
                    base_directory, to_mirror);
}

}  // namespace ambimod
