// The commands of the corpus scripts that place bones and boxes, mirrored, must agree with the
// mirrored meshes of the same model: a $definebone with its bone's mirrored rest pose, an $hbox
// with the mirrored vertices of its bone. The corpus is read in place from ../shared/corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "geometry/bone_frames.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "geometry/numbers.hpp"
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

using testing::corpus_root;
using testing::has_extension;

std::string normalised_text(const fs::path& path) {
    std::string text = testing::read_file(path);
    normalise_line_ends(text);
    return text;
}

// The commands of one kind in every script of a model, and the SMD files of the model that have
// a skeleton (with triangles only, when `meshes_only`).
struct Model {
    std::string name;
    std::vector<QcCommand> commands;
    std::vector<SmdFile> files;
    ModelContext context;  // gathered from every script and file; no reflections chosen yet
};

std::vector<Model> corpus_models(std::string_view command_name, bool meshes_only) {
    std::vector<Model> models;
    for (const fs::directory_entry& folder : fs::directory_iterator(corpus_root())) {
        if (!folder.is_directory()) continue;
        Model model{folder.path().filename().string(), {}, {}, {}};
        std::vector<fs::path> smd_files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            if (has_extension(entry.path(), {".smd"})) smd_files.push_back(entry.path());
            if (!has_extension(entry.path(), {".qc", ".qci"})) continue;
            Result<QcFile> script = parse_qc(normalised_text(entry.path()), Mode::extended);
            if (!script) continue;
            gather_script(*script, model.context);
            for (QcCommand& command : script->commands) {
                if (lower_ascii(command.name) == command_name) {
                    model.commands.push_back(std::move(command));
                }
            }
        }
        if (model.commands.empty()) continue;
        std::sort(smd_files.begin(), smd_files.end());
        for (const fs::path& path : smd_files) {
            Result<SmdFile> file = parse_smd(normalised_text(path), Mode::extended);
            if (!file || file->skeleton.empty()) continue;
            gather_mesh(*file, model.context);
            if (meshes_only && file->triangles.empty()) continue;
            model.files.push_back(std::move(*file));
        }
        models.push_back(std::move(model));
    }
    return models;
}

std::vector<MirrorPlane> planes() {
    return {*parse_plane("0 0 1 0"), *parse_plane("1 0 0 0"), *parse_plane("0.3 0.5 0.8 2")};
}

std::string describe(const MirrorPlane& p) {
    return std::to_string(p.a) + " " + std::to_string(p.b) + " " + std::to_string(p.c) + " " +
           std::to_string(p.d);
}

// The model's bone frames for one plane, as a run chooses them after its look-ahead.
ModelContext context_for(const Model& model, const MirrorPlane& plane) {
    ModelContext context = model.context;
    choose_bone_reflections(context, plane);
    return context;
}

Result<void> mirror_command(QcCommand& command, const MirrorPlane& plane,
                            const ModelContext& context) {
    QcReferences references;
    const LogSilence silence;
    return mirror_qc_command(command, {plane, "", Mode::extended, nullptr, &context}, {},
                             references);
}

float number(const std::string& text) {
    Result<float> value = read_number(text);
    return value ? *value : NAN;
}

const SmdNode* node_named(const SmdFile& mesh, const std::string& name) {
    for (const SmdNode& node : mesh.nodes) {
        if (node.name == name) return &node;
    }
    return nullptr;
}

const SmdNode* node_with_id(const SmdFile& mesh, std::int32_t id) {
    for (const SmdNode& node : mesh.nodes) {
        if (node.id == id) return &node;
    }
    return nullptr;
}

// The pose of a node in the mesh's first frame.
std::optional<Pose> rest_pose(const SmdFile& mesh, std::int32_t id) {
    for (const SmdBonePose& pose : mesh.skeleton.front().poses) {
        if (pose.node_id == id) return Pose{pose.position, pose.rotation};
    }
    return std::nullopt;
}

// "bone parent x y z pitch yaw roll": as a skeleton holds it, rotation x = roll, y = pitch,
// z = yaw in radians.
Pose defined_pose(const QcCommand& command) {
    const auto& a = command.args;
    const float k = 0.017453292f;
    return {{number(a[2]), number(a[3]), number(a[4])},
            {number(a[7]) * k, number(a[5]) * k, number(a[6]) * k}};
}

bool same_pose(const Pose& a, const Pose& b) {
    const float pa[3] = {a.position.x, a.position.y, a.position.z};
    const float pb[3] = {b.position.x, b.position.y, b.position.z};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(pa[i] - pb[i]) <= 1e-3f * std::max(1.0f, std::fabs(pb[i])))) return false;
    }
    const Matrix3 ra = euler_to_matrix(a.angles), rb = euler_to_matrix(b.angles);
    for (std::size_t i = 0; i < 9; ++i) {
        if (!(std::fabs(ra[i] - rb[i]) <= 2e-3f)) return false;
    }
    return true;
}

// Whether the bone's parent in the mesh is the one the line names: none for a root.
bool same_parent(const SmdFile& mesh, const SmdNode& node, const std::string& parent) {
    const SmdNode* mesh_parent = node.parent_id < 0 ? nullptr : node_with_id(mesh, node.parent_id);
    return mesh_parent == nullptr ? parent.empty() : mesh_parent->name == parent;
}

// Every file of a model mirrored, in the same order.
std::vector<SmdFile> mirror_all(const std::vector<SmdFile>& files, const MirrorPlane& plane,
                                const ModelContext& context) {
    std::vector<SmdFile> mirrored;
    for (SmdFile file : files) {
        mirror_smd_in_place(file, plane, &context);
        mirrored.push_back(std::move(file));
    }
    return mirrored;
}

// Where a model's meshes were left out of the corpus, its animations still hold the skeleton:
// each SMD file's first frame counts as a rest pose.
TEST(CorpusCommands, DefineboneMatchesTheMirroredRestPose) {
    if (!fs::is_directory(corpus_root())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    const std::vector<Model> models = corpus_models("definebone", false);
    for (const MirrorPlane& plane : planes()) {
        SCOPED_TRACE("plane " + describe(plane));
        std::size_t checked = 0;  // lines that equal a rest pose in at least one file
        for (const Model& model : models) {
            const ModelContext context = context_for(model, plane);
            const std::vector<SmdFile> mirrored_files = mirror_all(model.files, plane, context);
            for (const QcCommand& command : model.commands) {
                if (command.args.size() < 8) continue;
                QcCommand mirrored = command;
                ASSERT_TRUE(mirror_command(mirrored, plane, context));
                bool matched = false;
                for (std::size_t m = 0; m < model.files.size(); ++m) {
                    const SmdFile& mesh = model.files[m];
                    const SmdNode* node = node_named(mesh, command.args[0]);
                    if (!node || !same_parent(mesh, *node, command.args[1])) continue;
                    const std::optional<Pose> rest = rest_pose(mesh, node->id);
                    if (!rest || !same_pose(defined_pose(command), *rest)) continue;
                    matched = true;

                    const SmdFile& mirrored_mesh = mirrored_files[m];
                    const SmdNode* swapped = node_named(mirrored_mesh, mirrored.args[0]);
                    ASSERT_NE(swapped, nullptr) << model.name << " " << mirrored.args[0];
                    EXPECT_TRUE(same_parent(mirrored_mesh, *swapped, mirrored.args[1]));
                    const Pose want = *rest_pose(mirrored_mesh, swapped->id);
                    const Pose got = defined_pose(mirrored);
                    EXPECT_TRUE(same_pose(got, want))
                        << model.name << " " << mirrored.args[0] << ": " << got.position.x << " "
                        << got.position.y << " " << got.position.z << " against " << want.position.x
                        << " " << want.position.y << " " << want.position.z;
                }
                if (matched) ++checked;
            }
        }
        // 55 lines of rio_Futaba_arms (its root differs), the 49 of c_m1carbine, the one of bate.
        EXPECT_GE(checked, 105u);
    }
}

// A rigid frame in double precision: p_parent = r · p_local + t.
struct Frame {
    std::array<double, 9> r;  // column by column, as Matrix3
    std::array<double, 3> t;
};

Frame compose(const Frame& parent, const Frame& child) {
    Frame out{};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += parent.r[3 * k + r] * child.r[3 * c + k];
            out.r[3 * c + r] = sum;
        }
    }
    for (int r = 0; r < 3; ++r) {
        double sum = parent.t[r];
        for (int k = 0; k < 3; ++k) sum += parent.r[3 * k + r] * child.t[k];
        out.t[r] = sum;
    }
    return out;
}

// The point in the frame's own coordinates: rᵀ · (p − t).
std::array<double, 3> to_local(const Frame& f, Vec3 p) {
    const double d[3] = {p.x - f.t[0], p.y - f.t[1], p.z - f.t[2]};
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        out[c] = f.r[3 * c] * d[0] + f.r[3 * c + 1] * d[1] + f.r[3 * c + 2] * d[2];
    }
    return out;
}

// The rest frame of a bone in model space, through its parents.
std::optional<Frame> model_frame(const SmdFile& mesh, std::int32_t id, std::size_t depth = 0) {
    const SmdNode* node = node_with_id(mesh, id);
    const std::optional<Pose> pose = rest_pose(mesh, id);
    if (!node || !pose || depth > mesh.nodes.size()) return std::nullopt;
    const Matrix3 r = euler_to_matrix(pose->angles);
    Frame local{};
    for (int i = 0; i < 9; ++i) local.r[i] = r[i];
    local.t = {pose->position.x, pose->position.y, pose->position.z};
    if (node->parent_id < 0 || !node_with_id(mesh, node->parent_id)) return local;
    const std::optional<Frame> parent = model_frame(mesh, node->parent_id, depth + 1);
    if (!parent) return std::nullopt;
    return compose(*parent, local);
}

// Vertices that belong to one bone alone. A mirrored mesh has its windings reversed; read in
// the order (A, C, B), its vertices line up with the original's.
std::vector<Vec3> bone_vertices(const SmdFile& mesh, std::int32_t id, bool reversed = false) {
    std::vector<Vec3> out;
    for (const SmdTriangle& triangle : mesh.triangles) {
        for (std::size_t corner : {0, 1, 2}) {
            const SmdVertex& v = triangle.vertices[reversed && corner != 0 ? 3 - corner : corner];
            const std::int32_t bone = v.links.size() == 1 ? v.links[0].bone : v.parent_bone;
            if (v.links.size() <= 1 && bone == id) out.push_back(v.position);
        }
    }
    return out;
}

struct Box {
    double low[3];
    double high[3];
};

Box box_of(const QcCommand& hbox) {
    Box b{};
    for (int i = 0; i < 3; ++i) {
        const double a = number(hbox.args[2 + i]), c = number(hbox.args[5 + i]);
        b.low[i] = std::min(a, c);
        b.high[i] = std::max(a, c);
    }
    return b;
}

bool inside(const Box& box, const std::array<double, 3>& p, double allowance) {
    for (int i = 0; i < 3; ++i) {
        const double slack = allowance * (box.high[i] - box.low[i]) + 1e-4;
        if (p[i] < box.low[i] - slack || p[i] > box.high[i] + slack) return false;
    }
    return true;
}

TEST(CorpusCommands, HboxHoldsTheMirroredVerticesOfItsBone) {
    if (!fs::is_directory(corpus_root())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    const std::vector<Model> models = corpus_models("hbox", true);
    for (const MirrorPlane& plane : planes()) {
        SCOPED_TRACE("plane " + describe(plane));
        std::size_t boxes = 0;  // lines whose bone has vertices in at least one mesh
        for (const Model& model : models) {
            const ModelContext context = context_for(model, plane);
            const std::vector<SmdFile> mirrored_files = mirror_all(model.files, plane, context);
            for (const QcCommand& command : model.commands) {
                if (command.args.size() < 8) continue;
                QcCommand mirrored = command;
                ASSERT_TRUE(mirror_command(mirrored, plane, context));
                const Box box = box_of(command), mirrored_box = box_of(mirrored);
                bool has_vertices = false;
                for (std::size_t m = 0; m < model.files.size(); ++m) {
                    const SmdFile& mesh = model.files[m];
                    const SmdNode* node = node_named(mesh, command.args[1]);
                    if (!node) continue;
                    const std::vector<Vec3> vertices = bone_vertices(mesh, node->id);
                    const std::optional<Frame> frame = model_frame(mesh, node->id);
                    if (vertices.empty() || !frame) continue;

                    const SmdFile& mirrored_mesh = mirrored_files[m];
                    const SmdNode* swapped = node_named(mirrored_mesh, mirrored.args[1]);
                    ASSERT_NE(swapped, nullptr) << model.name << " " << mirrored.args[1];
                    const std::vector<Vec3> moved = bone_vertices(mirrored_mesh, swapped->id, true);
                    const std::optional<Frame> mirrored_frame =
                        model_frame(mirrored_mesh, swapped->id);
                    ASSERT_EQ(moved.size(), vertices.size());
                    ASSERT_TRUE(mirrored_frame);
                    has_vertices = true;
                    std::size_t lost = 0;
                    for (std::size_t v = 0; v < vertices.size(); ++v) {
                        if (!inside(box, to_local(*frame, vertices[v]), 0.0)) continue;
                        if (!inside(mirrored_box, to_local(*mirrored_frame, moved[v]), 0.02)) {
                            ++lost;
                        }
                    }
                    EXPECT_LE(lost * 100, vertices.size())
                        << model.name << " " << command.args[1] << ": " << lost << " of "
                        << vertices.size() << " vertices left the mirrored box";
                }
                if (has_vertices) ++boxes;
            }
        }
        // The hit boxes of the GoldSrc models (loader, tentacle2, v_357, w_rpgammo) but one.
        EXPECT_GE(boxes, 90u);
    }
}

}  // namespace
}  // namespace ambimod
