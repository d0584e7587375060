#pragma once

#include <string_view>

#include "error.hpp"
#include "mirror_transform.hpp"

namespace ambimod {

enum class FileKind { smd, qc, unrecognised };

/// Decided by the lower-cased extension: "smd"; "qc" or "qci"; anything else.
FileKind file_kind(std::string_view path);

/// Processes the input path and every file the scripts name, breadth first, each file once.
/// Returns the first error, which ends the run.
Result<void> run(const MirrorPlane& plane, std::string_view input_path,
                 std::string_view base_directory);

}  // namespace ambimod
