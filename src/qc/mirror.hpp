#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/error.hpp"
#include "qc/mirror_context.hpp"
#include "qc/qc.hpp"

namespace ambimod {

/// The animation names of a script (see `AnimationNames`).
AnimationNames collect_animation_names(const QcFile& script);

/// Rewrites one command in place for the mirrored model and adds the files it names to
/// `references`. Short commands are logged as warnings and left unchanged. Fatal errors:
/// "missing file name", "Could not parse offset in $attachment command", "Could not parse
/// rotation in $attachment command"; in extended mode also "Could not parse pose in $definebone
/// command", "... fixup in $definebone ...", "... box in $hbox ..." ($bbox, $cbox), "... knee
/// in $ikchain ..." and "... center ...", "... axes in $attachment ...", "... position in
/// $illumposition ...", "... range in $boneflexdriver ...", "... range in $controller ...",
/// "... range in $poseparameter ...", "... blend in $sequence ..." and "... blendlayer in
/// $sequence ..." (each with the number reader's error as cause).
Result<void> mirror_qc_command(QcCommand& command, const QcMirrorContext& context,
                               const AnimationNames& animation_names, QcReferences& references);

/// Extended mode: rewrites the lines of a script that a `$model` block includes, as the block's
/// own lines after `start`, and adds the files they name to `references`.
Result<void> mirror_qc_block_lines(std::vector<std::string>& lines, const QcMirrorContext& context,
                                   const FaceLineStart& start, QcReferences& references);

/// The mirrored copy's name for a file reference (`default_extension` added when it has none);
/// the referenced file, joined onto the base directory unless absolute, joins `to_mirror`.
Result<std::string> rewrite_file_reference(std::string_view reference,
                                           std::string_view default_extension,
                                           std::string_view base_directory,
                                           std::vector<std::string>& to_mirror);

}  // namespace ambimod
