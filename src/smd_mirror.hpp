#pragma once

#include "mirror_transform.hpp"
#include "smd.hpp"

namespace ambimod {

/// Mirrors a model across the plane where it stands: names swapped, poses mirrored, vertices and
/// normals transformed, winding reversed. With d ≠ 0 only root poses take the plane's
/// translation; poses relative to a parent bone are mirrored across the parallel plane through
/// the origin, so skeleton and mesh stay together.
void mirror_smd_in_place(SmdFile& model, const MirrorPlane& plane);

/// The mirrored copy of a model; the model itself is left unchanged.
SmdFile mirror_smd(const SmdFile& model, const MirrorPlane& plane);

}  // namespace ambimod
