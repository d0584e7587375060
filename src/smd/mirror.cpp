#include "smd/mirror.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/bone_frames.hpp"
#include "geometry/face_names.hpp"
#include "geometry/numbers.hpp"
#include "geometry/side_names.hpp"

namespace ambimod {

namespace {

// The one material whose scope texture is laid out mirrored in u.
constexpr std::string_view flip_u_material = "vr_crossbow_rtscope";

// Whether the pose of each node id belongs to a root bone: the first node with that id has a
// negative parent or a parent that names no node. Ids without a node are roots as well.
class RootLookup {
  public:
    explicit RootLookup(const std::vector<SmdNode>& nodes) {
        std::unordered_map<std::int32_t, std::int32_t> first_parent;
        first_parent.reserve(nodes.size());
        // try_emplace keeps the first node of an id; later duplicates do not count.
        for (const SmdNode& node : nodes) first_parent.try_emplace(node.id, node.parent_id);
        is_root_.reserve(first_parent.size());
        for (const auto& [id, parent] : first_parent) {
            is_root_.emplace(id, parent < 0 || !first_parent.contains(parent));
        }
    }

    bool is_root(std::int32_t node_id) const {
        auto it = is_root_.find(node_id);
        return it == is_root_.end() || it->second;
    }

  private:
    std::unordered_map<std::int32_t, bool> is_root_;
};

void mirror_vertex(SmdVertex& vertex, const Matrix4& m, bool flip_u) {
    vertex.position = transform_point(m, vertex.position);
    vertex.normal = transform_direction(m, vertex.normal);
    if (flip_u) vertex.uv.u = 1.0f - vertex.uv.u;
}

void mirror_pose_in_place(SmdBonePose& pose, const Reflection& r, bool root) {
    const Pose mirrored = mirror_bone_pose({pose.position, pose.rotation}, r, root);
    pose.position = mirrored.position;
    pose.rotation = mirrored.angles;
}

// Every skeleton frame of a mesh or flex file mirrored by the bones' reflections (extended
// bone frames). Called before the node names are swapped.
void mirror_skeleton_frames(SmdFile& mesh, const Reflection& r, const ModelContext& model) {
    // Per node id (the first node with it): its reflection, its parent's, and whether it is a
    // root (a negative parent or one that names no node). Ids without a node are roots that
    // reverse z.
    struct Bone {
        Axis own = Axis::z;
        Axis parent = Axis::z;
        bool root = true;
    };
    std::unordered_map<std::int32_t, const SmdNode*> nodes;
    for (const SmdNode& node : mesh.nodes) nodes.try_emplace(node.id, &node);
    std::unordered_map<std::int32_t, Bone> bones;
    for (const auto& [id, node] : nodes) {
        Bone bone;
        bone.own = bone_reflection(&model, node->name);
        auto parent = node->parent_id < 0 ? nodes.end() : nodes.find(node->parent_id);
        if (parent != nodes.end()) {
            bone.root = false;
            bone.parent = bone_reflection(&model, parent->second->name);
        }
        bones.emplace(id, bone);
    }
    for (SmdFrame& frame : mesh.skeleton) {
        for (SmdBonePose& pose : frame.poses) {
            auto found = bones.find(pose.node_id);
            const Bone bone = found == bones.end() ? Bone{} : found->second;
            if (bone.root) {
                const Vec3 p = transform_point(r.m, pose.position);
                pose.position = positive_zeros(p);
                pose.rotation = reflected_root_angles(pose.rotation, r.m0, bone.own);
            } else {
                pose.position = reflect_vector(pose.position, bone.parent);
                pose.rotation =
                    apply_angle_change(pose.rotation, angle_change(bone.parent, bone.own), pi);
            }
        }
    }
}

}  // namespace

void mirror_smd_in_place(SmdFile& model, const MirrorPlane& plane, const ModelContext* context) {
    const Reflection r = reflection(plane);
    const Matrix4& m = r.m;

    if (context != nullptr) {
        // Extended: each bone takes the frame the rig's other side has.
        mirror_skeleton_frames(model, r, *context);
    } else if (plane.d == 0.0f) {
        // Roots and children mirror alike: the hierarchy need not be looked at.
        for (SmdFrame& frame : model.skeleton) {
            for (SmdBonePose& pose : frame.poses) mirror_pose_in_place(pose, r, true);
        }
    } else {
        const RootLookup roots(model.nodes);
        for (SmdFrame& frame : model.skeleton) {
            for (SmdBonePose& pose : frame.poses) {
                mirror_pose_in_place(pose, r, roots.is_root(pose.node_id));
            }
        }
    }

    // Names are swapped after the root lookup has read the hierarchy; ids are not touched.
    for (SmdNode& node : model.nodes) node.name = mirrored_bone_name(node.name, context);

    for (SmdTriangle& triangle : model.triangles) {
        const bool flip_u = triangle.material == flip_u_material;
        for (SmdVertex& vertex : triangle.vertices) mirror_vertex(vertex, m, flip_u);
        // (A, B, C) becomes (A', C', B'): the winding is reversed.
        std::swap(triangle.vertices[1], triangle.vertices[2]);
    }

    // Shape names in the "time" lines of a flex file name the copy's shapes as the script's
    // face lines do; only across x = 0 do the shapes change sides.
    if (context != nullptr && face_plane_exact(plane) && !context->face.descriptors.empty()) {
        for (std::string& rest : model.skeleton_rests) {
            rest = mirrored_shape_comment(rest, context->face);
        }
        for (SmdFlexFrame& frame : model.vertex_animation) {
            frame.rest_of_line = mirrored_shape_comment(frame.rest_of_line, context->face);
        }
    }

    // Flex frames: each vertex keeps its number, which indexes the file's own first frame.
    for (SmdFlexFrame& frame : model.vertex_animation) {
        for (SmdFlexVertex& vertex : frame.vertices) {
            vertex.position = transform_point(m, vertex.position);
            vertex.normal = transform_direction(m, vertex.normal);
        }
    }
}

SmdFile mirror_smd(const SmdFile& model, const MirrorPlane& plane) {
    SmdFile copy = model;
    mirror_smd_in_place(copy, plane);
    return copy;
}

}  // namespace ambimod
