#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "error.hpp"
#include "mirror_transform.hpp"
#include "qc.hpp"
#include "work_queue.hpp"

namespace ambimod {

/// First arguments of the script's $animation commands, ASCII-lower-cased.
using AnimationNames = std::unordered_set<std::string>;

AnimationNames collect_animation_names(const QcFile& script);

/// Rewrites one command in place for the mirrored model; appends the files it names to `queue`.
/// Short commands are logged as warnings and left unchanged. Fatal errors: "missing file name",
/// "Could not parse offset in $attachment command", "Could not parse rotation in $attachment
/// command" (with the number reader's error as cause).
Result<void> mirror_qc_command(QcCommand& command, const MirrorPlane& plane,
                               std::string_view base_directory, WorkQueue& queue,
                               const AnimationNames& animation_names);

/// The mirrored copy's name for a file reference; queues the referenced file (joined onto the
/// base directory unless absolute).
Result<std::string> rewrite_file_reference(std::string_view reference,
                                           std::string_view default_extension,
                                           std::string_view base_directory, WorkQueue& queue);

}  // namespace ambimod
