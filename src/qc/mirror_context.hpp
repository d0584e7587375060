#pragma once

// What mirroring the commands of one script works with besides the commands: the settings of the
// run and the script, and the files the mirrored commands name. Shared by the command mirror's
// entry points and its handlers.

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "io/file_system.hpp"
#include "io/mode.hpp"

namespace ambimod {

/// First arguments of the script's $animation commands, ASCII-lower-cased.
using AnimationNames = std::unordered_set<std::string>;

/// Where the model files of one script are looked up, as the compiler does (extended mode): in the
/// directory the last `$pushd` not yet left by a `$popd` entered, else the base directory; then
/// in each directory `$addsearchdir` added. Each is a path from where the run stands. The
/// commands change it from where they stand to the end of their script, and a script they include
/// starts from it.
struct ModelFileDirectories {
    std::vector<std::string> pushed;  ///< the last is current
    std::vector<std::string> added;
};

/// What mirroring the commands of one script needs besides the commands.
struct QcMirrorContext {
    MirrorPlane plane;
    std::string_view base_directory;  ///< references that are not absolute are joined onto it
    Mode mode = Mode::classic;
    /// Asked in extended mode whether a referenced file exists; may be null in classic mode.
    FileSystem* files = nullptr;
    /// Extended mode: the whole model as the look-ahead gathered it; null in classic mode.
    const ModelContext* model = nullptr;
    /// Extended mode: the script's directories, which its commands change as they are mirrored
    /// in order; null: model files are looked up in the base directory only.
    ModelFileDirectories* directories = nullptr;
    /// Extended mode: the keys of the warnings that a run gives once, however many commands
    /// would give them; null: each command gives its own.
    std::unordered_set<std::string>* warned_once = nullptr;
};

/// What the lines of a `$model` block declared before a line that includes a script: the lines
/// of that script continue the block.
struct FaceLineStart {
    std::unordered_set<std::string> declared_controllers;  ///< lower-cased
};

/// The files that mirrored commands name, in the order they are named.
struct QcReferences {
    std::vector<std::string> to_mirror;     ///< paths for the work queue
    std::vector<std::string> not_mirrored;  ///< extended mode: kinds of file that are not mirrored
    /// The meshes of $body, $model and studio lines among `to_mirror`, in script order: the
    /// first of them gives the model's rest pose.
    std::vector<std::string> meshes;
    /// Extended mode: the scripts of $include lines among `to_mirror`, with the directories
    /// model files are looked up in where the line stands, when those are not the base directory
    /// alone.
    std::vector<std::pair<std::string, ModelFileDirectories>> included_scripts = {};
    /// Extended mode: the scripts that `$model` blocks include among `to_mirror` (lines of the
    /// block, not commands), with what the block declared before them.
    std::vector<std::pair<std::string, FaceLineStart>> block_scripts = {};
};

}  // namespace ambimod
