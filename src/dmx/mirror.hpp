#pragma once

// Mirroring of DMX models and animations (extended mode). The copy keeps the input's encoding,
// encoding version, format and format version, its elements, their order and every byte it does
// not change.

#include <string>
#include <string_view>

#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "io/error.hpp"

namespace ambimod {

/// The bytes of a DMX file (binary or keyvalues2) mirrored across `plane`. Bone frames and names
/// come from `model`, gathered before the first output (for a DMX given alone, from its own bind
/// pose). Warnings (an element that cannot be mirrored exactly) are logged; errors name what is
/// wrong and where (byte offset or line), and nothing is to be written then.
/// The copy is made in the bytes given, so that a file is held in memory once.
Result<std::string> mirror_dmx(std::string bytes, const MirrorPlane& plane,
                               const ModelContext& model);

/// Adds what a DMX file tells about the model: its joint names (dags under the DmeModel) and,
/// for joints not yet in the rest pose, their world frames in the bind pose and their parents.
/// The bytes are read where they are and left as they were, for the mirror to take.
Result<void> gather_dmx(std::string& bytes, ModelContext& model);

}  // namespace ambimod
