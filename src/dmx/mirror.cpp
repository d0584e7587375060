/*
 * Mirrors the skeleton, animation, meshes and flex controls of a DMX file, and gathers the bone
 * frames and names that such a mirror looks up. mirror_dmx parses the bytes, lets Mirror edit the
 * parsed file and writes it out again; gather_dmx only reads, and adds to a ModelContext. Both
 * build a Skeleton with read_skeleton and match joint and base-state copies to dags through
 * joint_of_copy. Within Mirror, each dag's axis is found first, then the list of transforms with
 * their rules, then values and animation keys are rewritten. Bones and attachments are renamed
 * after that, because the earlier steps go by the names as read.
 */
#include "dmx/mirror.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/edits.hpp"
#include "dmx/frames.hpp"
#include "dmx/mesh.hpp"
#include "dmx/names.hpp"
#include "dmx/schema.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/side_names.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"

namespace ambimod {
namespace {

constexpr std::string_view dmx_module = "ambimod::dmx";

// The model's dag tree and the lists that name its joints by index.
struct Skeleton {
    DmxElementIndex model = dmx_null;
    std::vector<DmxDag> dags;
    std::unordered_map<DmxElementIndex, std::size_t> dag_of;        // dag element → dags index
    std::unordered_map<DmxElementIndex, std::size_t> transform_of;  // its transform → dags index
    std::unordered_map<std::string, std::size_t> by_name;           // dag name → dags index
    std::unordered_map<std::string, std::size_t> by_lower_name;     // lower-cased, the first
    // Dags named like an earlier dag but for case: (earlier, later) indices.
    std::vector<std::pair<std::size_t, std::size_t>> cased_pairs;
    DmxJoints joints;
    std::vector<DmxBaseState> base_states;
};

// Reads the dag tree and the joint and base-state lists without changing the file. The maps hold
// indices into `dags`, so that vector must keep its order once they are filled.
Result<Skeleton> read_skeleton(const DmxFile& file, DmxElementIndex model) {
    Skeleton skeleton;
    skeleton.model = model;
    Result<std::vector<DmxDag>> dags = dmx_dag_tree(file, model);
    if (!dags) return std::unexpected(std::move(dags.error()));
    skeleton.dags = std::move(*dags);
    for (std::size_t i = 0; i < skeleton.dags.size(); ++i) {
        // try_emplace keeps the first entry: if two dags share a transform or a name, the earlier
        // dag owns it.
        skeleton.dag_of.try_emplace(skeleton.dags[i].element, i);
        skeleton.transform_of.try_emplace(skeleton.dags[i].transform, i);
        const std::string_view name = dmx_element_name(file, skeleton.dags[i].element);
        // A nameless dag stays out of the name maps, so a nameless copy cannot match it and falls
        // back to its list index.
        if (name.empty()) continue;
        skeleton.by_name.try_emplace(std::string(name), i);
        auto [earlier, first] = skeleton.by_lower_name.try_emplace(lower_ascii(name), i);
        // "Bone" at 0 and "bone" at 3 record the pair (0, 3), while two dags both spelled "Bone"
        // record none. A later spelling is compared with the first dag of that lower-cased name
        // only.
        if (!first && dmx_element_name(file, skeleton.dags[earlier->second].element) != name) {
            skeleton.cased_pairs.emplace_back(earlier->second, i);
        }
    }
    Result<DmxJoints> joints = dmx_joints(file, model);
    if (!joints) return std::unexpected(std::move(joints.error()));
    skeleton.joints = std::move(*joints);
    Result<std::vector<DmxBaseState>> states = dmx_base_states(file, model);
    if (!states) return std::unexpected(std::move(states.error()));
    skeleton.base_states = std::move(*states);
    return skeleton;
}

// What a joint of the model's lists or a base-state copy belongs to: a dag, the model itself,
// or nothing known.
struct Joint {
    bool model = false;
    std::optional<std::size_t> dag;
};

// Joint i of the lists: `jointList` (which may name the model first, with copies listed for
// the dags only), else the owner of `jointTransforms[i]`.
Joint joint_at(const Skeleton& skeleton, std::size_t i, std::size_t copies) {
    const std::vector<DmxElementIndex>& list = skeleton.joints.list;
    if (!list.empty()) {
        // With the list [model, a, b] and two copies, copy 0 belongs to a, so the index moves up
        // by one. With three copies the model has its own, and copy 0 is the model's.
        if (list.front() == skeleton.model && copies < list.size()) ++i;
        if (i >= list.size()) return {};
        if (list[i] == skeleton.model) return {true, std::nullopt};
        auto found = skeleton.dag_of.find(list[i]);
        if (found == skeleton.dag_of.end()) return {};
        return {false, found->second};
    }
    // Reached only when the file has no joint list: the transform element at this index then leads
    // to its dag.
    if (i >= skeleton.joints.transforms.size()) return {};
    auto owner = skeleton.transform_of.find(skeleton.joints.transforms[i]);
    if (owner == skeleton.transform_of.end()) return {};
    return {false, owner->second};
}

// The joint of copy i of `copies` (a base state's or the joint transforms' list): the dag of
// the copy's name, as exporters match them (spelled alike, else alike but for case), else the
// joint at its index.
Joint joint_of_copy(const DmxFile& file, const Skeleton& skeleton, std::size_t i,
                    std::size_t copies, DmxElementIndex copy) {
    // The name goes before the index, so a copy list in another order than the joints still finds
    // its dags. A null copy has no name to look up and can be placed by index only.
    if (copy != dmx_null) {
        const std::string_view name = dmx_element_name(file, copy);
        auto named = skeleton.by_name.find(std::string(name));
        if (named != skeleton.by_name.end()) return {false, named->second};
        named = skeleton.by_lower_name.find(lower_ascii(name));
        if (named != skeleton.by_lower_name.end()) return {false, named->second};
    }
    return joint_at(skeleton, i, copies);
}

// Negative zeros compare equal to zero and pass. Both signs of w are accepted, since q and −q are
// the same rotation.
bool is_identity(Vec3 t, Quaternion q) {
    return t.x == 0.0f && t.y == 0.0f && t.z == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f &&
           (q.w == 1.0f || q.w == -1.0f);
}

// How one transform element is mirrored: by a dag's rule, or conjugated as the model's own.
struct Target {
    DmxElementIndex transform = dmx_null;
    bool model = false;
    TransformRule rule;
    bool renamed = true;  // a dag's transform or a copy of one: named like its dag
};

// Holds references to the file, plane and model context, which must outlive it. An object is good
// for one run: axes_ and targets_ are appended to and not cleared, and a second pass would mirror
// the file back.
class Mirror {
  public:
    Mirror(DmxFile& file, const DmxPlane& plane, const ModelContext& model)
        : file_(file), plane_(plane), model_(model) {}

    Result<void> run() {
        warn_unhandled();
        Result<DmxElementIndex> model = find_dmx_model(file_);
        if (!model) return std::unexpected(std::move(model.error()));
        // A file without a model skips the skeleton but still has its flex controls and delta
        // states mirrored.
        if (*model != dmx_null) {
            Result<Skeleton> skeleton = read_skeleton(file_, *model);
            if (!skeleton) return std::unexpected(std::move(skeleton.error()));
            skeleton_ = std::move(*skeleton);
            Result<void> done = mirror_skeleton();
            if (!done) return done;
        }
        return mirror_flex();
    }

  private:
    Result<void> mirror_skeleton() {
        // Fills axes_ in the order of the dags, so that one index serves both. It has to be
        // complete before find_targets, which copies the axes into the rules.
        for (const DmxDag& dag : skeleton_.dags) {
            const std::string_view name = dmx_element_name(file_, dag.element);
            // The exact spelling is tried first, so a bone that differs from another only in case
            // gets its own axis; other names go through bone_reflection.
            auto own = model_.cased_reflections.find(std::string(name));
            axes_.push_back(own != model_.cased_reflections.end() ? own->second
                                                                  : bone_reflection(&model_, name));
        }
        for (const auto& [earlier, later] : skeleton_.cased_pairs) {
            const std::string first(dmx_element_name(file_, skeleton_.dags[earlier].element));
            log_warn(dmx_module,
                     "bones \"" + first + "\" and \"" +
                         std::string(dmx_element_name(file_, skeleton_.dags[later].element)) +
                         "\" differ only in case: each is mirrored by its own frame, "
                         "and scripts that name either name \"" +
                         first + "\"");
        }
        Result<void> found = find_targets();
        if (!found) return found;
        // Each target is a different transform element, so no value is mirrored twice even where
        // several lists name the same one.
        for (const Target& target : targets_) {
            Result<DmxTransformValues> values = dmx_transform_values(file_, target.transform);
            if (!values) return std::unexpected(std::move(values.error()));
            if (target.model) {
                conjugate(target, *values);
            } else {
                mirror_values(target, *values->position, *values->orientation, 0);
            }
        }
        // Needs the finished targets_, which tell which rule a driven transform follows.
        Result<void> animated = mirror_channels();
        if (!animated) return animated;
        // Shared by all meshes below, so that a mesh or vertex data used by several dags is
        // changed once; the attachments use it as well.
        std::unordered_set<DmxElementIndex> done;
        NameSet attachments;
        std::vector<DmxElementIndex> attachment_elements;
        for (std::size_t i = 0; i < skeleton_.dags.size(); ++i) {
            const DmxElementIndex shape = skeleton_.dags[i].shape;
            if (shape == dmx_null) continue;
            const std::string_view type = dmx_element_type(file_, shape);
            if (type == "DmeMesh") {
                // The mesh takes the axis of the dag that places it, which is the reflection its
                // vertices need to stay in place relative to that dag.
                Result<void> mirrored = mirror_dmx_mesh(file_, shape, axes_[i], done);
                if (!mirrored) return mirrored;
            } else if (type == "DmeAttachment") {
                // Attachments are only collected here. The set has to hold all their names before
                // the first rename, as each name is mirrored against the whole set.
                attachments.add(dmx_element_name(file_, shape));
                attachment_elements.push_back(shape);
            }
        }
        // Names last: the rules above look bones up by the names as read.
        for (const DmxDag& dag : skeleton_.dags) {
            Result<void> renamed = rename_bone(dag.element);
            if (!renamed) return renamed;
        }
        for (const Target& target : targets_) {
            // The model's own transform keeps its name; dag transforms and their copies are
            // renamed by the same rule as the dags.
            if (!target.renamed) continue;
            Result<void> renamed = rename_bone(target.transform);
            if (!renamed) return renamed;
        }
        for (DmxElementIndex attachment : attachment_elements) {
            // An attachment under two dags is listed twice. Renaming it again would start from the
            // new name and could bring back the old one.
            if (!done.insert(attachment).second) continue;
            Result<void> renamed = rename(attachment, attachments);
            if (!renamed) return renamed;
        }
        return {};
    }

    // Every transform of the skeleton once: the model's own, each dag's, the joint lists' and
    // the base states' copies.
    Result<void> find_targets() {
        // Drops null and repeated transforms, so the first caller to add an element decides its
        // rule. The 0 is a placeholder until the index is known; the index is taken before
        // push_back, which makes it the position of the new entry.
        const auto add = [&](Target target) {
            if (target.transform == dmx_null || !targeted_.emplace(target.transform, 0).second) {
                return;
            }
            targeted_[target.transform] = targets_.size();
            targets_.push_back(target);
        };
        Result<DmxElementIndex> own = optional_dmx_element(file_, skeleton_.model, "transform");
        if (!own) return std::unexpected(std::move(own.error()));
        // Added first, so that the model's transform is conjugated even if a joint list names it
        // too. It is null when the model has none, and `add` then ignores it.
        add({*own, true, {}, false});
        // The dags' own transforms come before the copies: a joint list that names the very same
        // elements adds nothing.
        for (std::size_t i = 0; i < skeleton_.dags.size(); ++i) {
            add(dag_target(skeleton_.dags[i].transform, i));
        }
        for (std::size_t i = 0; i < skeleton_.joints.transforms.size(); ++i) {
            const DmxElementIndex transform = skeleton_.joints.transforms[i];
            add(copy_target(
                transform,
                joint_of_copy(file_, skeleton_, i, skeleton_.joints.transforms.size(), transform)));
        }
        for (const DmxBaseState& state : skeleton_.base_states) {
            for (std::size_t i = 0; i < state.transforms.size(); ++i) {
                const DmxElementIndex transform = state.transforms[i];
                const Joint joint =
                    joint_of_copy(file_, skeleton_, i, state.transforms.size(), transform);
                // Warns only about a transform that nothing has claimed so far. One that already
                // is a target gets mirrored by its earlier rule, whatever this list says.
                if (!joint.model && !joint.dag && transform != dmx_null &&
                    !targeted_.contains(transform)) {
                    log_warn(dmx_module, describe_dmx_element(file_, transform) +
                                             " belongs to no joint and is kept as read");
                }
                add(copy_target(transform, joint));
            }
        }
        return {};
    }

    // Copies of a dag's transform use this too, so the bind pose and the dag itself follow one
    // rule.
    Target dag_target(DmxElementIndex transform, std::size_t dag) const {
        Target target{transform, false, {std::nullopt, axes_[dag]}, true};
        // The parent is looked up among the dags. If it is not one of them, rule.parent stays
        // empty and the transform is mirrored by the plane.
        auto parent = skeleton_.dag_of.find(skeleton_.dags[dag].parent);
        if (parent != skeleton_.dag_of.end()) target.rule.parent = axes_[parent->second];
        return target;
    }

    Target copy_target(DmxElementIndex transform, const Joint& joint) const {
        if (joint.model) return {transform, true, {}, false};
        if (!joint.dag) return {};
        return dag_target(transform, *joint.dag);
    }

    void mirror_values(const Target& target, const DmxAttribute& position,
                       const DmxAttribute& orientation, std::size_t item) {
        // The value as read is passed on beside the new one, because the update compares the two
        // and writes only components that differ.
        const Vec3 t = dmx_vec3(file_, position, item);
        update_dmx_vec3(file_, position, item, t, mirrored_position(t, target.rule, plane_));
        const Quaternion q = dmx_quaternion(file_, orientation, item);
        update_dmx_quaternion(file_, orientation, item, q,
                              mirrored_orientation(q, target.rule, plane_));
    }

    // The compiler ignores the model's own transform; it is conjugated, L′ = M·L·M, so that it
    // still means what it meant in the mirrored space.
    void conjugate(const Target& target, const DmxTransformValues& values) {
        // Both values are read before the first write, since the new position depends on the
        // rotation as it was.
        const Vec3 t = dmx_vec3(file_, *values.position, 0);
        const Quaternion q = dmx_quaternion(file_, *values.orientation, 0);
        // Conjugating an identity gives the identity again, so it is left as written and needs no
        // warning.
        if (is_identity(t, q)) return;
        log_warn(dmx_module,
                 describe_dmx_element(file_, target.transform) +
                     " is the model's own transform and not identity: it is conjugated");
        update_dmx_vec3(file_, *values.position, 0, t, conjugated_position(t, q, plane_));
        update_dmx_quaternion(file_, *values.orientation, 0, q, conjugated_orientation(q, plane_));
    }

    Result<void> mirror_channels() {
        Result<std::vector<DmxClip>> clips = dmx_animation_clips(file_);
        if (!clips) return std::unexpected(std::move(clips.error()));
        std::unordered_set<DmxElementIndex> logs;
        for (const DmxClip& clip : *clips) {
            for (const DmxChannel& channel : clip.channels) {
                const bool position = channel.to_attribute == "position";
                // Only channels that drive the position or orientation of a DmeTransform concern
                // the skeleton; others, such as those for flex values, pass without a warning.
                if ((!position && channel.to_attribute != "orientation") ||
                    channel.log == dmx_null || channel.to_element == dmx_null ||
                    dmx_element_type(file_, channel.to_element) != "DmeTransform") {
                    continue;
                }
                // Base-state and joint copies are in this map as well as the dags' transforms, so
                // a channel may drive any of them.
                auto found = targeted_.find(channel.to_element);
                if (found == targeted_.end()) {
                    log_warn(dmx_module, describe_dmx_element(file_, channel.element) +
                                             " drives a transform outside the model and is "
                                             "kept as read");
                    continue;
                }
                // Two channels can share a log, whose keys must be mirrored once. The log is
                // marked only after its target is known, so a channel skipped above does not keep
                // a later one from mirroring it.
                if (!logs.insert(channel.log).second) continue;
                Result<void> mirrored = mirror_log(targets_[found->second], channel, position);
                if (!mirrored) return mirrored;
            }
        }
        return {};
    }

    // The keys are stored apart from the transform they drive but are relative to the same parent,
    // so they follow the target's rule.
    Result<void> mirror_log(const Target& target, const DmxChannel& channel, bool position) {
        Result<DmxLog> log =
            dmx_log(file_, channel.log, position ? DmxType::vector3 : DmxType::quaternion);
        if (!log) return std::unexpected(std::move(log.error()));
        if (target.model) {
            log_warn(dmx_module, describe_dmx_element(file_, channel.element) +
                                     " animates the model's own transform: its keys are "
                                     "conjugated by the mirror");
        }
        // A log can hold several value arrays, and each is mirrored. The default value, when there
        // is one, takes the same rule so that it agrees with the keys.
        for (const DmxAttribute* values : log->values) mirror_keys(target, *values, position);
        if (log->default_value != nullptr) mirror_keys(target, *log->default_value, position);
        return {};
    }

    // Both update templates call the lambda for one value at a time and finish before returning,
    // so capturing by reference is enough.
    void mirror_keys(const Target& target, const DmxAttribute& values, bool position) {
        if (position) {
            update_dmx_vec3s(file_, values, [&](Vec3 t) {
                return target.model ? conjugated_position(t, {}, plane_)
                                    : mirrored_position(t, target.rule, plane_);
            });
        } else {
            update_dmx_quaternions(file_, values, [&](Quaternion q) {
                return target.model ? conjugated_orientation(q, plane_)
                                    : mirrored_orientation(q, target.rule, plane_);
            });
        }
    }

    // Flex controls and delta states: names within their own sets, the left and right preview
    // values exchanged.
    Result<void> mirror_flex() {
        NameSet controls, raw;
        DmxCombination combination;
        std::vector<const DmxAttribute*> raw_lists;
        Result<DmxElementIndex> found = find_dmx_combination(file_);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found != dmx_null) {
            Result<DmxCombination> read = dmx_combination(file_, *found);
            if (!read) return std::unexpected(std::move(read.error()));
            combination = std::move(*read);
        }
        for (DmxElementIndex control : combination.controls) {
            if (control == dmx_null) continue;
            controls.add(dmx_element_name(file_, control));
            Result<const DmxAttribute*> names = dmx_raw_control_names(file_, control);
            if (!names) return std::unexpected(std::move(names.error()));
            // The pointer may be null, as may those of the domination rules; the loops over
            // raw_lists test for it.
            raw_lists.push_back(*names);
        }
        // The rules refer to raw controls by name, so their lists join the same set and are
        // renamed along with the controls' own.
        for (DmxElementIndex rule : combination.dominators) {
            if (rule == dmx_null) continue;
            Result<DmxDominationRule> read = dmx_domination_rule(file_, rule);
            if (!read) return std::unexpected(std::move(read.error()));
            raw_lists.push_back(read->dominators);
            raw_lists.push_back(read->suppressed);
        }
        for (const DmxAttribute* names : raw_lists) {
            for (std::size_t i = 0; names != nullptr && i < names->count; ++i) {
                raw.add(dmx_string(file_, *names, i));
            }
        }
        const std::vector<DmxElementIndex> deltas =
            dmx_elements_of_type(file_, "DmeVertexDeltaData");
        if (*found == dmx_null) {
            // Without controls, the delta states pair among themselves.
            for (DmxElementIndex delta : deltas) raw.add(dmx_element_name(file_, delta));
        }
        std::unordered_set<DmxElementIndex> done;
        for (DmxElementIndex control : combination.controls) {
            // A control listed twice is renamed once, as a second rename would start from the
            // mirrored name.
            if (control == dmx_null || !done.insert(control).second) continue;
            Result<void> renamed = rename(control, controls);
            if (!renamed) return renamed;
        }
        std::unordered_set<const DmxAttribute*> lists_done;
        for (const DmxAttribute* names : raw_lists) {
            // The same attribute can enter raw_lists more than once, for instance through a
            // control listed twice; its strings are rewritten on the first visit only.
            if (names == nullptr || !lists_done.insert(names).second) continue;
            for (std::size_t i = 0; i < names->count; ++i) {
                const std::string_view name = dmx_string(file_, *names, i);
                // The mirrored name is a string of its own, made and compared while `name` still
                // views the old text, before the rename touches it.
                std::string now = raw.mirrored(name);
                if (now != name) rename_dmx_string(file_, *names, i, now);
            }
        }
        for (DmxElementIndex delta : deltas) {
            const std::string_view name = dmx_element_name(file_, delta);
            // Delta names go through mirrored_join instead of mirrored, as one name can join
            // several raw control names.
            std::string now = raw.mirrored_join(name);
            if (now == name) continue;
            Result<void> renamed = rename_dmx_element(file_, delta, now);
            if (!renamed) return renamed;
        }
        for (const DmxAttribute* values :
             {combination.control_values, combination.control_values_lagged}) {
            for (std::size_t i = 0; values != nullptr && i < values->count; ++i) {
                // The two components are the left and right values of control i. Both are read
                // before the update, so (0.2, 0.8) becomes (0.8, 0.2), and equal values are not
                // written.
                const float old[] = {dmx_float(file_, *values, i, 0),
                                     dmx_float(file_, *values, i, 1)};
                const float now[] = {old[1], old[0]};
                update_dmx_floats(file_, *values, i, old, now);
            }
        }
        return {};
    }

    // The new name comes from the model context and not from this file alone, so files mirrored
    // with one context agree on it. An unchanged name leaves the element untouched.
    Result<void> rename_bone(DmxElementIndex element) {
        const std::string_view name = dmx_element_name(file_, element);
        std::string now = mirrored_bone_name(name, &model_);
        if (now == name) return {};
        return rename_dmx_element(file_, element, now);
    }

    // For names that are mirrored within a set of their own kind, such as controls and
    // attachments, and not by the bone rules.
    Result<void> rename(DmxElementIndex element, const NameSet& names) {
        const std::string_view name = dmx_element_name(file_, element);
        std::string now = names.mirrored(name);
        if (now == name) return {};
        return rename_dmx_element(file_, element, now);
    }

    // Elements whose values the rules cannot place: kept as read, named in a warning.
    void warn_unhandled() {
        for (std::size_t i = 0; i < file_.elements.size(); ++i) {
            const auto element = static_cast<DmxElementIndex>(i);
            if (dmx_element_type(file_, element) == "DmeJiggleBone") {
                log_warn(dmx_module, describe_dmx_element(file_, element) +
                                         " is kept as read: jiggle bone values are not mirrored");
            } else if (find_dmx_attribute(file_, element, "aimOffset") != nullptr ||
                       find_dmx_attribute(file_, element, "upVector") != nullptr) {
                log_warn(dmx_module, describe_dmx_element(file_, element) +
                                         " is kept as read: aim constraint values are not "
                                         "mirrored");
            }
        }
    }

    DmxFile& file_;
    const DmxPlane& plane_;
    const ModelContext& model_;
    Skeleton skeleton_;
    std::vector<Axis> axes_;  // per dag: the axis it reverses
    // In the order found, which is also the order of editing; targeted_ points into it by index,
    // so entries are only appended.
    std::vector<Target> targets_;
    std::unordered_map<DmxElementIndex, std::size_t> targeted_;  // transform → targets_ index
};

}  // namespace

// Takes the bytes over and returns new ones. If a step fails, the partly edited file is dropped
// and only the error comes back.
Result<std::string> mirror_dmx(std::string bytes, const MirrorPlane& plane,
                               const ModelContext& model) {
    Result<DmxFile> file = parse_dmx(std::move(bytes));
    if (!file) return std::unexpected(std::move(file.error()));
    const DmxPlane dmx = dmx_plane(plane);
    // The Mirror is a temporary that ends with this statement; the file and plane it refers to are
    // locals that live on.
    Result<void> mirrored = Mirror(*file, dmx, model).run();
    if (!mirrored) return std::unexpected(std::move(mirrored.error()));
    return write_dmx(std::move(*file));
}

namespace {

// Adds the world frame, parent and name of each dag to the context. A file without a model adds
// nothing and is no error. If a transform cannot be read, the dags before it have already been
// added.
Result<void> gather_skeleton(const DmxFile& file, ModelContext& model) {
    Result<DmxElementIndex> found = find_dmx_model(file);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == dmx_null) return {};
    Result<Skeleton> read = read_skeleton(file, *found);
    if (!read) return std::unexpected(std::move(read.error()));
    const Skeleton& skeleton = *read;

    // The bind pose: the base state the compiler looks up by the name "bind", else the dags'
    // own transforms.
    std::vector<DmxElementIndex> locals(skeleton.dags.size());
    // Starts from the dags' own transforms, so a dag that the bind state does not cover still has
    // one.
    for (std::size_t i = 0; i < skeleton.dags.size(); ++i) locals[i] = skeleton.dags[i].transform;
    for (const DmxBaseState& state : skeleton.base_states) {
        // The comparison is exact, and the break below ends the search at the first state of that
        // name.
        if (dmx_element_name(file, state.element) != "bind") continue;
        for (std::size_t i = 0; i < state.transforms.size(); ++i) {
            const Joint joint =
                joint_of_copy(file, skeleton, i, state.transforms.size(), state.transforms[i]);
            // Copies that belong to the model or to no dag are passed over. If two copies resolve
            // to one dag, the later one stands.
            if (joint.dag && state.transforms[i] != dmx_null) {
                locals[*joint.dag] = state.transforms[i];
            }
        }
        break;
    }

    std::vector<BoneFrame> world(skeleton.dags.size());
    for (std::size_t i = 0; i < skeleton.dags.size(); ++i) {
        const DmxDag& dag = skeleton.dags[i];
        Result<DmxTransformValues> values = dmx_transform_values(file, locals[i]);
        if (!values) return std::unexpected(std::move(values.error()));
        BoneFrame frame{quaternion_matrix(dmx_quaternion(file, *values->orientation, 0)),
                        dmx_vec3(file, *values->position, 0)};
        std::string parent;
        // Parents come before their children in the tree.
        if (auto above = skeleton.dag_of.find(dag.parent); above != skeleton.dag_of.end()) {
            const BoneFrame& p = world[above->second];
            // A parent at (10, 0, 0) with a quarter turn about z places a child at local (5, 0, 0)
            // by turning it to (0, 5, 0) and adding its own position: (10, 5, 0).
            const Vec3 offset = rotate(p.rotation, frame.position);
            frame = {multiply(p.rotation, frame.rotation),
                     {offset.x + p.position.x, offset.y + p.position.y, offset.z + p.position.z}};
            parent = lower_ascii(dmx_element_name(file, dag.parent));
        }
        // Stored before the case check below can skip the rest, because the children of a skipped
        // dag still need its frame.
        world[i] = frame;
        const std::string_view name = dmx_element_name(file, dag.element);
        std::string key = lower_ascii(name);
        if (auto first = skeleton.by_lower_name.find(key);
            first != skeleton.by_lower_name.end() &&
            dmx_element_name(file, skeleton.dags[first->second].element) != name) {
            // Named like an earlier dag but for case: its own frame, by its exact name.
            model.cased_rest_pose.try_emplace(std::string(name), frame);
            continue;
        }
        // try_emplace keeps what the context already holds, so the first dag to bring a key
        // decides its frame and parent. The key is moved only in the last of the three inserts,
        // since the other two still need it.
        model.hierarchy.try_emplace(key, BoneLink{std::string(name), std::move(parent)});
        model.rest_pose.try_emplace(key, frame);
        model.bone_names.insert(std::move(key));
    }
    return {};
}

}  // namespace

// The bytes are lent to the parsed file without a copy and handed back on success and failure
// alike, so the caller can go on using them.
Result<void> gather_dmx(std::string& bytes, ModelContext& model) {
    DmxFile file;
    file.bytes = std::move(bytes);
    Result<void> gathered = read_dmx(file);
    if (gathered) gathered = gather_skeleton(file, model);
    bytes = std::move(file.bytes);
    return gathered;
}

}  // namespace ambimod
