#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/file_system.hpp"

namespace ambimod {

/// The existing files that `path` names when each of its names is looked up in its folder
/// ignoring the case of ASCII letters, as on Windows, where scripts are written: a name that
/// exists as written is taken as written, else every entry equal to it but for case. Each file
/// found is `path` with those entries' spellings put in, its separators and "." and ".."
/// components kept. Empty when there is none.
std::vector<std::string> find_ignoring_case(FileSystem& files, std::string_view path);

}  // namespace ambimod
