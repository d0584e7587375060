#pragma once

#include <string_view>

#include "io/mode.hpp"

namespace ambimod {

enum class FileKind { smd, qc, vta, vrd, dmx, unrecognised };

/// Decided by the lower-cased extension: "smd"; "qc" or "qci"; "vta", "vrd" and "dmx" in extended
/// mode only; anything else is unrecognised.
FileKind file_kind(std::string_view path, Mode mode);

}  // namespace ambimod
