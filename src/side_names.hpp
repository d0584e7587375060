#pragma once

#include <string>
#include <string_view>

#include "model_context.hpp"

namespace ambimod {

/// A bone name of the mirrored model: the classic swap of the ValveBiped sides; in extended mode
/// (`model` not null) also the twin of a name that the model's bones show.
std::string mirrored_bone_name(std::string_view name, const ModelContext* model);

}  // namespace ambimod
