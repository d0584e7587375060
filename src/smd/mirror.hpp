#pragma once

#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "smd/smd.hpp"

namespace ambimod {

/// Mirrors a model across the plane where it stands: names swapped, poses mirrored, vertices and
/// normals transformed, winding reversed. With d ≠ 0 only root poses take the plane's
/// translation; poses relative to a parent bone are mirrored across the parallel plane through
/// the origin, so skeleton and mesh stay together.
/// In extended mode `context` is the whole model as the look-ahead gathered it, and every bone
/// is mirrored by its chosen reflection (bone_frames.hpp).
void mirror_smd_in_place(SmdFile& model, const MirrorPlane& plane,
                         const ModelContext* context = nullptr);

/// The mirrored copy of a model; the model itself is left unchanged.
SmdFile mirror_smd(const SmdFile& model, const MirrorPlane& plane);

}  // namespace ambimod
