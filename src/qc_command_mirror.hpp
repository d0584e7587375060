#pragma once

// The command mirror shared by the files of qc_mirror: one class whose handlers are grouped by
// family (file references, bones, the compiled model's space), one table that dispatches to them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "geometry.hpp"
#include "qc_mirror.hpp"

namespace ambimod::qc_detail {

/// The referenced file as the work queue takes it: joined onto the base directory unless
/// absolute.
std::string queued_path(std::string_view p, std::string_view base_directory);

/// The mirrored copy's name for the path `p`; `p` itself joins `to_mirror`.
Result<std::string> redirect(std::string_view p, std::string_view default_extension,
                             std::string_view base_directory, std::vector<std::string>& to_mirror);

/// The reference with `default_extension` put on when it has none.
std::string with_default_extension(std::string_view reference, std::string_view default_extension);

/// A word of a block line with the place of its text in the line.
struct LineWord {
    std::size_t begin;
    std::string_view text;
};

/// The first `count` words of a block line.
std::vector<LineWord> leading_words(std::string_view line, std::size_t count);

/// Puts `by` in the place of a word's text; quotes, blanks and the rest of the line stay.
void replace_word(std::string& line, const LineWord& word, std::string_view by);

/// A number argument; `message` with the number reader's error as cause when it does not read.
Result<float> read_argument(const std::string& text, std::string_view message);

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

    // The model as the look-ahead gathered it; extended runs only.
    const ModelContext* model() const { return context_.model; }

    bool exists(std::string_view reference) const;

    // --- File references (qc_references.cpp).

    // The mirrored copy's name for a reference, or, in extended mode, the reference itself when
    // it names a kind of file that is not mirrored.
    Result<std::string> file_reference(std::string_view command, std::string_view reference,
                                       std::string_view default_extension);
    Result<void> rewrite_argument(std::string& argument, std::string_view command);
    // The references in the words after `keyword` on the block lines that begin with it.
    Result<void> block_references(QcCommand& command, std::string_view keyword,
                                  std::size_t references, std::string_view default_extension);
    Result<void> mesh_in_first(QcCommand& command);
    Result<void> mesh_in_second(QcCommand& command);
    Result<void> model(QcCommand& command);
    Result<void> include(QcCommand& command);
    Result<std::string> extended_include(std::string_view command, std::string_view argument);
    Result<void> sequence(QcCommand& command);
    Result<void> further_sequence_files(QcCommand& command);
    Result<void> body_group(QcCommand& command);
    Result<void> model_name(QcCommand& command);
    Result<void> level_of_detail(QcCommand& command);
    Result<void> macro(QcCommand& command);

    // --- Bone names and what lies in a bone's frame (qc_bones.cpp).

    // A bone name of the mirrored model: the other side's name.
    std::string bone_name(std::string_view name) const;
    Result<void> bone_in_first(QcCommand& command);
    Result<void> bones_in_first_two(QcCommand& command);

    // --- Numbers in a bone's frame (qc_bone_frames.cpp).

    // The axis a bone reverses when mirrored (extended runs; z without a model).
    Axis reflection_of(std::string_view bone) const;
    // The bone's parent, lower-cased (empty for a root); none when the model does not know it.
    std::optional<std::string> parent_of(std::string_view bone) const;
    Result<void> attachment(QcCommand& command);
    Result<void> classic_attachment(QcCommand& command);
    Result<void> attachment_in_bone_frame(QcCommand& command);
    Result<void> define_bone(QcCommand& command);
    Result<void> hit_box(QcCommand& command);
    Result<void> ik_chain(QcCommand& command);
    Result<void> illum_position(QcCommand& command);
    Result<void> bone_flex_driver(QcCommand& command);
    Result<void> controller(QcCommand& command);
    Result<void> jiggle_bone(QcCommand& command);
    Result<void> collision_model(QcCommand& command);

    // --- The compiled model's space (qc_compiled_space.cpp).

    Result<void> model_box(QcCommand& command);

    const QcMirrorContext& context_;
    const AnimationNames& names_;
    QcReferences& references_;
};

}  // namespace ambimod::qc_detail
