/*
 * Collects what scripts and meshes say about a model's bones and sequences into one ModelContext.
 * Both gather functions add to what the context already holds, under lower-case names, so that
 * lookups ignore case. For the hierarchy and the rest pose, the first mesh to supply a bone wins.
 * Rest poses come from WorldFrames, which composes the poses of a mesh's first skeleton frame
 * along the parent links.
 */
#include "model_context.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ascii.hpp"
#include "numbers.hpp"

namespace ambimod {
namespace {

// World frames of a skeleton frame's bones: each local pose composed onto its parent's frame.
class WorldFrames {
  public:
    // The first node or pose with a given id wins. Poses are held as pointers into `frame`, which
    // must therefore outlive this object.
    WorldFrames(const std::vector<SmdNode>& nodes, const SmdFrame& frame) {
        for (const SmdNode& node : nodes) parents_.try_emplace(node.id, node.parent_id);
        for (const SmdBonePose& pose : frame.poses) locals_.try_emplace(pose.node_id, &pose);
    }

    // None when the bone or one of its ancestors has no pose in the frame, or the hierarchy
    // loops.
    std::optional<BoneFrame> of(std::int32_t id, std::size_t depth = 0) {
        if (auto known = frames_.find(id); known != frames_.end()) return known->second;
        auto local = locals_.find(id);
        // A chain without a loop visits each id once, so a depth beyond the number of known ids
        // proves a loop and ends the recursion.
        if (local == locals_.end() || depth > parents_.size()) return std::nullopt;
        BoneFrame frame{euler_to_matrix(local->second->rotation), local->second->position};
        auto parent = parents_.find(id);
        // A bone whose parent is negative or not among the nodes counts as a root: its local pose
        // is already its world frame.
        if (parent != parents_.end() && parent->second >= 0 && parents_.contains(parent->second)) {
            std::optional<BoneFrame> above = of(parent->second, depth + 1);
            if (!above) return std::nullopt;
            const Vec3 offset = rotate(above->rotation, frame.position);
            frame = {multiply(above->rotation, frame.rotation),
                     {offset.x + above->position.x, offset.y + above->position.y,
                      offset.z + above->position.z}};
        }
        // Only finished frames are kept, so siblings share their parent's result, while a bone
        // that failed is worked out again on each request.
        frames_.emplace(id, frame);
        return frame;
    }

  private:
    std::unordered_map<std::int32_t, std::int32_t> parents_;
    std::unordered_map<std::int32_t, const SmdBonePose*> locals_;
    std::unordered_map<std::int32_t, BoneFrame> frames_;
};

bool is_command(const QcCommand& command, std::string_view name) {
    return equals_ignoring_case(command.name, name);
}

// "bone parent x y z pitch yaw roll fx fy fz fpitch fyaw froll" with a fixup not all zero.
bool has_fixup(const QcCommand& definebone) {
    // Arguments 0 and 1 are the names, 2 to 7 the pose and 8 to 13 the fixup; a shorter command
    // has no complete fixup and counts as having none.
    if (definebone.args.size() < 14) return false;
    for (std::size_t i = 8; i < 14; ++i) {
        const Result<float> value = read_number(definebone.args[i]);
        // A value that cannot be read is treated like zero.
        if (value && *value != 0.0f) return true;
    }
    return false;
}

}  // namespace

void gather_script(const QcFile& script, ModelContext& model) {
    for (const QcCommand& command : script.commands) {
        if (command.args.empty()) continue;
        const std::string first = lower_ascii(command.args[0]);
        if (is_command(command, "definebone")) {
            if (has_fixup(command)) model.fixed_up_bones.insert(first);
            model.bone_names.insert(first);
        } else if (is_command(command, "renamebone") && command.args.size() >= 2) {
            // The second argument is the new name; the old one stays in the set if it was gathered
            // before.
            model.bone_names.insert(lower_ascii(command.args[1]));
        } else if (is_command(command, "jigglebone")) {
            model.jiggle_bones.insert(first);
        } else if (is_command(command, "sequence") || is_command(command, "animation") ||
                   is_command(command, "declaresequence") ||
                   is_command(command, "declareanimation")) {
            model.sequence_names.insert(first);
        }
    }
}

void gather_mesh(const SmdFile& mesh, ModelContext& model) {
    // Ids are resolved within this mesh only. The context links bones by name instead, which lets
    // several meshes feed one hierarchy.
    std::unordered_map<std::int32_t, const SmdNode*> first_with_id;
    for (const SmdNode& node : mesh.nodes) first_with_id.try_emplace(node.id, &node);
    for (const SmdNode& node : mesh.nodes) {
        std::string name = lower_ascii(node.name);
        if (!model.hierarchy.contains(name)) {
            auto parent =
                node.parent_id < 0 ? first_with_id.end() : first_with_id.find(node.parent_id);
            model.hierarchy.emplace(name,
                                    BoneLink{node.name, parent == first_with_id.end()
                                                            ? std::string()
                                                            : lower_ascii(parent->second->name)});
        }
        model.bone_names.insert(std::move(name));
    }
    // front() needs at least one frame; the names and links above are kept even for a mesh without
    // any.
    if (mesh.skeleton.empty()) return;
    WorldFrames frames(mesh.nodes, mesh.skeleton.front());
    for (const SmdNode& node : mesh.nodes) {
        const std::string name = lower_ascii(node.name);
        if (model.rest_pose.contains(name)) continue;
        // A bone without a world frame gets no entry, so a later mesh can still supply it.
        if (std::optional<BoneFrame> frame = frames.of(node.id))
            model.rest_pose.emplace(name, *frame);
    }
}

bool is_model_bone(const ModelContext& model, std::string_view name) {
    return model.bone_names.contains(lower_ascii(name));
}

}  // namespace ambimod
