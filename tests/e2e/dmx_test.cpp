// Runs the built binary on DMX models in extended mode: every file a script names is mirrored
// into a copy of its own encoding and named in the reference's own form; a file that is not DMX
// is refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dmx/mirror.hpp"
#include "support/corpus_support.hpp"
#include "support/test_support.hpp"
#include "support/test_text.hpp"

namespace ambimod::e2e {
namespace {

const fs::path fixtures = fs::path(AMBIMOD_FIXTURES) / "dmx";
const std::string extended = "AMBIMOD_EXTENDED=1";

std::string header_line(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\n'));
}

TEST(DmxRun, EveryFileAScriptNamesIsMirroredAndNamedInItsOwnForm) {
    TempDir dir;
    write_file(dir / "m.qc",
               "$modelname \"tiny.mdl\"\n$pushd \"meshes\"\n$body body \"tiny\"\n$popd\n"
               "$addsearchdir \"anims\"\n$sequence idle \"idle\"\n"
               "$sequence pose \"pose.dmx\" fps 30\n"
               // A bone name swaps when its twin is a bone of the model: a DMX joint here.
               "$bonemerge \"hand_L\"\n");
    write_file(dir / "meshes/tiny.dmx", read_file(fixtures / "tiny.dmx"));
    // Binary: bytes that are no UTF-8 text.
    write_file(dir / "anims/idle.dmx", read_file(fixtures / "tiny_v2.dmx"));
    write_file(dir / "anims/pose.dmx", read_file(fixtures / "tiny.dmx"));
    const auto result = run_ambimod(dir.path(), {"-p", "1 0 0 0", "m.qc"}, extended);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "m_l.qc"),
              testing::native("$modelname \"left_handed|tiny_l.mdl\"\n") +
                  "$pushd \"meshes\"\n$body body \"tiny_l\"\n$popd\n$addsearchdir \"anims\"\n"
                  "$sequence idle \"idle_l\"\n$sequence pose \"pose_l.dmx\" fps 30\n"
                  "$bonemerge \"hand_R\"\n");
    for (const char* name : {"meshes/tiny", "anims/idle", "anims/pose"}) {
        SCOPED_TRACE(name);
        const std::string input = read_file(dir / (std::string(name) + ".dmx"));
        const fs::path copy = dir / (std::string(name) + "_l.dmx");
        ASSERT_TRUE(fs::exists(copy));
        const std::string mirrored = read_file(copy);
        EXPECT_EQ(header_line(mirrored), header_line(input));
        EXPECT_NE(mirrored, input);
        // Across an axis plane through the origin, the copy's copy is the file again.
        const std::string relative = fs::relative(copy, dir.path()).string();
        ASSERT_EQ(run_ambimod(dir.path(), {"-p", "1 0 0 0", relative}, extended).status, 0);
        EXPECT_EQ(read_file(dir / (std::string(name) + "_l_l.dmx")), input);
    }
}

// Real DMX models through their scripts: every DMX file a script names is mirrored, and the
// copy of the script names each copy as the script named the file.
TEST(DmxRun, CorpusModelsMirrorThroughTheirScripts) {
    if (!fs::is_directory(testing::corpus_root())) GTEST_SKIP() << "no corpus";
    const struct {
        const char* model;
        const char* script;
    } cases[] = {
        {"momentum-mod__game__v_mom_pistol",
         "mp/game/momentum/mdlsrc/v_mom_pistol/v_mom_pistol.qc"},
        {"ReactiveDrop__reactivedrop_public_src__flame_top",
         "contentsrc/modelsrc/sentry_gun/flame_top.qc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        TempDir dir;
        fs::copy(testing::corpus_root() / c.model, dir.path(), fs::copy_options::recursive);
        const fs::path script = fs::path(c.script);
        const fs::path folder = dir.path() / script.parent_path();
        const auto result =
            run_ambimod(folder, {"-p", "1 0 0 0", script.filename().string()}, extended);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string text = read_file(dir.path() / script);
        const std::string copy = read_file(folder / (script.stem().string() + "_l.qc"));
        std::size_t named = 0;
        for (std::size_t end = text.find(".dmx\""); end != std::string::npos;
             end = text.find(".dmx\"", end + 1)) {
            const std::size_t start = text.rfind('"', end) + 1;
            const std::string reference = text.substr(start, end - start);
            std::string path = reference;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_TRUE(fs::exists(folder / (path + "_l.dmx"))) << reference;
            // The copy names files with the separators the script writes.
            EXPECT_NE(copy.find('"' + reference + "_l.dmx\""), std::string::npos) << reference;
            ++named;
        }
        EXPECT_GT(named, 0u);
    }
}

TEST(DmxRun, AFileThatIsNotDmxIsRefusedAndNothingIsWritten) {
    TempDir dir;
    write_file(dir / "bad.dmx", "<!-- not a model -->\n\xff\xfe");
    write_file(dir / "bad_l.dmx", "precious");
    write_file(dir / "m.qc", "$body b bad\n");
    for (const char* input : {"bad.dmx", "m.qc"}) {
        SCOPED_TRACE(input);
        const auto result = run_ambimod(dir.path(), {input}, extended);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Error: bad.dmx: "), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("UTF-8"), std::string::npos) << result.err;
        EXPECT_EQ(read_file(dir / "bad_l.dmx"), "precious");
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        files += name == ".stdout" || name == ".stderr" ? 0 : 1;
    }
    EXPECT_EQ(files, 3u);  // the inputs and the earlier copy: a failed run leaves nothing new
}

}  // namespace
}  // namespace ambimod::e2e
