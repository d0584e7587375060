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
#include "log.hpp"
#include "numbers.hpp"
#include "path.hpp"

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
std::string with_default_extension(std::string_view reference,
                                   std::string_view default_extension) {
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
    "fps",       "loop",        "blend",      "blendwidth", "blendref",   "blendcenter",
    "calcblend", "node",        "transition", "rtransition", "frame",     "frames",
    "origin",    "rotate",      "angles",     "scale",      "event",      "activity",
    "snap",      "hidden",      "delta",      "predelta",   "autoplay",   "realtime",
    "worldspace", "subtract",   "addlayer",   "blendlayer", "ikrule",     "iklock",
    "weightlist", "fadein",     "fadeout",    "post",       "walkframe",  "numframes",
    "deform",    "pivot",       "motion",     "x",          "y",          "z",
    "xr",        "yr",          "zr",         "lx",         "ly",         "lz",
    "lxr",       "lyr",         "lzr",        "lm",
};

bool is_sequence_option(std::string_view word) {
    const std::string lower = lower_ascii(word);
    if (lower.starts_with("act_")) return true;
    for (std::string_view option : sequence_option_words) {
        if (lower == option) return true;
    }
    return false;
}

// Rewrites the commands of one script. Every file reference goes through `file_reference`, so
// that extended mode can leave kinds of file it does not mirror alone in one place.
class CommandMirror {
  public:
    CommandMirror(const QcMirrorContext& context, const AnimationNames& names,
                  QcReferences& references)
        : context_(context), names_(names), references_(references) {}

    Result<void> mirror(QcCommand& command);

  private:
    bool extended() const { return context_.mode == Mode::extended; }

    // Whether the command has `count` arguments; a shorter one is reported and left alone.
    static bool has_arguments(const QcCommand& command, std::size_t count,
                              std::string_view warning) {
        if (command.args.size() >= count) return true;
        log_warn(qc_module, warning);
        return false;
    }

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

    Result<void> include(QcCommand& command);
    Result<std::string> extended_include(std::string_view command, std::string_view argument);
    Result<void> sequence(QcCommand& command);
    Result<void> further_sequence_files(QcCommand& command);
    Result<void> body_group(QcCommand& command);
    Result<void> attachment(QcCommand& command);

    const QcMirrorContext& context_;
    const AnimationNames& names_;
    QcReferences& references_;
};

Result<void> CommandMirror::include(QcCommand& command) {
    if (!has_arguments(command, 1, "$include command is missing arguments")) return {};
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
    if (!has_arguments(command, 5, "$attachment command is missing arguments")) return {};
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
Result<void> mirror_model_name(std::string& name) {
    Result<std::string> copy = output_path(name, "mdl");
    if (!copy) return std::unexpected(std::move(copy.error()));
    name = join_path(join_path(directory_part(name), "left_handed"), file_name(*copy));
    return {};
}

Result<void> CommandMirror::mirror(QcCommand& command) {
    const std::string key = lower_ascii(command.name);
    if (key == "body" || key == "model") {
        if (!has_arguments(command, 2, "$body command is missing arguments")) return {};
        return rewrite_argument(command.args[1], command.name);
    }
    if (key == "collisionmodel" || key == "collisionjoints") {
        if (!has_arguments(command, 1, "$collisionjoints command is missing arguments")) return {};
        return rewrite_argument(command.args[0], command.name);
    }
    if (key == "animation") {
        if (!has_arguments(command, 2, "$animation command is missing arguments")) return {};
        return rewrite_argument(command.args[1], command.name);
    }
    if (key == "include") return include(command);
    if (key == "bodygroup") return body_group(command);
    if (key == "sequence") return sequence(command);
    if (key == "modelname") {
        if (!has_arguments(command, 1, "$modelname command is missing arguments")) return {};
        return mirror_model_name(command.args[0]);
    }
    if (key == "bonemerge") {
        if (!has_arguments(command, 1, "$bonemerge command is missing arguments")) return {};
        command.args[0] = swap_side_name(command.args[0]);
        return {};
    }
    if (key == "attachment") return attachment(command);
    if (key == "definemacro" && extended()) {
        const WordList words = word_list(command.verbatim);
        const std::string name = words.words.empty() ? std::string() : words.words[0];
        log_warn(qc_module,
                 "$definemacro " + name + " is kept as written: its body is not mirrored");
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
