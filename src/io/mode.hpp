#pragma once

#include "io/error.hpp"

namespace ambimod {

/// Which rules a run reads and mirrors by. Classic is the default and never changes; extended
/// also reads the files modders have (LF line ends, trailing comments, nested groups) and
/// mirrors more of what scripts name.
enum class Mode { classic, extended };

/// The mode from the value of AMBIMOD_EXTENDED (nullptr when unset): unset, empty or "0" is
/// classic, "1" extended. Error: AMBIMOD_EXTENDED must be 0 or 1, not "<value>".
Result<Mode> mode_from_setting(const char* value);

}  // namespace ambimod
