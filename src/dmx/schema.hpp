#pragma once

// The model schema over a DMX file's elements: the DmeModel and its dag tree, transforms, joints
// and base states, meshes with their vertex data and face sets, the combination operator and the
// animation clips. Every function checks the attributes it reads: one that is missing where the
// schema needs it, or of another type, is an error that names the element.

#include <string_view>
#include <vector>

#include "dmx/dmx.hpp"
#include "io/error.hpp"

namespace ambimod {

// Attributes, checked.

/// The attribute `name` of `element`, of type `type`. Errors: missing, or of another type.
Result<const DmxAttribute*> require_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                                  std::string_view name, DmxType type);

/// The same, nullptr when the element has no such attribute.
Result<const DmxAttribute*> optional_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                                   std::string_view name, DmxType type);

/// The element an `element` attribute points to; dmx_null when it is missing or null.
/// Errors: of another type.
Result<DmxElementIndex> optional_dmx_element(const DmxFile& file, DmxElementIndex element,
                                             std::string_view name);

/// The same, but a missing attribute or a null reference is an error.
Result<DmxElementIndex> require_dmx_element(const DmxFile& file, DmxElementIndex element,
                                            std::string_view name);

/// The items of an `element_array` attribute, nulls kept as dmx_null; empty when it is missing.
/// Errors: of another type.
Result<std::vector<DmxElementIndex>> dmx_element_list(const DmxFile& file, DmxElementIndex element,
                                                      std::string_view name);

/// Every element whose type is `type`, in file order.
std::vector<DmxElementIndex> dmx_elements_of_type(const DmxFile& file, std::string_view type);

// Model and skeleton.

/// The DmeModel: the root's `model`, else its `skeleton`; dmx_null when the root has neither.
Result<DmxElementIndex> find_dmx_model(const DmxFile& file);

/// A dag (DmeDag, DmeJoint, or a dag of a mesh, attachment or constraint) under the model.
struct DmxDag {
    DmxElementIndex element = dmx_null;
    DmxElementIndex transform = dmx_null;  ///< its DmeTransform, never null
    DmxElementIndex shape = dmx_null;      ///< DmeMesh, DmeAttachment or dmx_null
    DmxElementIndex parent = dmx_null;     ///< the parent dag, or the model for its children
};

/// Every dag under `model`, depth-first in `children` order, parents before children, each
/// element once (a dag listed again is skipped). Null children are skipped.
Result<std::vector<DmxDag>> dmx_dag_tree(const DmxFile& file, DmxElementIndex model);

/// A DmeTransform's values: `position` (vector3) and `orientation` (quaternion x y z w).
struct DmxTransformValues {
    const DmxAttribute* position = nullptr;
    const DmxAttribute* orientation = nullptr;
};
Result<DmxTransformValues> dmx_transform_values(const DmxFile& file, DmxElementIndex transform);

/// The model's `jointList` (dags) and `jointTransforms` (transforms); each empty when missing.
/// In newer files `jointList` may name the model itself first.
struct DmxJoints {
    std::vector<DmxElementIndex> list;
    std::vector<DmxElementIndex> transforms;
};
Result<DmxJoints> dmx_joints(const DmxFile& file, DmxElementIndex model);

/// A DmeTransformList of the model's `baseStates` ("bind", "base", …) and its `transforms`.
struct DmxBaseState {
    DmxElementIndex element = dmx_null;
    std::vector<DmxElementIndex> transforms;
};
Result<std::vector<DmxBaseState>> dmx_base_states(const DmxFile& file, DmxElementIndex model);

// Meshes.

struct DmxMesh {
    DmxElementIndex element = dmx_null;
    DmxElementIndex bind_state = dmx_null;      ///< DmeVertexData, dmx_null when missing
    DmxElementIndex current_state = dmx_null;   ///< DmeVertexData, dmx_null when missing
    std::vector<DmxElementIndex> base_states;   ///< DmeVertexData
    std::vector<DmxElementIndex> delta_states;  ///< DmeVertexDeltaData, named after the flex
    std::vector<DmxElementIndex> face_sets;     ///< DmeFaceSet
    const DmxAttribute* delta_state_weights = nullptr;         ///< vector2_array or nullptr
    const DmxAttribute* delta_state_weights_lagged = nullptr;  ///< vector2_array or nullptr
};
Result<DmxMesh> dmx_mesh(const DmxFile& file, DmxElementIndex mesh);

/// The `vertexFormat` string_array of a vertex data element, nullptr when missing.
Result<const DmxAttribute*> dmx_vertex_format(const DmxFile& file, DmxElementIndex vertex_data);

/// The data array of vertex field `field` ("positions", "normals", "tangents", "balance", …) of a
/// DmeVertexData or DmeVertexDeltaData, of type `type`; nullptr when absent. The attribute named
/// `field` is taken, else the first named `F$N` (N digits) with F = `field` or F + "s" = `field`,
/// as newer files write them ("position$0" for "positions").
Result<const DmxAttribute*> dmx_vertex_field(const DmxFile& file, DmxElementIndex vertex_data,
                                             std::string_view field, DmxType type);

/// The `faces` int_array of a DmeFaceSet: polygons of face-vertex indices, each ended by -1.
Result<const DmxAttribute*> dmx_faces(const DmxFile& file, DmxElementIndex face_set);

// Flex controls.

/// The root's `combinationOperator`, dmx_null when it has none.
Result<DmxElementIndex> find_dmx_combination(const DmxFile& file);

struct DmxCombination {
    DmxElementIndex element = dmx_null;
    std::vector<DmxElementIndex> controls;                ///< DmeCombinationInputControl
    const DmxAttribute* control_values = nullptr;         ///< vector3_array (left, right, multi)
    const DmxAttribute* control_values_lagged = nullptr;  ///< vector3_array or nullptr
    std::vector<DmxElementIndex> dominators;              ///< DmeCombinationDominationRule
};
Result<DmxCombination> dmx_combination(const DmxFile& file, DmxElementIndex combination);

/// A control's `rawControlNames` (string_array).
Result<const DmxAttribute*> dmx_raw_control_names(const DmxFile& file, DmxElementIndex control);

/// A domination rule's `dominators` and `suppressed` (string_array each).
struct DmxDominationRule {
    const DmxAttribute* dominators = nullptr;
    const DmxAttribute* suppressed = nullptr;
};
Result<DmxDominationRule> dmx_domination_rule(const DmxFile& file, DmxElementIndex rule);

// Animations.

struct DmxChannel {
    DmxElementIndex element = dmx_null;
    DmxElementIndex to_element = dmx_null;  ///< dmx_null when the channel drives nothing
    std::string_view to_attribute;          ///< "position", "orientation", …
    DmxElementIndex log = dmx_null;         ///< dmx_null when missing or null
};

struct DmxClip {
    DmxElementIndex element = dmx_null;  ///< DmeChannelsClip
    std::vector<DmxChannel> channels;
};

/// The clips of the root's `animationList` (`animations`); empty when the root has none.
Result<std::vector<DmxClip>> dmx_animation_clips(const DmxFile& file);

/// A log's key values: each layer's `values` and the log's `defaultvalue`, all of item type
/// `type` (vector3 for a position log, quaternion for an orientation log).
struct DmxLog {
    std::vector<const DmxAttribute*> values;      ///< one array per layer
    const DmxAttribute* default_value = nullptr;  ///< a scalar, nullptr when missing
};
Result<DmxLog> dmx_log(const DmxFile& file, DmxElementIndex log, DmxType type);

}  // namespace ambimod
