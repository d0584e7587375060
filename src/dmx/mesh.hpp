#pragma once

// The meshes of a DMX model mirrored in their dag's frame. The dag is mirrored with its own
// reflection F (one local axis reversed), so the data it places takes F too: positions, normals
// and the offsets of delta states have that axis negated, tangents as well with their
// handedness w reversed. Left and right exchange: a vertex's balance b (0 left, 1 right)
// becomes 1 − b, a delta state's preview weights (left, right) swap. Every polygon is reversed
// keeping its first index, which keeps the compiler's choice of quad diagonal; no index array
// changes, since faces list face-vertex ids that the index arrays are keyed by.

#include <unordered_set>

#include "dmx/dmx.hpp"
#include "geometry/vectors.hpp"
#include "io/error.hpp"

namespace ambimod {

/// Each run of an int array between negative terminators reversed after its first index:
/// [a b c d] → [a d c b]. A last run without its terminator is a polygon too. Made in place,
/// and an index is written only where its value changes.
void reverse_polygons(DmxFile& file, const DmxAttribute& faces);

/// Mirrors a DmeMesh placed by a dag that reverses `axis`. Each element (vertex data, delta
/// state, face set) is changed once: `done` holds those already changed.
Result<void> mirror_dmx_mesh(DmxFile& file, DmxElementIndex mesh, Axis axis,
                             std::unordered_set<DmxElementIndex>& done);

}  // namespace ambimod
