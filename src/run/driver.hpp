#pragma once

#include <string>

#include "geometry/mirror_transform.hpp"
#include "io/error.hpp"
#include "io/file_system.hpp"
#include "io/mode.hpp"

namespace ambimod {

/// What a run is given; fixed for the whole run.
struct RunSettings {
    MirrorPlane plane;
    std::string input_path;      ///< as typed
    std::string base_directory;  ///< against which script references resolve
    Mode mode = Mode::classic;
    /// Extended mode: a script's copy is its text as read with only the changed words put in;
    /// false writes the canonical layout of classic runs (the tests compare the two).
    bool scripts_as_read = true;
};

/// Processes the input path and every file the scripts name, breadth first, each file once.
/// Returns the first error, which ends the run. Before the first output is created, the scripts
/// are looked through for every file the run will read, so that no output replaces one of them.
Result<void> run(const RunSettings& settings, FileSystem& files);

}  // namespace ambimod
