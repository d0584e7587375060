// Bone names of script commands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii.hpp"
#include "numbers.hpp"
#include "qc_command_mirror.hpp"
#include "qc_geometry.hpp"
#include "side_names.hpp"

namespace ambimod::qc_detail {

// The bone handlers below share this call, so a name maps the same way in whichever argument it
// stands.
std::string CommandMirror::bone_name(std::string_view name) const {
    return mirrored_bone_name(name, model());
}

// Indexes unchecked: the command's rule must demand at least one argument.
Result<void> CommandMirror::bone_in_first(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    return {};
}

// Its rule must demand two arguments, since both are read unchecked.
Result<void> CommandMirror::bones_in_first_two(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    command.args[1] = bone_name(command.args[1]);
    return {};
}

}  // namespace ambimod::qc_detail
