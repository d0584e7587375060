// Extended mode's bone frames: a mirrored bone has the world frame M·W·F_b, so a symmetric rig
// mirrored across its plane of symmetry comes back as itself, every left/right bone with its
// partner's frame. Frames are compared as matrices, never as numbers in files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geometry/bone_frames.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/model_context.hpp"
#include "geometry/numbers.hpp"
#include "geometry/side_names.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "run/model_gathering.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"
#include "support/corpus_support.hpp"
#include "support/test_support.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;

constexpr float degrees_per_radian = 57.29578f;
// Skeleton poses hold their angles in radians, while a "rotate" attachment command holds them in
// degrees, so values cross between the two units in both directions here.
constexpr float radians_per_degree = 0.017453292f;

// Matrices are column-major: element (row, c) stands at 3·c + row, so the images of the x, y and z
// axes are simply laid one after another.
Matrix3 columns(Vec3 x, Vec3 y, Vec3 z) {
    return {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
}

// For a rotation the transpose is the inverse, and the helpers below use it that way to bring a
// world frame into a bone's own frame. It would not undo a matrix that scales.
Matrix3 transposed(const Matrix3& r) {
    return {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
}

// Skips elements 3, 7 and 11 of the bottom row and the translation in 12 to 14, so the result
// turns or reflects directions but does not move points.
Matrix3 linear(const Matrix4& m) {
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

// R·F: the column of the reversed axis negated.
Matrix3 reflect_column(Matrix3 r, Axis axis) {
    // The cast needs the axes numbered 0, 1, 2: Axis::z negates elements 6, 7 and 8. M·W alone has
    // determinant -1 and no Euler angles can express it; negating one column makes it a proper
    // rotation again.
    const std::size_t c = static_cast<std::size_t>(axis);
    for (std::size_t row = 0; row < 3; ++row) r[3 * c + row] = -r[3 * c + row];
    return r;
}

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 subtract(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The world frames of the first skeleton frame, by node name.
std::map<std::string, BoneFrame> world_frames(const SmdFile& mesh) {
    // The maps point into the mesh, and try_emplace keeps the first entry of a repeated id. The
    // mesh must have at least one skeleton frame, since front() is taken without a check.
    std::map<std::int32_t, const SmdNode*> nodes;
    for (const SmdNode& node : mesh.nodes) nodes.try_emplace(node.id, &node);
    std::map<std::int32_t, const SmdBonePose*> poses;
    for (const SmdBonePose& pose : mesh.skeleton.front().poses)
        poses.try_emplace(pose.node_id, &pose);
    std::map<std::int32_t, BoneFrame> by_id;
    // Parents first: repeat until no frame is added (hierarchies are shallow).
    for (bool added = true; added;) {
        added = false;
        for (const auto& [id, node] : nodes) {
            // A node without a pose gets no frame, and neither do its descendants, because they
            // wait for a parent that never arrives. The outer loop still ends, as a pass that adds
            // nothing stops it; a cycle of parents is left out in the same way.
            if (by_id.contains(id) || !poses.contains(id)) continue;
            const SmdBonePose& pose = *poses[id];
            BoneFrame local{euler_to_matrix(pose.rotation), pose.position};
            // A parent id that names no node is treated like -1: the bone counts as a root and its
            // pose is already its world frame.
            if (node->parent_id >= 0 && nodes.contains(node->parent_id)) {
                auto parent = by_id.find(node->parent_id);
                if (parent == by_id.end()) continue;
                // World rotation is the parent's times the local one. The local position is turned
                // by the parent's rotation before the parent's position is added; adding first
                // would turn that offset too.
                local = {
                    multiply(parent->second.rotation, local.rotation),
                    add(rotate(parent->second.rotation, local.position), parent->second.position)};
            }
            by_id.emplace(id, local);
            added = true;
        }
    }
    std::map<std::string, BoneFrame> out;
    // Ids come in ascending order, so when two nodes share a name the frame of the lower id is
    // kept.
    for (const auto& [id, frame] : by_id) out.try_emplace(nodes[id]->name, frame);
    return out;
}

double largest_difference(const Matrix3& a, const Matrix3& b) {
    double most = 0;
    for (std::size_t i = 0; i < 9; ++i) most = std::max(most, double(std::fabs(a[i] - b[i])));
    return most;
}

double distance(Vec3 a, Vec3 b) {
    const Vec3 d = subtract(a, b);
    return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

// The angle between two rotations, in degrees.
double angle_between(const Matrix3& a, const Matrix3& b) {
    // Aᵀ·B is the turn that leads from a to b, and the trace of a turn by t is 1 + 2·cos t. Equal
    // frames give trace 3 and 0°, a half turn gives trace -1 and 180°.
    const Matrix3 r = multiply(transposed(a), b);
    // Rounding can push the cosine just outside [-1, 1], where acos would return NaN, so it is
    // clamped.
    const double c = std::clamp((double(r[0]) + r[4] + r[8] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / 3.14159265358979;
}

// A symmetric rig of the Biped kind, plane x = 0: a root whose x lies across the plane, a spine
// and head whose z does, a jiggle bone whose y does, and two arms whose left bones are the right
// ones reflected: W_left = M·W_right·F_z.
struct RigBone {
    std::string name;
    std::string parent;
    // The frame is in world space, not relative to the parent; rig_mesh works out the relative
    // pose.
    BoneFrame world;
};

// The order of the list matters: the right arm bones must stay at indices 4 and 5, which the loop
// below reflects, and an index in this list becomes the node id in rig_mesh.
std::vector<RigBone> rig_bones() {
    const Matrix3 right_arm = euler_to_matrix({0.3f, -0.4f, 1.2f});
    const Matrix3 right_hand = euler_to_matrix({-0.7f, 0.2f, 2.0f});
    std::vector<RigBone> bones = {
        {"root", "", {euler_to_matrix({}), {0, 0, 40}}},
        {"spine", "root", {columns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}), {0, 2, 50}}},
        {"head", "spine", {columns({0, 0, 1}, {0, -1, 0}, {1, 0, 0}), {0, 3, 65}}},
        {"hair", "head", {columns({0, -0.6f, 0.8f}, {1, 0, 0}, {0, 0.8f, 0.6f}), {0, -2, 70}}},
        {"ValveBiped.Bip01_R_UpperArm", "spine", {right_arm, {-10, 1, 55}}},
        {"ValveBiped.Bip01_R_Hand", "ValveBiped.Bip01_R_UpperArm", {right_hand, {-25, 4, 45}}},
    };
    const Matrix3 m = linear(from_plane({1, 0, 0, 0}));
    for (std::size_t i = 4; i < 6; ++i) {
        const RigBone& right = bones[i];
        // The new bone is built completely before push_back can move the storage, so the reference
        // to the right bone is not read after a reallocation. "spine" has no side and stays the
        // parent of both upper arms. The linear part is enough for the position because the plane
        // passes through the origin: (-10, 1, 55) becomes (10, 1, 55).
        bones.push_back({swap_side_name(right.name),
                         swap_side_name(right.parent),
                         {reflect_column(multiply(m, right.world.rotation), Axis::z),
                          rotate(m, right.world.position)}});
    }
    return bones;
}

// Turns the world frames into parent-relative poses, the inverse of world_frames: rotation Pᵀ·W
// and position Pᵀ·(p - p_parent), with P the parent's rotation.
SmdFile rig_mesh() {
    const std::vector<RigBone> bones = rig_bones();
    SmdFile mesh;
    mesh.version = 1;
    mesh.skeleton.push_back({});
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const RigBone& bone = bones[i];
        std::int32_t parent = -1;
        BoneFrame local = bone.world;
        for (std::size_t p = 0; p < bones.size(); ++p) {
            // The root's empty parent name matches no bone, so it keeps parent -1 and its world
            // frame as its pose.
            if (bones[p].name != bone.parent) continue;
            parent = static_cast<std::int32_t>(p);
            const Matrix3 back = transposed(bones[p].world.rotation);
            local = {multiply(back, bone.world.rotation),
                     rotate(back, subtract(bone.world.position, bones[p].world.position))};
        }
        mesh.nodes.push_back({static_cast<std::int32_t>(i), bone.name, parent});
        mesh.skeleton.front().poses.push_back(
            {static_cast<std::int32_t>(i), local.position, matrix_to_euler(local.rotation)});
    }
    return mesh;
}

// The jiggle bone has to be entered before the axes are chosen, because a jiggle bone may not
// reverse z and the choice depends on knowing that.
ModelContext rig_model(const SmdFile& mesh, const MirrorPlane& plane) {
    ModelContext model;
    gather_mesh(mesh, model);
    model.jiggle_bones.insert("hair");
    choose_bone_reflections(model, plane);
    return model;
}

// The head's attachment: on the plane, its y across it; "rotate pitch yaw roll" in the head's
// frame.
struct Attachment {
    // The offset is in the head's frame. Its z is 0, the head axis that lies across the plane: (2,
    // 3, 0) on the head at (0, 3, 65) lands at (0, 0, 67) in the world.
    Vec3 offset{2, 3, 0};
    Matrix3 world = columns({0, 0.8f, 0.6f}, {-1, 0, 0}, {0, -0.6f, 0.8f});
};

QcCommand attachment_command(const BoneFrame& head) {
    const Attachment a;
    // The wanted world rotation is expressed in the head's frame, since the command's angles are
    // relative to the bone.
    const Vec3 e = matrix_to_euler(multiply(transposed(head.rotation), a.world));
    // Pitch, yaw and roll are the turns about y, z and x, so the angles are written in the order
    // y, z, x. They end up as arguments 6, 7 and 8, after the offset in 2 to 4 and the word
    // "rotate" in 5.
    return {"attachment",
            {"eyes", "head", float_text(a.offset.x), float_text(a.offset.y), float_text(a.offset.z),
             "rotate", float_text(e.y * degrees_per_radian), float_text(e.z * degrees_per_radian),
             float_text(e.x * degrees_per_radian)},
            {}};
}

// The attachment's world frame and position as a mirrored command places it on its bone.
BoneFrame attachment_world(const QcCommand& command, const BoneFrame& bone) {
    // The number is taken without a check, so the command must have the full argument list of
    // attachment_command, with numbers at 2 to 4 and 6 to 8. Roll at 8 goes back to x, pitch at 6
    // to y and yaw at 7 to z.
    const auto n = [&](std::size_t i) { return *read_number(command.args[i]); };
    const Matrix3 a = euler_to_matrix(
        {n(8) * radians_per_degree, n(6) * radians_per_degree, n(7) * radians_per_degree});
    return {multiply(bone.rotation, a),
            add(rotate(bone.rotation, {n(2), n(3), n(4)}), bone.position)};
}

// The command is taken by value because mirror_qc_command rewrites it in place, and the caller
// still needs the original for comparison.
QcCommand mirrored_command(QcCommand command, const MirrorPlane& plane, const ModelContext& model) {
    QcReferences references;
    LogSilence silence;
    EXPECT_TRUE(
        mirror_qc_command(command, {plane, "", Mode::extended, nullptr, &model}, {}, references));
    return command;
}

TEST(BoneFrames, SymmetricRigComesBackAsItself) {
    const MirrorPlane plane{1, 0, 0, 0};
    const SmdFile rig = rig_mesh();
    const ModelContext model = rig_model(rig, plane);
    EXPECT_EQ(model.reflections.at("root"), Axis::x);
    EXPECT_EQ(model.reflections.at("spine"), Axis::z);
    EXPECT_EQ(model.reflections.at("hair"), Axis::y);
    // A paired bone needs the axis that turns M·W into its partner's frame, which is z by the way
    // the rig is built, even where another axis is nearer the normal. The right upper arm's y
    // column has an x component of about -0.93, its z column only about 0.14. Keys are lower-case
    // names.
    EXPECT_EQ(model.reflections.at("valvebiped.bip01_l_hand"), Axis::z);

    SmdFile mirrored = rig;
    mirror_smd_in_place(mirrored, plane, &model);
    const auto before = world_frames(rig);
    const auto after = world_frames(mirrored);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, frame] : after) {
        SCOPED_TRACE(name);
        // Mirroring also swaps the side names, so the frame now called left was computed from the
        // right bone, and it is compared with the left bone's original.
        const BoneFrame& partner = before.at(name);
        EXPECT_LT(largest_difference(frame.rotation, partner.rotation), 1e-5);
        // Positions reach 70 units, where float steps are coarser than in rotation elements of at
        // most 1, hence the wider limit.
        EXPECT_LT(distance(frame.position, partner.position), 1e-4);
    }

    // The attachment keeps its up axis: it comes back where it was, as it was.
    const QcCommand command = attachment_command(before.at("head"));
    const QcCommand copy = mirrored_command(command, plane, model);
    const BoneFrame original = attachment_world(command, before.at("head"));
    // The copy's numbers are relative to the mirrored head, so they have to be combined with the
    // head frame from after, not from before.
    const BoneFrame back = attachment_world(copy, after.at("head"));
    EXPECT_LT(largest_difference(back.rotation, original.rotation), 1e-5);
    EXPECT_LT(distance(back.position, original.position), 1e-4);
}

// Under any plane every bone's world frame is M·W·F_b and its position M·p; the attachment's
// M·W·A·F_a with F_a the attachment's own axis nearest the normal.
TEST(BoneFrames, EveryBoneIsReflectedByItsChosenAxis) {
    // All four planes miss the origin, so the translation part of M counts for positions. The
    // first normal is not of unit length and is scaled while being parsed.
    for (const char* text : {"0.3 0.5 0.8 2", "1 0 0 -7", "0 1 0 3", "0.6 0 0.8 -4"}) {
        SCOPED_TRACE(text);
        const MirrorPlane plane = *parse_plane(text);
        const Matrix4 m = from_plane(plane);
        const Matrix3 m0 = linear(m);
        const SmdFile rig = rig_mesh();
        const ModelContext model = rig_model(rig, plane);
        SmdFile mirrored = rig;
        mirror_smd_in_place(mirrored, plane, &model);
        const auto before = world_frames(rig);
        const auto after = world_frames(mirrored);
        for (const auto& [name, frame] : before) {
            SCOPED_TRACE(name);
            // The image of a right bone is stored under the left name and the other way round;
            // names without a side map to themselves.
            const BoneFrame& got = after.at(swap_side_name(name));
            const Axis axis = model.reflections.at(lower_ascii(name));
            if (name == "hair") {
                EXPECT_NE(axis, Axis::z) << "a jiggle bone never reverses z";
            }
            const Matrix3 want = reflect_column(multiply(m0, frame.rotation), axis);
            EXPECT_LT(largest_difference(got.rotation, want), 1e-5);
            EXPECT_LT(distance(got.position, transform_point(m, frame.position)), 1e-4);
        }

        const QcCommand command = attachment_command(before.at("head"));
        const QcCommand copy = mirrored_command(command, plane, model);
        const BoneFrame original = attachment_world(command, before.at("head"));
        const BoneFrame got = attachment_world(copy, after.at("head"));
        // The attachment's axis is picked from its own world rotation and may differ from the one
        // its head bone reverses.
        const Axis attached = nearest_axis(original.rotation, plane);
        EXPECT_LT(largest_difference(got.rotation,
                                     reflect_column(multiply(m0, original.rotation), attached)),
                  1e-5);
        EXPECT_LT(distance(got.position, transform_point(m, original.position)), 1e-4);
    }
}

Result<SmdFile> read_mesh_file(const fs::path& path) {
    std::string text = testing::read_file(path);
    // The line rules accept only CR LF as a line end, so bare LFs have to be converted before
    // parsing.
    normalise_line_ends(text);
    const bool flex = testing::has_extension(path, {".vta"});
    return flex ? parse_vta(text, Mode::extended) : parse_smd(text, Mode::extended);
}

// Writes only the first frame and no triangles, which is all the bone frames need. Names are put
// in quotes without escaping.
std::string smd_text(const SmdFile& mesh) {
    std::string text = "version 1\nnodes\n";
    for (const SmdNode& node : mesh.nodes) {
        text += std::to_string(node.id) + " \"" + node.name + "\" " +
                std::to_string(node.parent_id) + "\n";
    }
    text += "end\nskeleton\ntime 0\n";
    for (const SmdBonePose& pose : mesh.skeleton.front().poses) {
        text += std::to_string(pose.node_id);
        for (float v : {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x,
                        pose.rotation.y, pose.rotation.z}) {
            text += " " + float_text(v);
        }
        text += "\n";
    }
    return text + "end\n";
}

std::string qc_command_text(const QcCommand& command) {
    std::string text = "$" + command.name;
    for (const std::string& arg : command.args) text += " \"" + arg + "\"";
    return text + "\n";
}

// The run chooses the frames from the rig its script names, before the first copy is written.
TEST(BoneFramesRun, SymmetricRigComesBackAsItself) {
    testing::TempDir dir;
    const SmdFile rig = rig_mesh();
    const auto before = world_frames(rig);
    const QcCommand attachment = attachment_command(before.at("head"));
    testing::write_file(dir / "rig.smd", smd_text(rig));
    // The script gives the run what rig_model sets by hand: the body names the mesh with the rest
    // pose, and $jigglebone marks the hair. That line comes after the attachment, so the script
    // has to be read as a whole before the axes are chosen.
    testing::write_file(dir / "rig.qc", "$modelname rig.mdl\n$body body rig\n" +
                                            qc_command_text(attachment) +
                                            "$jigglebone hair\n{\n}\n");
    const testing::RunResult run =
        testing::run_ambimod(dir.path(), {"-p", "1 0 0 0", "rig.qc"}, "AMBIMOD_EXTENDED=1");
    ASSERT_EQ(run.status, 0) << run.err;

    Result<SmdFile> mirrored = read_mesh_file(dir / "rig_l.smd");
    ASSERT_TRUE(mirrored);
    const auto after = world_frames(*mirrored);
    for (const auto& [name, frame] : after) {
        SCOPED_TRACE(name);
        EXPECT_LT(largest_difference(frame.rotation, before.at(name).rotation), 1e-5);
        EXPECT_LT(distance(frame.position, before.at(name).position), 1e-4);
    }
    std::string script = testing::read_file(dir / "rig_l.qc");
    normalise_line_ends(script);
    Result<QcFile> copy = parse_qc(script, Mode::extended);
    ASSERT_TRUE(copy);
    // The attachment is the third command, after $modelname and $body, and the copy keeps that
    // order.
    const QcCommand& eyes = copy->commands.at(2);
    ASSERT_EQ(eyes.name, "attachment");
    const BoneFrame original = attachment_world(attachment, before.at("head"));
    const BoneFrame back = attachment_world(eyes, after.at("head"));
    EXPECT_LT(largest_difference(back.rotation, original.rotation), 1e-5);
    EXPECT_LT(distance(back.position, original.position), 1e-4);
}

// A standalone run: the rest pose and the twins come from the file itself.
SmdFile mirrored_alone(const SmdFile& file, const MirrorPlane& plane, ModelContext& model) {
    gather_mesh(file, model);
    choose_bone_reflections(model, plane);
    SmdFile copy = file;
    mirror_smd_in_place(copy, plane, &model);
    return copy;
}

// The arms of a first-person rig, bonemerged to weapons: across x = 0 every left or right bone
// comes back with its partner's frame (a reversed axis would be 180° off).
TEST(CorpusBoneFrames, ArmsTakeTheirPartnersFrames) {
    const fs::path path =
        testing::corpus_root() / "themicyshadow__models__rio_Futaba_arms" / "rio_Futaba_arms.smd";
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus at ../shared/corpus";
    Result<SmdFile> arms = read_mesh_file(path);
    ASSERT_TRUE(arms);
    const MirrorPlane plane{1, 0, 0, 0};
    ModelContext model;
    const SmdFile mirrored = mirrored_alone(*arms, plane, model);
    const auto before = world_frames(*arms);
    const auto after = world_frames(mirrored);
    std::vector<double> angles;
    for (const auto& [name, frame] : after) {
        if (!name.starts_with("ValveBiped.Bip01_L_") && !name.starts_with("ValveBiped.Bip01_R_")) {
            continue;
        }
        // Two choices of reversed axis differ by a half turn about the third: F_x·F_z negates x
        // and z and keeps y. A wrong choice therefore shows as about 180°, far above the 10° left
        // for a rig that is not perfectly symmetric.
        const double angle = angle_between(frame.rotation, before.at(name).rotation);
        EXPECT_LT(angle, 10.0) << name;
        angles.push_back(angle);
    }
    // Guards against a name filter that matches next to nothing, and makes sure the median below
    // exists.
    ASSERT_GE(angles.size(), 30u);
    std::sort(angles.begin(), angles.end());
    EXPECT_LT(angles[angles.size() / 2], 1.0);
}

// Every skeleton of the corpus: each bone's mirrored world frame at the first frame is M·W·F_b
// and its position M·p.
TEST(CorpusBoneFrames, EveryBoneIsReflectedByItsChosenAxis) {
    if (!fs::is_directory(testing::corpus_root())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    std::size_t files = 0;
    for (const char* text : {"1 0 0 0", "0.3 0.5 0.8 2"}) {
        const MirrorPlane plane = *parse_plane(text);
        const Matrix4 m = from_plane(plane);
        const Matrix3 m0 = linear(m);
        for (const auto& entry : fs::recursive_directory_iterator(testing::corpus_root())) {
            if (!entry.is_regular_file() || !testing::has_extension(entry.path(), {".smd", ".vta"}))
                continue;
            Result<SmdFile> file = read_mesh_file(entry.path());
            // Files that do not parse are passed over, as are those without a skeleton frame,
            // which world_frames could not read.
            if (!file || file->skeleton.empty()) continue;
            SCOPED_TRACE(entry.path().filename().string() + " across " + text);
            ++files;
            ModelContext model;
            const SmdFile mirrored = mirrored_alone(*file, plane, model);
            const auto before = world_frames(*file);
            const auto after = world_frames(mirrored);
            for (const auto& [name, frame] : before) {
                auto got = after.find(mirrored_bone_name(name, &model));
                ASSERT_NE(got, after.end()) << name;
                const Matrix3 want =
                    reflect_column(multiply(m0, frame.rotation), bone_reflection(&model, name));
                EXPECT_LT(largest_difference(got->second.rotation, want), 2e-3) << name;
                const Vec3 p = transform_point(m, frame.position);
                // The position limit grows with the distance from the origin: 0.05 at 500 units.
                // The floor of 1 keeps it at 1e-4 for bones near the origin, where a purely
                // relative limit would shrink to nothing.
                const double scale = std::max(1.0, distance(p, {}));
                EXPECT_LT(distance(got->second.position, p), 1e-4 * scale) << name;
            }
        }
    }
    // A file is counted once for each plane, so ten usable files are enough.
    EXPECT_GE(files, 20u);
}

}  // namespace
}  // namespace ambimod
