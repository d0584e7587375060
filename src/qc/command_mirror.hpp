#pragma once

// The command mirror shared by the handler files of the script mirror: one class whose handlers
// are grouped by kind (file references, bones, the compiled model's space), one table that
// dispatches to them.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/vectors.hpp"
#include "io/error.hpp"
#include "io/path.hpp"
#include "qc/mirror_context.hpp"
#include "qc/qc.hpp"
#include "qc/sequence_options.hpp"

namespace ambimod::qc_detail {

/// The referenced file as the work queue takes it: joined onto the base directory unless
/// absolute.
std::string queued_path(std::string_view p, std::string_view base_directory);

/// The mirrored copy's name for the path `p`, in `form`; `p` itself joins `to_mirror`.
Result<std::string> redirect(std::string_view p, std::string_view default_extension,
                             std::string_view base_directory, std::vector<std::string>& to_mirror,
                             PathForm form = PathForm::joined);

/// The reference with `default_extension` put on when it has none.
std::string with_default_extension(std::string_view reference, std::string_view default_extension);

/// A word of a block line with the place of its text in the line.
struct LineWord {
    std::size_t begin;
    std::string_view text;
    bool quoted = false;  ///< written between double quotes
};

/// The first `count` words of a block line.
std::vector<LineWord> leading_words(std::string_view line, std::size_t count);

/// Every word of a block line with its place, braces of nested groups passed over.
std::vector<LineWord> line_words(std::string_view line);

/// Puts `by` in the place of a word's text; quotes, blanks and the rest of the line stay.
void replace_word(std::string& line, const LineWord& word, std::string_view by);

/// A number argument; `message` with the number reader's error as cause when it does not read.
Result<float> read_argument(const std::string& text, std::string_view message);

/// A word of a $sequence or $animation and the text that takes its place.
struct SequenceEdit {
    SequenceWord word;
    std::string text;
};

/// Puts each edit's text in the place of its word; quotes and the rest of a line stay.
void apply_sequence_edits(QcCommand& command, std::vector<SequenceEdit> edits);

/// The hit group of the other side: 4 ↔ 5 (left and right arm), 6 ↔ 7 (left and right leg).
void exchange_hit_group(std::string& group);

/// A point x y z (its texts and values) reflected across `plane`: under a plane of an axis
/// through the origin that coordinate is negated as written; a point of zeros stays as written.
std::array<std::string, 3> reflected_point(const std::array<std::string_view, 3>& texts,
                                           const std::array<float, 3>& v, const MirrorPlane& plane);

class CommandMirror;

/// The positions of the words that name bones among the words of a command or a line.
using BonePicker = std::function<std::vector<std::size_t>(const std::vector<std::string_view>&)>;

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

    // Extended: the lines of a $model block, those of a script it includes after `start`.
    Result<void> model_block(QcCommand& command, const FaceLineStart& start);

  private:
    static const CommandRule rules[];

    bool extended() const { return context_.mode == Mode::extended; }

    // The model as the look-ahead gathered it; extended runs only.
    const ModelContext* model() const { return context_.model; }

    bool exists(std::string_view reference) const;
    bool file_exists(const std::string& path) const;

    // --- File references (qc_references.cpp).

    // A file as a reference names it: the name with its extension, and the directory it lies in.
    struct NamedFile {
        std::string name;
        std::string directory;
    };

    // The directory the model files of the script are looked up in first.
    std::string current_directory() const;
    // Where the compiler finds a model file (extended mode): see `ModelFileDirectories`; a name
    // without an extension is the first of `.smd`, `.dmx` that exists (`default_extension`
    // alone for other kinds). When no such file exists, the name with `default_extension` in
    // the current directory.
    NamedFile model_file(std::string_view reference, std::string_view default_extension) const;
    // The existing file among the places `model_file` looks at; none when there is none.
    std::optional<NamedFile> find_model_file(std::string_view reference,
                                             std::string_view default_extension) const;
    // The mirrored copy's name for a reference, or, in extended mode, the reference itself when
    // it names a kind of file that is not mirrored.
    Result<std::string> file_reference(std::string_view command, std::string_view reference,
                                       std::string_view default_extension);
    // Extended mode: the copy's name for a reference to `file`, in the reference's own form.
    Result<std::string> reference_to(std::string_view command, std::string_view reference,
                                     const NamedFile& file, std::string_view default_extension);
    Result<void> push_directory(QcCommand& command);
    Result<void> pop_directory(QcCommand& command);
    Result<void> add_search_directory(QcCommand& command);
    Result<void> rewrite_argument(std::string& argument, std::string_view command,
                                  std::string_view default_extension = "smd");
    // The references in the words after `keyword` on the block lines that begin with it.
    Result<void> block_references(QcCommand& command, std::string_view keyword,
                                  std::size_t references, std::string_view default_extension);
    Result<void> mesh_in_first(QcCommand& command);
    Result<void> mesh_in_second(QcCommand& command);
    Result<void> model(QcCommand& command);
    // Extended: the face lines of a $model block (qc_faces.cpp).
    Result<void> face_lines(QcCommand& command, const FaceLineStart& start);
    // An $include among them: the script queued as lines of the block.
    void included_lines(const std::string& script, FaceLineStart& state);
    Result<void> include(QcCommand& command);
    // The copy's name for the script an $include names; the script joins the queue.
    Result<std::string> included_script(std::string_view command, std::string_view argument);
    Result<std::string> extended_include(std::string_view command, std::string_view argument);
    Result<void> sequence(QcCommand& command);
    Result<void> sequence_file(QcCommand& command);
    // Extended: every further file of the command line and the block, then the options that
    // place the sequence in the compiled model.
    Result<void> extended_sequence(QcCommand& command, std::string_view file);
    Result<void> animation(QcCommand& command);
    // Whether a word names a sequence or animation of the script tree.
    bool names_sequence(std::string_view word) const;
    Result<void> body_group(QcCommand& command);
    Result<void> model_name(QcCommand& command);
    Result<void> level_of_detail(QcCommand& command);
    Result<void> macro(QcCommand& command);
    // $includemodel: a compiled model, not mirrored.
    Result<void> compiled_model(QcCommand& command);
    // $proceduralbones: helper bones, in a .vrd file or the older text format.
    Result<void> procedural_bones(QcCommand& command);
    // Warns that `named` is not mirrored and counts it, joined onto `base_directory`.
    void not_mirrored(std::string_view command, const std::string& named,
                      std::string_view base_directory);

    // --- Bone names and what lies in a bone's frame (qc_bones.cpp).

    // A bone name of the mirrored model: the other side's name.
    std::string bone_name(std::string_view name) const;
    Result<void> bone_in_first(QcCommand& command);
    Result<void> bones_in_first_two(QcCommand& command);
    Result<void> bone_in_second(QcCommand& command);
    Result<void> every_bone(QcCommand& command);
    Result<void> weight_list(QcCommand& command);
    Result<void> default_weight_list(QcCommand& command);
    Result<void> command_list(QcCommand& command);
    Result<void> collision_model(QcCommand& command);
    // The bones named by the options of a $sequence or $animation (extended mode).
    void option_bone_names(QcCommand& command) const;
    // Renames the words `pick` chooses among a line's words (braces left out).
    void rename_bones_in_line(std::string& line, const BonePicker& pick) const;
    // Renames the words `pick` chooses among the arguments from `first` on, and in each inline
    // group and block line.
    void rename_bones_in_arguments(QcCommand& command, std::size_t first,
                                   const BonePicker& pick) const;
    // On the block lines that begin with `keyword`: the words at `positions` (the keyword is 0).
    void rename_block_bones(QcCommand& command, std::string_view keyword,
                            std::initializer_list<std::size_t> positions) const;

    // --- Numbers in a bone's frame (qc_bone_frames.cpp).

    // The axis a bone reverses when mirrored (extended runs; z without a model).
    Axis reflection_of(std::string_view bone) const;
    // The bone's parent, lower-cased (empty for a root); none when the model does not know it.
    std::optional<std::string> parent_of(std::string_view bone) const;
    // The bone and the limits of "$jointconstrain" lines in a collision model's block.
    void joint_constraints(QcCommand& command);
    Result<void> attachment(QcCommand& command);
    Result<void> classic_attachment(QcCommand& command);
    Result<void> attachment_in_bone_frame(QcCommand& command);
    Result<void> define_bone(QcCommand& command);
    Result<void> hit_box(QcCommand& command);
    Result<void> ik_chain(QcCommand& command);
    Result<void> illum_position(QcCommand& command);
    Result<void> bone_flex_driver(QcCommand& command);
    Result<void> controller(QcCommand& command);
    // A controller's axis in model space, in the frame it acts in, for the model and the copy,
    // as each engine reads it; none when the rest pose lacks the bone or its parent.
    struct ControllerAxes {
        Vec3 source;
        Vec3 source_mirrored;
        Vec3 goldsrc;
        Vec3 goldsrc_mirrored;
    };
    struct ControllerOutcome {
        bool negate;
        std::string warning;
    };
    std::optional<ControllerAxes> controller_axes(std::string_view bone, Axis axis,
                                                  bool rotation) const;
    Result<void> jiggle_bone(QcCommand& command);

    // --- The compiled model's space (qc_compiled_space.cpp).

    const CompileTransform& transform() const;
    // Whether values in the compiled model's space stay as read: then `what` gets a warning.
    bool space_unknown(std::string_view what) const;
    Result<void> model_box(QcCommand& command);
    Result<void> eye_position(QcCommand& command);
    Result<void> origin(QcCommand& command);
    // The options "rotate" and "origin" of a sequence or animation.
    Result<void> sequence_space_options(std::string_view command,
                                        const std::vector<SequenceWord>& words,
                                        const SequenceScan& scan, std::vector<SequenceEdit>& edits);
    Result<void> hit_group(QcCommand& command);
    // The compiled model's axis (x forward, y left, z up) that the plane's normal lies along;
    // none for an oblique plane.
    std::optional<Axis> compiled_plane_axis() const;

    // --- Controls the game sets by meaning (sideways_controls.cpp).

    // A warning given once per run for its key (each time without the run's record).
    void warn_once(const std::string& key, const std::string& message) const;
    // Whether the copy reverses a pose parameter or GoldSrc blend letter; none when that is not
    // known (a name of unknown sense, warned once when `warn_unknown`; an oblique plane, warned
    // once).
    std::optional<bool> pose_reversed(std::string_view name, bool warn_unknown) const;
    const PoseParameter* pose_parameter_of(std::string_view name) const;
    // Whether a looping parameter keeps its range because negating it would lose its values.
    bool loop_keeps_range(std::string_view name) const;
    Result<void> pose_parameter(QcCommand& command);
    // The blends, blend layers and pose cycles of a $sequence. The first `files` edits are those
    // of its files, in order: a GoldSrc blend exchanges them.
    Result<void> sequence_controls(const std::vector<SequenceWord>& words, const SequenceScan& scan,
                                   std::vector<SequenceEdit>& edits, std::size_t files);
    Result<void> reverse_blend(const std::vector<SequenceWord>& words, std::size_t at,
                               std::vector<SequenceEdit>& edits);
    // The blend layer of option `n` of the scan.
    Result<void> reverse_blend_layer(const std::vector<SequenceWord>& words,
                                     const SequenceScan& scan, std::size_t n,
                                     std::vector<SequenceEdit>& edits);
    // GoldSrc blends: each the option's place and whether the copy reverses it, in order.
    Result<void> engine_blends(const std::vector<SequenceWord>& words,
                               const std::vector<std::pair<std::size_t, bool>>& blends,
                               std::vector<SequenceEdit>& edits, std::size_t files);

    const QcMirrorContext& context_;
    const AnimationNames& names_;
    QcReferences& references_;
};

}  // namespace ambimod::qc_detail
