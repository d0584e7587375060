/*
 * The copying form runs the in-place form on its own copy and returns that.
 */
#include "smd_mirror.hpp"

namespace ambimod {

void mirror_smd_in_place(SmdFile&, const MirrorPlane&) {}
SmdFile mirror_smd(const SmdFile& model, const MirrorPlane& plane) {
    SmdFile copy = model;
    mirror_smd_in_place(copy, plane);
    return copy;
}

}  // namespace ambimod
