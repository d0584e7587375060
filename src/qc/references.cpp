// File references of script commands: the mirrored copy is named, the file queued.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/file_kind.hpp"
#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/command_mirror.hpp"
#include "qc/mirror.hpp"

namespace ambimod::qc_detail {
namespace {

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

}  // namespace

std::string CommandMirror::current_directory() const {
    const ModelFileDirectories* directories = context_.directories;
    if (directories == nullptr || directories->pushed.empty()) {
        return std::string(context_.base_directory);
    }
    return directories->pushed.back();
}

std::optional<CommandMirror::NamedFile> CommandMirror::find_model_file(
    std::string_view reference, std::string_view default_extension) const {
    if (context_.files == nullptr) return std::nullopt;
    std::vector<std::string> names;
    if (file_extension(reference)) {
        names.emplace_back(reference);
    } else {
        names.push_back(with_extension(reference, default_extension));
        if (default_extension == "smd") names.push_back(with_extension(reference, "dmx"));
    }
    const std::string current = current_directory();
    const std::vector<std::string> none;
    const std::vector<std::string>& added =
        context_.directories != nullptr ? context_.directories->added : none;
    // Kind by kind, each in every directory: a ".smd" anywhere before a ".dmx".
    for (const std::string& name : names) {
        if (file_exists(queued_path(name, current))) return NamedFile{name, current};
        for (const std::string& directory : added) {
            if (file_exists(queued_path(name, directory))) {
                return NamedFile{name, directory};
            }
        }
    }
    return std::nullopt;
}

CommandMirror::NamedFile CommandMirror::model_file(std::string_view reference,
                                                   std::string_view default_extension) const {
    // With one place to look, the answer does not depend on what exists.
    const bool choices = (!file_extension(reference) && default_extension == "smd") ||
                         (context_.directories != nullptr && !context_.directories->added.empty());
    if (choices) {
        if (std::optional<NamedFile> found = find_model_file(reference, default_extension)) {
            return *found;
        }
    }
    return {with_default_extension(reference, default_extension), current_directory()};
}

Result<std::string> CommandMirror::file_reference(std::string_view command,
                                                  std::string_view reference,
                                                  std::string_view default_extension) {
    if (!extended()) {
        return rewrite_file_reference(reference, default_extension, context_.base_directory,
                                      references_.to_mirror);
    }
    return reference_to(command, reference, model_file(reference, default_extension),
                        default_extension);
}

Result<std::string> CommandMirror::reference_to(std::string_view command,
                                                std::string_view reference, const NamedFile& file,
                                                std::string_view default_extension) {
    if (file_kind(file.name, context_.mode) == FileKind::unrecognised) {
        not_mirrored(command, file.name, file.directory);
        return std::string(reference);
    }
    Result<std::string> copy = redirect(file.name, default_extension, file.directory,
                                        references_.to_mirror, PathForm::as_written);
    // The GoldSrc compiler puts ".smd" on every model file name: a reference written without an
    // extension keeps none.
    if (copy && !file_extension(reference)) {
        const std::string added = "." + std::string(*file_extension(file.name));
        if (copy->ends_with(added)) copy->resize(copy->size() - added.size());
    }
    return copy;
}

// The compiler's current directory for model files: entered relative to the current one.
Result<void> CommandMirror::push_directory(QcCommand& command) {
    if (context_.directories != nullptr) {
        context_.directories->pushed.push_back(queued_path(command.args[0], current_directory()));
    }
    return {};
}

Result<void> CommandMirror::pop_directory(QcCommand&) {
    if (context_.directories != nullptr && !context_.directories->pushed.empty()) {
        context_.directories->pushed.pop_back();
    }
    return {};
}

Result<void> CommandMirror::add_search_directory(QcCommand& command) {
    if (context_.directories != nullptr) {
        context_.directories->added.push_back(queued_path(command.args[0], current_directory()));
    }
    return {};
}

Result<void> CommandMirror::rewrite_argument(std::string& argument, std::string_view command,
                                             std::string_view default_extension) {
    Result<std::string> copy = file_reference(command, argument, default_extension);
    if (!copy) return std::unexpected(std::move(copy.error()));
    argument = std::move(*copy);
    return {};
}

Result<void> CommandMirror::mesh_in_first(QcCommand& command) {
    return rewrite_argument(command.args[0], command.name);
}

Result<void> CommandMirror::mesh_in_second(QcCommand& command) {
    const std::size_t queued = references_.to_mirror.size();
    if (Result<void> done = rewrite_argument(command.args[1], command.name); !done) return done;
    // $body and $model name meshes; $animation does not.
    if (!equals_ignoring_case(command.name, "animation") && references_.to_mirror.size() > queued) {
        references_.meshes.push_back(references_.to_mirror.back());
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
    return model_block(command, {});
}

Result<void> CommandMirror::model_block(QcCommand& command, const FaceLineStart& start) {
    if (Result<void> done = face_lines(command, start); !done) return done;
    rename_block_bones(command, "eyeball", {2});
    rename_block_bones(command, "mouth", {3});
    if (Result<void> done = block_references(command, "flexfile", 1, "vta"); !done) return done;
    return block_references(command, "vcafile", 1, "vta");
}

// A compiled model is not mirrored: the warning, and the file counted as left unmirrored. It is
// looked up under the game's model directory, not beside the script, so it is reported as
// written.
Result<void> CommandMirror::compiled_model(QcCommand& command) {
    not_mirrored(command.name, with_default_extension(command.args[0], "mdl"), {});
    return {};
}

// Helper bones: a .vrd file is mirrored; the older text format (any other extension) is not.
Result<void> CommandMirror::procedural_bones(QcCommand& command) {
    return rewrite_argument(command.args[0], command.name, "vrd");
}

void CommandMirror::not_mirrored(std::string_view command, const std::string& named,
                                 std::string_view base_directory) {
    log_warn(qc_module, "$" + std::string(command) + " command names " + named +
                            ", a kind of file that is not mirrored");
    references_.not_mirrored.push_back(queued_path(named, base_directory));
}

Result<void> CommandMirror::include(QcCommand& command) {
    Result<std::string> copy = included_script(command.name, command.args[0]);
    if (!copy) return std::unexpected(std::move(copy.error()));
    command.args[0] = std::move(*copy);
    return {};
}

Result<std::string> CommandMirror::included_script(std::string_view command,
                                                   std::string_view argument) {
    const std::size_t queued = references_.to_mirror.size();
    // Classic: the file is queued as written, without an extension put on it.
    Result<std::string> copy =
        extended() ? extended_include(command, argument)
                   : redirect(argument, "qci", context_.base_directory, references_.to_mirror);
    const ModelFileDirectories* directories = context_.directories;
    if (copy && references_.to_mirror.size() > queued && directories != nullptr &&
        (!directories->pushed.empty() || !directories->added.empty())) {
        references_.included_scripts.emplace_back(references_.to_mirror.back(), *directories);
    }
    return copy;
}

// A name without an extension is the ".qci" of that name unless a file of the name itself
// exists, as the compiler reads it.
Result<std::string> CommandMirror::extended_include(std::string_view command,
                                                    std::string_view argument) {
    // An included script is looked up beside the base directory, wherever $pushd stands.
    if (file_extension(argument)) {
        return reference_to(command, argument,
                            {std::string(argument), std::string(context_.base_directory)}, "qci");
    }
    const std::string file =
        exists(argument) ? std::string(argument) : with_extension(argument, "qci");
    return redirect(file, "qci", context_.base_directory, references_.to_mirror,
                    PathForm::as_written);
}

Result<void> CommandMirror::sequence(QcCommand& command) {
    if (Result<void> done = sequence_file(command); !done) return done;
    option_bone_names(command);
    return {};
}

Result<void> CommandMirror::sequence_file(QcCommand& command) {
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
    if (extended()) return extended_sequence(command, file);
    if (names_.contains(lower_ascii(file)) || file.starts_with('{')) return {};
    Result<std::string> copy = file_reference(command.name, file, "smd");
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (in_arguments) {
        source = std::move(*copy);
    } else {
        replace_whole_words(source, file, *copy);
    }
    return {};
}

bool CommandMirror::names_sequence(std::string_view word) const {
    const std::string lower = lower_ascii(word);
    return names_.contains(lower) ||
           (model() != nullptr && model()->sequence_names.contains(lower));
}

// GoldSrc blends name two or four files among the options ("a1" "a2" blend XR -25 25 "a3"
// "a4" blend YR -25 25); Source grids name theirs on the block lines. Every word that is no
// option, option argument, flag, number, group or sequence name, and names an existing file,
// is such a file.
Result<void> CommandMirror::extended_sequence(QcCommand& command, std::string_view file) {
    const bool file_in_block = command.args.size() < 2;
    std::vector<SequenceWord> words = sequence_words(command, file_in_block ? 1 : 2, false);
    if (file_in_block && words.empty()) return {};
    std::vector<SequenceEdit> edits;
    if (!names_.contains(lower_ascii(file)) && !file.starts_with('{')) {
        Result<std::string> copy = file_reference(command.name, file, "smd");
        if (!copy) return std::unexpected(std::move(copy.error()));
        edits.push_back(
            {file_in_block ? words.front() : SequenceWord{SequenceWord::command_line, 1, file},
             std::move(*copy)});
    }
    if (file_in_block) words.erase(words.begin());
    const SequenceScan scan = scan_sequence_words(words);
    for (std::size_t candidate : scan.candidates) {
        const std::string_view word = words[candidate].text;
        if (names_sequence(word) || !find_model_file(word, "smd")) continue;
        Result<std::string> copy = file_reference(command.name, word, "smd");
        if (!copy) return std::unexpected(std::move(copy.error()));
        edits.push_back({words[candidate], std::move(*copy)});
    }
    const std::size_t files = edits.size();
    Result<void> placed = sequence_space_options(command.name, words, scan, edits);
    if (!placed) return placed;
    Result<void> controls = sequence_controls(words, scan, edits, files);
    if (!controls) return controls;
    apply_sequence_edits(command, std::move(edits));
    return {};
}

Result<void> CommandMirror::animation(QcCommand& command) {
    if (Result<void> done = mesh_in_second(command); !done) return done;
    if (!extended()) return {};
    const std::vector<SequenceWord> words = sequence_words(command, 2, false);
    std::vector<SequenceEdit> edits;
    Result<void> placed =
        sequence_space_options(command.name, words, scan_sequence_words(words), edits);
    if (!placed) return placed;
    apply_sequence_edits(command, std::move(edits));
    option_bone_names(command);
    return {};
}

Result<void> CommandMirror::body_group(QcCommand& command) {
    for (std::string& line : command.block) {
        WordList words = word_list(line);
        if (words.words.size() < 2 || lower_ascii(words.words[0]) != "studio") continue;
        const std::size_t queued = references_.to_mirror.size();
        Result<std::string> copy = file_reference(command.name, words.words[1], "smd");
        if (!copy) return std::unexpected(std::move(copy.error()));
        if (references_.to_mirror.size() > queued) {
            references_.meshes.push_back(references_.to_mirror.back());
        }
        line = "studio \"" + *copy + "\"";
    }
    return {};
}

// "stem_l.ext" (the default extension "mdl") inside a "left_handed" directory beside the name.
Result<void> CommandMirror::model_name(QcCommand& command) {
    std::string& name = command.args[0];
    Result<std::string> copy = output_path(name, "mdl");
    if (!copy) return std::unexpected(std::move(copy.error()));
    // A script keeps its own separators: the new folder joins with the one it uses.
    const char separator = extended() ? separator_of(name) : native_separator;
    name = join_path(join_path(directory_part(name), "left_handed", separator), file_name(*copy),
                     separator);
    return {};
}

Result<void> CommandMirror::level_of_detail(QcCommand& command) {
    if (Result<void> done = block_references(command, "replacemodel", 2, "smd"); !done) {
        return done;
    }
    for (std::string& line : command.block) {
        const std::vector<LineWord> words = leading_words(line, 3);
        if (words.size() < 3 || !equals_ignoring_case(words[0].text, "replacebone")) continue;
        const std::string first = bone_name(words[1].text);
        const std::string second = bone_name(words[2].text);
        replace_word(line, words[2], second);
        replace_word(line, words[1], first);
    }
    rename_block_bones(command, "bonetreecollapse", {1});
    return {};
}

Result<void> CommandMirror::macro(QcCommand& command) {
    const WordList words = word_list(command.verbatim);
    const std::string name = words.words.empty() ? std::string() : words.words[0];
    // A called macro is mirrored where it is called.
    if (model() != nullptr && model()->called_macros.contains(lower_ascii(name))) return {};
    log_warn(qc_module, "$definemacro " + name + " is kept as written: its body is not mirrored");
    return {};
}

}  // namespace ambimod::qc_detail
