// The model schema over a DMX file: each function reads the attributes it names and checks
// their types, so the mirror works on elements it knows the shape of.

#include "dmx/schema.hpp"

#include <string>

namespace ambimod {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The element blamed in the message is the one whose attribute was read, even when the trouble
// lies in the element it points to. The result is an `unexpected`, so one call serves as the
// return value of functions with different `Result` types.
std::unexpected<Error> schema_error(const DmxFile& file, DmxElementIndex element,
                                    std::string what) {
    return fail("DMX " + describe_dmx_element(file, element) + ": " + std::move(what));
}

// Checks that a referenced element has the expected type name.
Result<void> expect_type(const DmxFile& file, DmxElementIndex owner, std::string_view attribute,
                         DmxElementIndex target, std::string_view type) {
    // The comparison is by exact type name. The caller has already ruled out a null target with
    // require_dmx_element.
    if (dmx_element_type(file, target) == type) return {};
    return schema_error(file, owner,
                        quoted(attribute) + " points to " + describe_dmx_element(file, target) +
                            ", not a " + std::string(type));
}

// An element the root points to; dmx_null in a file with no element.
Result<DmxElementIndex> from_root(const DmxFile& file, std::string_view name) {
    // Element 0 is taken as the root. The test must come first, because a file without elements
    // has no index 0 to look up.
    if (file.elements.empty()) return dmx_null;
    return optional_dmx_element(file, 0, name);
}

}  // namespace

// A missing attribute counts as success here, so callers have two things to test: the Result for
// an error, then the pointer for nullptr. The other typed readers in this file rest on this check.
Result<const DmxAttribute*> optional_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                                   std::string_view name, DmxType type) {
    const DmxAttribute* attribute = find_dmx_attribute(file, element, name);
    // The null test has to stand before the type test, which dereferences the pointer.
    if (attribute == nullptr || attribute->type == type) return attribute;
    return schema_error(file, element,
                        quoted(name) + " is " + std::string(dmx_type_name(attribute->type)) +
                            ", not " + std::string(dmx_type_name(type)));
}

// Adds one rule to optional_dmx_attribute: a successful nullptr becomes an error. Callers may
// dereference the pointer once the Result is good.
Result<const DmxAttribute*> require_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                                  std::string_view name, DmxType type) {
    Result<const DmxAttribute*> attribute = optional_dmx_attribute(file, element, name, type);
    // A Result that holds an error must not be dereferenced, so it is tested first. A wrong-type
    // error skips this block and is returned unchanged below, keeping its more exact message.
    if (attribute && *attribute == nullptr) {
        return schema_error(
            file, element, "no " + std::string(dmx_type_name(type)) + " attribute " + quoted(name));
    }
    return attribute;
}

// Folds two cases into dmx_null: the attribute is absent, or it is there and refers to nothing. A
// caller that must tell them apart needs optional_dmx_attribute.
Result<DmxElementIndex> optional_dmx_element(const DmxFile& file, DmxElementIndex element,
                                             std::string_view name) {
    Result<const DmxAttribute*> attribute =
        optional_dmx_attribute(file, element, name, DmxType::element);
    // The error is moved into a new `unexpected` because the two Result types differ in their
    // value type. The same step recurs after the reads below.
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    return *attribute == nullptr ? dmx_null : dmx_element(file, **attribute);
}

// On success the index is that of a real element, so callers can use it without a null test. The
// type of the element it points to is left to the caller.
Result<DmxElementIndex> require_dmx_element(const DmxFile& file, DmxElementIndex element,
                                            std::string_view name) {
    Result<const DmxAttribute*> attribute =
        require_dmx_attribute(file, element, name, DmxType::element);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    const DmxElementIndex target = dmx_element(file, **attribute);
    // Absence was reported above with its own message, so this one tells the reader that the
    // attribute exists but its reference is null.
    if (target == dmx_null) return schema_error(file, element, quoted(name) + " is null");
    return target;
}

// Returns a copy of the indices, so the list can be moved into a result or kept on a stack. Nulls
// stay in place, which keeps positions meaningful but obliges callers to test each item.
Result<std::vector<DmxElementIndex>> dmx_element_list(const DmxFile& file, DmxElementIndex element,
                                                      std::string_view name) {
    Result<const DmxAttribute*> attribute =
        optional_dmx_attribute(file, element, name, DmxType::element_array);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    std::vector<DmxElementIndex> items;
    if (*attribute == nullptr) return items;
    const DmxAttribute& a = **attribute;
    // For an element array `value` is the first position in `file.references` and `count` the
    // length. With value 5 and count 3 the items are references 5, 6 and 7.
    items.assign(file.references.begin() + a.value, file.references.begin() + a.value + a.count);
    return items;
}

// Scans the whole element table and compares exact type names. It finds elements whether or not
// the root leads to them, unlike the readers that follow references.
std::vector<DmxElementIndex> dmx_elements_of_type(const DmxFile& file, std::string_view type) {
    std::vector<DmxElementIndex> found;
    for (std::size_t i = 0; i < file.elements.size(); ++i) {
        const auto index = static_cast<DmxElementIndex>(i);
        if (dmx_element_type(file, index) == type) found.push_back(index);
    }
    return found;
}

Result<DmxElementIndex> find_dmx_model(const DmxFile& file) {
    Result<DmxElementIndex> model = from_root(file, "model");
    // An error stops here too: a `model` of the wrong type is reported and does not fall through
    // to `skeleton`. The fallback is for a `model` that is missing or null.
    if (!model || *model != dmx_null) return model;
    return from_root(file, "skeleton");
}

// `model` must be the index of a real element, since it is used as a position in `seen` without a
// test; a dmx_null from find_dmx_model has to be handled before the call. The model itself is not
// in the result and appears as the parent of its direct children. One malformed dag fails the
// whole tree.
Result<std::vector<DmxDag>> dmx_dag_tree(const DmxFile& file, DmxElementIndex model) {
    std::vector<DmxDag> dags;
    std::vector<bool> seen(file.elements.size(), false);
    // With the model marked from the start, a child list that points back to it cannot enter it as
    // a dag.
    seen[static_cast<std::size_t>(model)] = true;
    // Depth-first with a stack of (parent, its children, next child), not by recursion.
    struct Level {
        DmxElementIndex dag;
        std::vector<DmxElementIndex> children;
        std::size_t next = 0;
    };
    Result<std::vector<DmxElementIndex>> top = dmx_element_list(file, model, "children");
    if (!top) return std::unexpected(std::move(top.error()));
    std::vector<Level> stack;
    stack.push_back({model, std::move(*top)});
    while (!stack.empty()) {
        // This reference points into `stack` and is invalidated by the push_back at the end of the
        // loop body. Everything needed from the level is therefore read before that push.
        Level& level = stack.back();
        // All children of this level are done. Popping it resumes the parent level at the sibling
        // after this dag, because `next` was advanced before the descent.
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        const DmxElementIndex child = level.children[level.next++];
        // The null test must come first, as the index is then used in `seen`. Skipping seen
        // elements also ends cycles: if A lists B and B lists A, the result holds A and B once and
        // the walk stops.
        if (child == dmx_null || seen[static_cast<std::size_t>(child)]) continue;
        seen[static_cast<std::size_t>(child)] = true;
        DmxDag dag;
        dag.element = child;
        dag.parent = level.dag;
        // A dag without a transform is an error, while a dag without a shape is accepted below
        // with dmx_null.
        Result<DmxElementIndex> transform = require_dmx_element(file, child, "transform");
        if (!transform) return std::unexpected(std::move(transform.error()));
        Result<void> type = expect_type(file, child, "transform", *transform, "DmeTransform");
        if (!type) return std::unexpected(std::move(type.error()));
        dag.transform = *transform;
        // The type of the shape is not checked, so a caller that wants meshes has to look at the
        // element type itself.
        Result<DmxElementIndex> shape = optional_dmx_element(file, child, "shape");
        if (!shape) return std::unexpected(std::move(shape.error()));
        dag.shape = *shape;
        Result<std::vector<DmxElementIndex>> children = dmx_element_list(file, child, "children");
        if (!children) return std::unexpected(std::move(children.error()));
        // Adding the dag before its children are walked puts parents ahead of children. If the
        // model lists A and D, and A lists B, the order is A, B, D.
        dags.push_back(dag);
        stack.push_back({child, std::move(*children)});
    }
    return dags;
}

// Both attributes are required, and the result holds pointers to them instead of copied numbers.
// It must not be used after the file's attributes are gone or have moved.
Result<DmxTransformValues> dmx_transform_values(const DmxFile& file, DmxElementIndex transform) {
    Result<const DmxAttribute*> position =
        require_dmx_attribute(file, transform, "position", DmxType::vector3);
    if (!position) return std::unexpected(std::move(position.error()));
    Result<const DmxAttribute*> orientation =
        require_dmx_attribute(file, transform, "orientation", DmxType::quaternion);
    if (!orientation) return std::unexpected(std::move(orientation.error()));
    return DmxTransformValues{*position, *orientation};
}

// The two lists are read independently and their lengths are not compared, so a caller that pairs
// them by position must check the sizes. Null entries are kept and shift nothing.
Result<DmxJoints> dmx_joints(const DmxFile& file, DmxElementIndex model) {
    Result<std::vector<DmxElementIndex>> list = dmx_element_list(file, model, "jointList");
    if (!list) return std::unexpected(std::move(list.error()));
    Result<std::vector<DmxElementIndex>> transforms =
        dmx_element_list(file, model, "jointTransforms");
    if (!transforms) return std::unexpected(std::move(transforms.error()));
    return DmxJoints{std::move(*list), std::move(*transforms)};
}

Result<std::vector<DmxBaseState>> dmx_base_states(const DmxFile& file, DmxElementIndex model) {
    Result<std::vector<DmxElementIndex>> lists = dmx_element_list(file, model, "baseStates");
    if (!lists) return std::unexpected(std::move(lists.error()));
    std::vector<DmxBaseState> states;
    for (const DmxElementIndex list : *lists) {
        // Null lists are dropped, so a position in the result can differ from the one in
        // `baseStates`: X, null, Y gives X, Y. Nulls inside `transforms` are kept.
        if (list == dmx_null) continue;
        Result<std::vector<DmxElementIndex>> transforms =
            dmx_element_list(file, list, "transforms");
        if (!transforms) return std::unexpected(std::move(transforms.error()));
        states.push_back({list, std::move(*transforms)});
    }
    return states;
}

// Every part of a mesh is optional here: a missing one leaves dmx_null, an empty list or nullptr,
// and an attribute of the wrong type is the error. The types of the elements referred to are not
// checked.
Result<DmxMesh> dmx_mesh(const DmxFile& file, DmxElementIndex mesh) {
    DmxMesh m;
    m.element = mesh;
    Result<DmxElementIndex> bind = optional_dmx_element(file, mesh, "bindState");
    if (!bind) return std::unexpected(std::move(bind.error()));
    m.bind_state = *bind;
    Result<DmxElementIndex> current = optional_dmx_element(file, mesh, "currentState");
    if (!current) return std::unexpected(std::move(current.error()));
    m.current_state = *current;
    // Pairs each attribute name with the member it fills, so the three lists share one read and
    // one error path. The pointers lead into the local `m`, which outlives the loop.
    for (auto [name, list] :
         {std::pair{"baseStates", &m.base_states}, std::pair{"deltaStates", &m.delta_states},
          std::pair{"faceSets", &m.face_sets}}) {
        Result<std::vector<DmxElementIndex>> items = dmx_element_list(file, mesh, name);
        if (!items) return std::unexpected(std::move(items.error()));
        *list = std::move(*items);
    }
    Result<const DmxAttribute*> weights =
        optional_dmx_attribute(file, mesh, "deltaStateWeights", DmxType::vector2_array);
    if (!weights) return std::unexpected(std::move(weights.error()));
    m.delta_state_weights = *weights;
    Result<const DmxAttribute*> lagged =
        optional_dmx_attribute(file, mesh, "deltaStateWeightsLagged", DmxType::vector2_array);
    if (!lagged) return std::unexpected(std::move(lagged.error()));
    m.delta_state_weights_lagged = *lagged;
    return m;
}

Result<const DmxAttribute*> dmx_vertex_format(const DmxFile& file, DmxElementIndex vertex_data) {
    return optional_dmx_attribute(file, vertex_data, "vertexFormat", DmxType::string_array);
}

Result<const DmxAttribute*> dmx_vertex_field(const DmxFile& file, DmxElementIndex vertex_data,
                                             std::string_view field, DmxType type) {
    // An exact name wins over any numbered one. The attribute is known to exist here, so the call
    // below serves to check its type.
    if (find_dmx_attribute(file, vertex_data, field) != nullptr) {
        return require_dmx_attribute(file, vertex_data, field, type);
    }
    const DmxElement& e = file.elements[static_cast<std::size_t>(vertex_data)];
    // An element's attributes lie side by side in `file.attributes`, from `first_attribute` on.
    // The first match in that order is taken, not the lowest number: `normal$1` written before
    // `normal$0` is the one returned.
    for (std::uint32_t i = 0; i < e.attribute_count; ++i) {
        const std::string_view name = dmx_text(file, file.attributes[e.first_attribute + i].name);
        // The last dollar sign splits the name, so `a$b$0` has the base `a$b`. A name that ends in
        // the sign is refused here, because the digit test below would find nothing wrong in an
        // empty tail.
        const std::size_t dollar = name.rfind('$');
        if (dollar == std::string_view::npos || dollar + 1 == name.size()) continue;
        if (name.find_first_not_of("0123456789", dollar + 1) != std::string_view::npos) continue;
        // For `position$0` the base is `position`, 8 characters. The field `positions` has 9,
        // starts with the base and ends in `s`, so it matches; `positions$0` matches by plain
        // equality.
        const std::string_view base = name.substr(0, dollar);
        if (base == field ||
            (field.size() == base.size() + 1 && field.starts_with(base) && field.back() == 's')) {
            // Looks up the full numbered name, not `field`. A match of the wrong type ends the
            // search with an error instead of trying later names.
            return require_dmx_attribute(file, vertex_data, name, type);
        }
    }
    return nullptr;
}

// Checks presence and type alone; the indices and their end markers are for the caller to check.
Result<const DmxAttribute*> dmx_faces(const DmxFile& file, DmxElementIndex face_set) {
    return require_dmx_attribute(file, face_set, "faces", DmxType::int32_array);
}

Result<DmxElementIndex> find_dmx_combination(const DmxFile& file) {
    return from_root(file, "combinationOperator");
}

// Reads in the same manner as dmx_mesh: absent lists come back empty and absent values as nullptr.
// `control_values` may be nullptr as well as the lagged one, and neither length is compared with
// the number of controls.
Result<DmxCombination> dmx_combination(const DmxFile& file, DmxElementIndex combination) {
    DmxCombination c;
    c.element = combination;
    Result<std::vector<DmxElementIndex>> controls = dmx_element_list(file, combination, "controls");
    if (!controls) return std::unexpected(std::move(controls.error()));
    c.controls = std::move(*controls);
    Result<const DmxAttribute*> values =
        optional_dmx_attribute(file, combination, "controlValues", DmxType::vector3_array);
    if (!values) return std::unexpected(std::move(values.error()));
    c.control_values = *values;
    Result<const DmxAttribute*> lagged =
        optional_dmx_attribute(file, combination, "controlValuesLagged", DmxType::vector3_array);
    if (!lagged) return std::unexpected(std::move(lagged.error()));
    c.control_values_lagged = *lagged;
    Result<std::vector<DmxElementIndex>> dominators =
        dmx_element_list(file, combination, "dominators");
    if (!dominators) return std::unexpected(std::move(dominators.error()));
    c.dominators = std::move(*dominators);
    return c;
}

Result<const DmxAttribute*> dmx_raw_control_names(const DmxFile& file, DmxElementIndex control) {
    return require_dmx_attribute(file, control, "rawControlNames", DmxType::string_array);
}

// A rule needs both arrays, so one that lacks either is an error and does not come back half
// filled.
Result<DmxDominationRule> dmx_domination_rule(const DmxFile& file, DmxElementIndex rule) {
    Result<const DmxAttribute*> dominators =
        require_dmx_attribute(file, rule, "dominators", DmxType::string_array);
    if (!dominators) return std::unexpected(std::move(dominators.error()));
    Result<const DmxAttribute*> suppressed =
        require_dmx_attribute(file, rule, "suppressed", DmxType::string_array);
    if (!suppressed) return std::unexpected(std::move(suppressed.error()));
    return DmxDominationRule{*dominators, *suppressed};
}

Result<std::vector<DmxClip>> dmx_animation_clips(const DmxFile& file) {
    std::vector<DmxClip> clips;
    Result<DmxElementIndex> list = from_root(file, "animationList");
    if (!list) return std::unexpected(std::move(list.error()));
    // No animation list is a normal case and gives an empty result, the same as a list whose
    // `animations` is missing.
    if (*list == dmx_null) return clips;
    Result<std::vector<DmxElementIndex>> animations = dmx_element_list(file, *list, "animations");
    if (!animations) return std::unexpected(std::move(animations.error()));
    for (const DmxElementIndex clip : *animations) {
        if (clip == dmx_null) continue;
        Result<std::vector<DmxElementIndex>> channels = dmx_element_list(file, clip, "channels");
        if (!channels) return std::unexpected(std::move(channels.error()));
        DmxClip c{clip, {}};
        for (const DmxElementIndex channel : *channels) {
            // Null channels are left out, as null clips are above, so positions in the result may
            // not match those in the file.
            if (channel == dmx_null) continue;
            DmxChannel ch;
            ch.element = channel;
            Result<DmxElementIndex> to = optional_dmx_element(file, channel, "toElement");
            if (!to) return std::unexpected(std::move(to.error()));
            // A channel without a target is still kept, with dmx_null here. Callers test
            // `to_element` and `log` before following them.
            ch.to_element = *to;
            Result<const DmxAttribute*> attribute =
                optional_dmx_attribute(file, channel, "toAttribute", DmxType::string);
            if (!attribute) return std::unexpected(std::move(attribute.error()));
            // Without the attribute the view stays empty. It is a view and not a copy, so the
            // characters it refers to must outlive the clip.
            if (*attribute != nullptr) ch.to_attribute = dmx_string(file, **attribute);
            Result<DmxElementIndex> log = optional_dmx_element(file, channel, "log");
            if (!log) return std::unexpected(std::move(log.error()));
            ch.log = *log;
            c.channels.push_back(ch);
        }
        clips.push_back(std::move(c));
    }
    return clips;
}

// `type` is the type of a single key value; the array type of the layers is derived from it. A
// channel's `log` can be dmx_null, and that case has to be handled before the call, as nothing
// here tests for it.
Result<DmxLog> dmx_log(const DmxFile& file, DmxElementIndex log, DmxType type) {
    DmxLog result;
    Result<std::vector<DmxElementIndex>> layers = dmx_element_list(file, log, "layers");
    if (!layers) return std::unexpected(std::move(layers.error()));
    // An array type's code is its item type's code plus a fixed offset. This holds for scalar
    // types, so `type` must not already be an array type.
    const auto array = static_cast<DmxType>(static_cast<std::uint8_t>(type) + dmx_array_offset);
    for (const DmxElementIndex layer : *layers) {
        if (layer == dmx_null) continue;
        // A layer that exists must have its values. Null layers were skipped, so index i in the
        // result is the i-th layer that is not null.
        Result<const DmxAttribute*> values = require_dmx_attribute(file, layer, "values", array);
        if (!values) return std::unexpected(std::move(values.error()));
        result.values.push_back(*values);
    }
    // Checked against the scalar `type`, not `array`, since the default is one value.
    Result<const DmxAttribute*> fallback = optional_dmx_attribute(file, log, "defaultvalue", type);
    if (!fallback) return std::unexpected(std::move(fallback.error()));
    result.default_value = *fallback;
    return result;
}

}  // namespace ambimod
