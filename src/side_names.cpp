/*
 * Gives a bone's mirrored name, which is whatever swap_side_name returns.
 */
#include "side_names.hpp"

#include "mirror_transform.hpp"

namespace ambimod {

std::string mirrored_bone_name(std::string_view name, const ModelContext* model) {
    (void)model;
    return swap_side_name(name);
}

}  // namespace ambimod
