// What both DMX targets check of a file that reads: it is written back byte for byte, the model
// schema reads or refuses it without a crash, and renaming every element and changing every
// float writes a file that reads back with the same elements and exactly those changes.
#pragma once

#include <cstdlib>
#include <string>

#include "dmx/dmx.hpp"
#include "dmx/schema.hpp"

namespace ambimod::fuzzing {

// Aborts instead of using assert, so a failed check still ends the run when NDEBUG is defined, and
// libFuzzer reports it as a crash.
inline void check(bool condition) {
    if (!condition) std::abort();
}

// A refusal is a valid outcome here, so results are dropped. An error or a null index only skips
// the readers that need the value.
inline void walk_schema(const DmxFile& file) {
    Result<DmxElementIndex> model = find_dmx_model(file);
    if (model && *model != dmx_null) {
        Result<std::vector<DmxDag>> dags = dmx_dag_tree(file, *model);
        if (dags) {
            for (const DmxDag& dag : *dags) (void)dmx_transform_values(file, dag.transform);
        }
        (void)dmx_joints(file, *model);
        (void)dmx_base_states(file, *model);
    }
    // Meshes are found by type over the whole file, not through the model, so they are read even
    // when no model was found.
    for (DmxElementIndex mesh : dmx_elements_of_type(file, "DmeMesh")) {
        Result<DmxMesh> m = dmx_mesh(file, mesh);
        if (m && m->bind_state != dmx_null) {
            (void)dmx_vertex_field(file, m->bind_state, "positions", DmxType::vector3_array);
        }
    }
    Result<std::vector<DmxClip>> clips = dmx_animation_clips(file);
    if (clips) {
        for (const DmxClip& clip : *clips) {
            for (const DmxChannel& channel : clip.channels) {
                if (channel.log != dmx_null) (void)dmx_log(file, channel.log, DmxType::vector3);
            }
        }
    }
}

// Bytes the parser refuses end the check without failing it. The unedited round trip and the
// schema walk come first because the edits below change `file` itself.
inline void check_file(const std::string& bytes) {
    Result<DmxFile> file = parse_dmx(bytes);
    if (!file) return;
    Result<std::string> same = write_dmx(*file);
    check(same && *same == bytes);
    walk_schema(*file);

    for (std::size_t e = 0; e < file->elements.size(); ++e) {
        const auto element = static_cast<DmxElementIndex>(e);
        // Renaming an element that has no name string returns an error, which the check below
        // would turn into an abort.
        if (file->elements[e].name == dmx_none) continue;
        // Builds an owned string first: the name is a view into the file's own storage, which the
        // rename may change.
        const std::string name = std::string(dmx_element_name(*file, element)) + "_x";
        check(rename_dmx_element(*file, element, name).has_value());
    }
    for (const DmxAttribute& attribute : file->attributes) {
        const std::size_t components = dmx_float_components(attribute.type);
        // Only the first component of item 0 is set, so an empty array must be skipped. 0.5 is
        // exact in binary and in decimal, which allows the plain == after reading back.
        if (components != 0 && attribute.count > 0) set_dmx_float(*file, attribute, 0, 0, 0.5f);
    }
    Result<std::string> edited = write_dmx(*file);
    if (!edited) return;  // a string table that cannot grow
    Result<DmxFile> back = parse_dmx(*edited);
    check(back.has_value());
    // The counts must match before the loops below, which use indices of `file` on `back`.
    check(back->elements.size() == file->elements.size());
    check(back->attributes.size() == file->attributes.size());
    for (std::size_t e = 0; e < file->elements.size(); ++e) {
        const auto element = static_cast<DmxElementIndex>(e);
        check(dmx_element_type(*back, element) == dmx_element_type(*file, element));
        // `file` already holds the new names, so this compares the "_x" names with what was read
        // back.
        check(dmx_element_name(*back, element) == dmx_element_name(*file, element));
    }
    for (std::size_t a = 0; a < file->attributes.size(); ++a) {
        const DmxAttribute& attribute = back->attributes[a];
        check(attribute.type == file->attributes[a].type);
        if (dmx_float_components(attribute.type) != 0 && attribute.count > 0) {
            check(dmx_float(*back, attribute, 0, 0) == 0.5f);
        }
    }
}

}  // namespace ambimod::fuzzing
