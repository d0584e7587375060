// Numbers the compiler reads in the compiled model's own space.

#include <string>

#include "ascii.hpp"
#include "qc_command_mirror.hpp"
#include "qc_geometry.hpp"

namespace ambimod::qc_detail {

Result<void> CommandMirror::model_box(QcCommand& command) {
    const std::string error = "Could not parse box in $" + lower_ascii(command.name) + " command";
    return mirror_box_arguments(command.args, 0, reflection(context_.plane).m, error);
}

}  // namespace ambimod::qc_detail
