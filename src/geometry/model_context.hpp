#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/face_names.hpp"
#include "geometry/mirror_transform.hpp"
#include "geometry/vectors.hpp"
#include "io/path.hpp"

namespace ambimod {

/// A macro of the script tree.
struct Macro {
    std::vector<std::string> parameters;
    std::string body;  ///< the continued lines, CR LF between them, each line's `\\` removed
};

/// Macros by ASCII-lower-cased name: calls match in any letter case.
using Macros = std::unordered_map<std::string, Macro>;

/// A bone's frame in model space: W = [rotation | position].
struct BoneFrame {
    Matrix3 rotation{};
    Vec3 position;
};

/// Where a bone stands in the hierarchy of the mesh that first has it.
struct BoneLink {
    std::string name;    ///< as the mesh spells it
    std::string parent;  ///< lower-cased; empty for a root
};

/// How the compiler turns the model as it compiles it: compiled = R·(s·p − o), R a turn about z
/// by 90° + `angle`; with a static prop, compiled = R·s·p + o.
struct CompileTransform {
    Vec3 origin;         ///< $origin x y z
    float angle = 0.0f;  ///< $origin's fourth number, degrees
    float scale = 1.0f;  ///< $scale
    bool static_prop = false;
    /// When not empty, the command that keeps values in the compiled model's space as read
    /// ("$upaxis", "$origin", …): the compiler's turn cannot be known for every file.
    std::string kept_by = {};
    /// Whether `kept_by` is only an $origin after the first mesh but before the first sequence:
    /// the compiler still moves every sequence by it.
    bool origin_moves_sequences = false;
};

/// Where a command stands in the script tree: its index in its script, after the index of the
/// $include that reads that script, and so on up to the script the run began with. Compared
/// lexicographically, places follow the order in which the compiler meets the commands.
using ScriptPlace = std::vector<std::size_t>;

/// The commands that decide the compile transform, as the look-ahead meets them (scripts are read
/// breadth-first, so not in the compiler's order: each keeps its place).
struct TransformSources {
    struct Setting {
        ScriptPlace place;
        std::string name;  ///< "origin" or "scale"
        std::vector<std::string> args;
    };
    /// The first $body, $model, studio line, $sequence or $animation.
    std::optional<ScriptPlace> first_model = {};
    /// The first $sequence or $animation.
    std::optional<ScriptPlace> first_sequence = {};
    std::vector<Setting> settings = {};  ///< every $origin and $scale
    std::string kept_by = {};            ///< $upaxis, a sequence's own angles or scale
    bool static_prop = false;
    /// The model has DMX files, which only the Source compiler reads: its order of $origin and
    /// $scale is the one that holds.
    bool source_compiler = false;
};

/// A pose parameter as the Source compiler ranges it. `$poseparameter` sets the range as written;
/// every `blend` that names the parameter widens it to take in its two ends; without a
/// `$poseparameter` the range starts as 0 to 0.
struct PoseParameter {
    bool declared = false;  ///< by a $poseparameter (the first one met counts)
    float low = 0.0f;       ///< the declared range, or 0 to 0
    float high = 0.0f;
    float loop = 0.0f;     ///< `loop L`, or the width of a `wrap` range; 0 for neither
    bool blended = false;  ///< whether a blend names it; then `blend_low`, `blend_high` hold
    float blend_low = 0.0f;
    float blend_high = 0.0f;
};

/// The range the compiled model gives the parameter: the declared one (or 0 to 0) widened by
/// every blend.
inline std::array<float, 2> compiled_range(const PoseParameter& p) {
    if (!p.blended) return {p.low, p.high};
    return {p.low < p.blend_low ? p.low : p.blend_low,
            p.high > p.blend_high ? p.high : p.blend_high};
}

/// What extended rules need to know about the whole model, not one file. Gathered once per run
/// before the first output, then passed down read-only. Names are keyed ASCII-lower-cased, as
/// the compilers match them.
struct ModelContext {
    /// Node names of every SMD and VTA of the run, bones of $definebone, new names of $renamebone.
    std::unordered_set<std::string> bone_names;
    /// Each bone's world frame at the first skeleton frame of the first mesh that has it.
    std::unordered_map<std::string, BoneFrame> rest_pose;
    /// Bones named by $jigglebone.
    std::unordered_set<std::string> jiggle_bones;
    /// Macros of the script tree, by name; the first definition of a name counts.
    Macros macros;
    /// The macros that a call of the script tree expands (calls inside expansions included).
    std::unordered_set<std::string> called_macros;
    /// Each bone's name as the mesh that first has it spells it, and its parent's name there
    /// (lower-cased; empty for a root).
    std::unordered_map<std::string, BoneLink> hierarchy;
    /// Extended bone frames: the local axis each bone of the rest pose reverses when mirrored,
    /// chosen once per run after everything else is gathered. A bone not here reverses z.
    std::unordered_map<std::string, Axis> reflections;
    /// DMX bones named like an earlier bone of their file but for letter case (a child
    /// "ValveBiped.camera" of "ValveBiped.Camera"), by their exact names: the compiler and the
    /// lists above find the earlier one by name, but each has its own rest frame and reflection.
    std::unordered_map<std::string, BoneFrame> cased_rest_pose;
    std::unordered_map<std::string, Axis> cased_reflections;
    /// Bones whose $definebone has a fixup that is not all zero: the compiler keeps their frames
    /// as defined instead of realigning them for an $ikchain.
    std::unordered_set<std::string> fixed_up_bones;
    /// Names of every $attachment, as written: helper bones aim at an attachment by its exact
    /// name.
    std::unordered_set<std::string> attachments;
    /// Names of every $sequence, $animation, $declaresequence and $declareanimation.
    std::unordered_set<std::string> sequence_names;
    /// The face names that the lines of every $model block declare, and of the scripts they
    /// include.
    FaceNames face;
    /// The controllers each script that a $model block includes declares, those of the scripts
    /// it includes in turn with them; by the path the run queues it under.
    std::unordered_map<std::string, std::unordered_set<std::string>, PathHash, PathEqual>
        block_script_controllers;
    /// Pose parameters by name, from the $poseparameter lines and the sequences' blends.
    std::unordered_map<std::string, PoseParameter> pose_parameters;
    /// Computed from `transform_sources` after every script gathered.
    CompileTransform transform;
    TransformSources transform_sources;
};

/// Whether `name` is a bone of the model, compared ignoring letter case.
bool is_model_bone(const ModelContext& model, std::string_view name);

}  // namespace ambimod
