// Hit groups: both engines number the sides, so the mirrored model's arms and legs take the
// other side's group.

#include "geometry/numbers.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod::qc_detail {

void exchange_hit_group(std::string& group) {
    const IntegerToken number = match_int32(group);
    if (!number.ok || number.length != group.size()) return;
    switch (number.value) {
        case 4:
            group = "5";
            break;
        case 5:
            group = "4";
            break;
        case 6:
            group = "7";
            break;
        case 7:
            group = "6";
            break;
        default:
            break;
    }
}

Result<void> CommandMirror::hit_group(QcCommand& command) {
    exchange_hit_group(command.args[0]);
    return bone_in_second(command);
}

}  // namespace ambimod::qc_detail
