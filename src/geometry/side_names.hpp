#pragma once

#include <string>
#include <string_view>

#include "geometry/model_context.hpp"

namespace ambimod {

/// The characters between the parts of a name: blanks, `_`, `.`, `-` and `:`.
bool is_name_part_separator(char c);

/// The name with every side part exchanged in its own letter case. Parts are split at blanks,
/// `_`, `.`, `-` and `:`; side parts are `L`/`R`, `l`/`r`, `Left`/`Right`, `left`/`right`,
/// `LEFT`/`RIGHT`, a part that begins with `Left`/`Right` before a capital or a digit
/// (`LeftArm`), and a part that ends in a capital `L`/`R` after a lower-case letter or a digit
/// (`wristL`).
std::string twin_name(std::string_view name);

/// A bone name of the mirrored model: the classic swap of the ValveBiped sides; in extended mode
/// (`model` not null) a name the swap leaves unchanged becomes its twin when the twin is one of
/// the model's bones (ignoring letter case); the name keeps its own letter case.
std::string mirrored_bone_name(std::string_view name, const ModelContext* model);

}  // namespace ambimod
