/*
 * Mirrors the vertex data and polygons of a mesh in place, inside the parsed file. mirror_dmx_mesh
 * looks up the mesh's parts, then sends base, bind and current states and after them the delta
 * states through mirror_vertex_data, reverses the polygons of each face set and finally swaps the
 * preview weights. The set `done` is shared across calls and ties them together, because most of
 * these edits undo themselves when made twice. An error ends the work at once and leaves the edits
 * made so far in the file.
 */
#include "dmx/mesh.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dmx/edits.hpp"
#include "dmx/internal.hpp"
#include "dmx/schema.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace {

// A field the data lacks comes back as a null pointer and counts as success; only a failed lookup
// is an error. The axis number doubles as the component index, and component 3 is the tangent's w.
Result<void> negate_field(DmxFile& file, DmxElementIndex data, std::string_view field, DmxType type,
                          Axis axis, bool handedness) {
    Result<const DmxAttribute*> values = dmx_vertex_field(file, data, field, type);
    if (!values) return std::unexpected(std::move(values.error()));
    if (*values == nullptr) return {};
    negate_dmx_floats(file, **values, static_cast<std::size_t>(axis));
    if (handedness) negate_dmx_floats(file, **values, 3);
    return {};
}

Result<void> mirror_vertex_data(DmxFile& file, DmxElementIndex data, Axis axis, bool delta) {
    for (std::string_view field : {"positions", "normals"}) {
        Result<void> done = negate_field(file, data, field, DmxType::vector3_array, axis, false);
        if (!done) return done;
    }
    // A delta's tangents are offsets: their handedness does not change.
    Result<void> tangents =
        negate_field(file, data, "tangents", DmxType::vector4_array, axis, !delta);
    if (!tangents) return tangents;
    // Only full vertex states go on to the balance; a delta's data is finished here.
    if (delta) return {};
    Result<const DmxAttribute*> balance =
        dmx_vertex_field(file, data, "balance", DmxType::float32_array);
    if (!balance) return std::unexpected(std::move(balance.error()));
    if (*balance == nullptr) return {};
    // A balance of 0.25 becomes 0.75, while 0.5 gives 0.5 again and is not written.
    for (std::size_t i = 0; i < (*balance)->count; ++i) {
        const float b = dmx_float(file, **balance, i);
        const float old[] = {b};
        const float now[] = {1.0f - b};
        update_dmx_floats(file, **balance, i, old, now);
    }
    return {};
}

void swap_left_right(DmxFile& file, const DmxAttribute* weights) {
    if (weights == nullptr) return;
    for (std::size_t i = 0; i < weights->count; ++i) {
        // Both values are read before either is written, so the swap needs no further copy. Equal
        // weights give equal bits and nothing is written.
        const float old[] = {dmx_float(file, *weights, i, 0), dmx_float(file, *weights, i, 1)};
        const float now[] = {old[1], old[0]};
        update_dmx_floats(file, *weights, i, old, now);
    }
}

// The polygons of `count` indices read by `get` reversed through `set`, which is called only
// where an index changes.
template <class Get, class Set>
void reverse_runs(std::size_t count, Get get, Set set) {
    std::size_t start = 0;
    while (start < count) {
        std::size_t end = start;
        while (end < count && get(end) >= 0) ++end;
        // For [5 6 7 8 −1], a = 1 and b = 4 swap 6 and 8, then a = 2 and b = 3 end the loop: [5 8
        // 7 6 −1]. The test a + 1 < b also holds back empty runs and runs of one or two indices,
        // and keeps b − 1 from wrapping below zero.
        for (std::size_t a = start + 1, b = end; a + 1 < b; ++a, --b) {
            const std::int32_t first = get(a);
            const std::int32_t last = get(b - 1);
            if (first == last) continue;
            set(a, last);
            set(b - 1, first);
        }
        start = end + 1;
    }
}

}  // namespace

void reverse_polygons(DmxFile& file, const DmxAttribute& faces) {
    if (file.encoding == DmxEncoding::binary) {
        // Binary: the indices read and written where they lie, for meshes of millions of them.
        char* items = file.bytes.data() + faces.value;
        reverse_runs(
            faces.count,
            [items](std::size_t i) { return static_cast<std::int32_t>(load_u32(items + 4 * i)); },
            [items](std::size_t i, std::int32_t index) {
                store_u32(items + 4 * i, static_cast<std::uint32_t>(index));
            });
        return;
    }
    reverse_runs(
        faces.count, [&](std::size_t i) { return dmx_int(file, faces, i); },
        [&](std::size_t i, std::int32_t index) { set_dmx_int(file, faces, i, index); });
}

Result<void> mirror_dmx_mesh(DmxFile& file, DmxElementIndex mesh, Axis axis,
                             std::unordered_set<DmxElementIndex>& done) {
    // A mesh placed by several dags arrives here more than once; a second pass would negate its
    // values back, so it returns as done.
    if (!done.insert(mesh).second) return {};
    Result<DmxMesh> read = dmx_mesh(file, mesh);
    if (!read) return std::unexpected(std::move(read.error()));
    // The bind and current states may be elements already among the base states. They join one
    // list, and `done` lets each through once.
    std::vector<DmxElementIndex> states = read->base_states;
    states.push_back(read->bind_state);
    states.push_back(read->current_state);
    for (DmxElementIndex state : states) {
        if (state == dmx_null || !done.insert(state).second) continue;
        Result<void> mirrored = mirror_vertex_data(file, state, axis, false);
        if (!mirrored) return mirrored;
    }
    // Deltas come after the full states, so an element listed as both is treated as a full state.
    for (DmxElementIndex delta : read->delta_states) {
        if (delta == dmx_null || !done.insert(delta).second) continue;
        Result<void> mirrored = mirror_vertex_data(file, delta, axis, true);
        if (!mirrored) return mirrored;
    }
    for (DmxElementIndex face_set : read->face_sets) {
        if (face_set == dmx_null || !done.insert(face_set).second) continue;
        Result<const DmxAttribute*> faces = dmx_faces(file, face_set);
        if (!faces) return std::unexpected(std::move(faces.error()));
        reverse_polygons(file, **faces);
    }
    swap_left_right(file, read->delta_state_weights);
    swap_left_right(file, read->delta_state_weights_lagged);
    return {};
}

}  // namespace ambimod
