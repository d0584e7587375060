// Runs the built binary in extended mode on a script whose model has a level-of-detail mesh and
// a flex file: the corpus cube (../shared/corpus) with its shape key.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "geometry/bone_frames.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/mirror_transform.hpp"
#include "run/model_gathering.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"
#include "support/smd_compare.hpp"
#include "support/test_support.hpp"

namespace ambimod::e2e {
namespace {

using testing::nearly_equal;

// The folder is built from the source directory, not the working directory, so the test finds it
// wherever it is started; it may not exist, which the test checks before using it.
fs::path cube_folder() {
    return fs::path(AMBIMOD_SOURCE_DIR) / ".." / "shared" / "corpus" /
           "Artfunkel__BlenderSourceTools__Tests" / "Tests" / "ExpectedResults" / "Cube_NoArmature";
}

Result<SmdFile> read_model(const fs::path& path, bool flex) {
    // Line ends are normalised in place before either parser sees the text. A parse failure comes
    // back in the Result, so callers must test it before dereferencing.
    std::string text = read_file(path);
    normalise_line_ends(text);
    return flex ? parse_vta(text, Mode::extended) : parse_smd(text, Mode::extended);
}

// One triangle on a single bone: its three corners all lie at x = -1 with normal -1 0 0.
const std::string lod_mesh =
    "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n"
    "no_material\n0 -1 -1 1 -1 0 0 0.5 0.5\n0 -1 1 -1 -1 0 0 1 0\n0 -1 -1 -1 -1 0 0 0.5 0\nend\n";

// The two flex entries use frames 0 and 1 of the flex file. The $lod block is the only place that
// names cube_lod1, so a copy of that mesh shows the block was followed.
const std::string script =
    "$modelname \"cube.mdl\"\n"
    "$model \"body\" \"Cube.smd\" {\n"
    "    flexfile \"Cube.vta\"\n"
    "    {\n"
    "        defaultflex frame 0\n"
    "        flex \"raise\" frame 1\n"
    "    }\n"
    "}\n"
    "$lod 12\n"
    "{\n"
    "    replacemodel \"Cube\" \"cube_lod1\"\n"
    "}\n";

TEST(LodFlexRun, MirrorsTheLodMeshAndTheFlexFile) {
    if (!fs::is_directory(cube_folder())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    TempDir dir;
    // The inputs are copied because a run writes its output beside them, and the corpus must stay
    // unchanged.
    fs::copy_file(cube_folder() / "Cube.smd", dir / "Cube.smd");
    fs::copy_file(cube_folder() / "Cube.vta", dir / "Cube.vta");
    write_file(dir / "cube_lod1.smd", lod_mesh);
    write_file(dir / "cube.qc", script);

    // No component of the normal is zero, so the reflection mixes all three axes and flipping one
    // coordinate could not pass. The same text goes to the binary, so both sides use one plane.
    const MirrorPlane plane = *parse_plane("0.3 0.5 0.8 2");
    auto result = run_ambimod(dir.path(), {"-p", "0.3 0.5 0.8 2", "cube.qc"}, "AMBIMOD_EXTENDED=1");
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string mirrored_script = read_file(dir / "cube_l.qc");
    EXPECT_NE(mirrored_script.find("\n    flexfile \"Cube_l.vta\"\n"), std::string::npos)
        << mirrored_script;
    // Both names are written without an extension and must stay so, each gaining only the suffix.
    EXPECT_NE(mirrored_script.find("\n    replacemodel \"Cube_l\" \"cube_lod1_l\"\n"),
              std::string::npos)
        << mirrored_script;

    Result<SmdFile> lod = read_model(dir / "cube_lod1.smd", false);
    Result<SmdFile> mirrored_lod = read_model(dir / "cube_lod1_l.smd", false);
    ASSERT_TRUE(lod && mirrored_lod);
    // The bones' frames follow the model as the run gathered it: the script's mesh first.
    Result<SmdFile> cube = read_model(dir / "Cube.smd", false);
    ASSERT_TRUE(cube);
    ModelContext model;
    gather_mesh(*cube, model);
    gather_mesh(*lod, model);
    // Reflections are chosen once both meshes are gathered, and before the model is handed to the
    // mirroring below.
    choose_bone_reflections(model, plane);
    // Mirroring works in place, so it is done on a copy of the original.
    SmdFile want = *lod;
    mirror_smd_in_place(want, plane, &model);
    testing::expect_same_geometry(*mirrored_lod, want);

    // Every frame's vertices are the reflection of the original's, numbers kept.
    Result<SmdFile> flex = read_model(dir / "Cube.vta", true);
    Result<SmdFile> mirrored_flex = read_model(dir / "Cube_l.vta", true);
    ASSERT_TRUE(flex && mirrored_flex);
    const Matrix4 m = from_plane(plane);
    // A fixed count keeps the loop below from passing on an empty list.
    ASSERT_EQ(flex->vertex_animation.size(), 2u);
    ASSERT_EQ(mirrored_flex->vertex_animation.size(), flex->vertex_animation.size());
    for (std::size_t f = 0; f < flex->vertex_animation.size(); ++f) {
        const SmdFlexFrame& original = flex->vertex_animation[f];
        const SmdFlexFrame& mirrored = mirrored_flex->vertex_animation[f];
        EXPECT_EQ(mirrored.time, original.time);
        ASSERT_EQ(mirrored.vertices.size(), original.vertices.size());
        for (std::size_t v = 0; v < original.vertices.size(); ++v) {
            SCOPED_TRACE("frame " + std::to_string(f) + " vertex " + std::to_string(v));
            const SmdFlexVertex& a = original.vertices[v];
            const SmdFlexVertex& b = mirrored.vertices[v];
            EXPECT_EQ(b.vertex, a.vertex);
            // Positions take the whole transform, while normals are directions and must not pick
            // up the plane's offset.
            EXPECT_TRUE(nearly_equal(b.position, transform_point(m, a.position)));
            EXPECT_TRUE(nearly_equal(b.normal, transform_direction(m, a.normal)));
        }
    }
    EXPECT_TRUE(fs::exists(dir / "Cube_l.smd"));
}

}  // namespace
}  // namespace ambimod::e2e
