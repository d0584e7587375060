#pragma once
// The look-ahead's side of the model context: what each script and mesh of the run adds to the
// record before the first output is written.

#include "geometry/model_context.hpp"
#include "qc/qc.hpp"
#include "smd/smd.hpp"

namespace ambimod {

/// Adds what one script tells about the model: bones it defines or renames, jiggle bones,
/// attachments, macros and the calls that expand them, sequence names, face names, pose
/// parameters (their `$poseparameter` and the ends of the blends that use them) and the compile
/// transform; commands of macro expansions count like the script's own. Scripts are
/// gathered in the run's order; `place` is the place of the script's first command less its own
/// index (empty for the script the run began with, else the place of the $include that reads it).
void gather_script(const QcFile& script, ModelContext& model, const ScriptPlace& place = {});

/// The model has DMX files: only the Source compiler reads them, so its compile transform holds.
void note_source_compiler(ModelContext& model);

/// Adds a mesh's node names and, for bones not yet in the rest pose, their world frames at the
/// mesh's first skeleton frame.
void gather_mesh(const SmdFile& mesh, ModelContext& model);

}  // namespace ambimod
