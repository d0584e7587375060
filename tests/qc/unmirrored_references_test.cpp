// Script references in extended mode that name files of their own: a model block's "vcafile"
// flex files are mirrored like "flexfile" ones; $includemodel (a compiled model) and a
// $proceduralbones file of the older text format (helper bones not in a .vrd) name kinds that
// are not mirrored, and the run says so.
#include <gtest/gtest.h>

#include <string>

#include "io/log.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::crlf;
using testing::MemoryFileSystem;
using testing::native;
using testing::qc_warning;

// One bone and no triangles: enough for a mesh to be read and its copy written.
const std::string mesh = crlf("version 1\nnodes\n0 \"root\" -1\nend\n");
// Vertex 0 sits at x = 2 in the frame at time 1, so a copy mirrored across x = 0 has to show -2
// there. The trailing "# Throw" must come through unchanged.
const std::string flex = crlf(
    "version 1\nnodes\n0 \"root\" -1\nend\nvertexanimation\ntime 0\n0 1 0 0 1 0 0\n"
    "time 1 # Throw\n0 2 0 0 1 0 0\nend\n");

const std::string script = crlf(
    "$model \"body_SMD\" Dice.smd {\n    vcafile Throw.vta\n}\n"
    "$includemodel \"humans/male_shared.mdl\"\n"
    "$proceduralbones \"helpers.txt\"\n"
    "$body b arm\n");

struct Outcome {
    Result<void> result;
    std::string log;
};

// The log is captured into the local out.log, so capture_log(nullptr) has to come before the
// return; otherwise the logger would keep a pointer into an object whose lifetime is over. Copies
// made by the run stay in files for the caller to look at.
Outcome run_on(MemoryFileSystem& files, Mode mode) {
    Outcome out;
    capture_log(&out.log);
    out.result = run({MirrorPlane{1, 0, 0, 0}, "m.qc", "", mode}, files);
    capture_log(nullptr);
    return out;
}

// Neither male_shared.mdl nor helpers.txt is added: the run reports them as kinds it does not
// mirror, not as missing files.
MemoryFileSystem model_files() {
    MemoryFileSystem files;
    files.add("m.qc", script);
    files.add("Dice.smd", mesh);
    files.add("Throw.vta", flex);
    files.add("arm.smd", mesh);
    return files;
}

TEST(UnmirroredReferences, AreCountedWhileEverythingElseIsMirrored) {
    MemoryFileSystem files = model_files();
    const Outcome out = run_on(files, Mode::extended);
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().message,
              "2 file(s) were not mirrored, the first: humans/male_shared.mdl");
    // Extended mode changes just the names and leaves quoting and spacing alone: the bare word arm
    // becomes arm_l, with no quotes or extension added.
    EXPECT_EQ(files.contents("m_l.qc"),
              "$model \"body_SMD\" Dice_l.smd {\r\n    vcafile Throw_l.vta\r\n}\r\n"
              "$includemodel \"humans/male_shared.mdl\"\r\n"
              "$proceduralbones \"helpers.txt\"\r\n"
              "$body b arm_l\r\n");
    // The two warnings are joined before the search, so they must follow each other directly and
    // in script order.
    EXPECT_NE(out.log.find(qc_warning("$includemodel command names humans/male_shared.mdl, a "
                                      "kind of file that is not mirrored") +
                           qc_warning("$proceduralbones command names helpers.txt, a kind of "
                                      "file that is not mirrored")),
              std::string::npos)
        << out.log;
    for (const char* copy : {"Dice_l.smd", "Throw_l.vta", "arm_l.smd"}) {
        EXPECT_TRUE(files.contents(copy)) << copy;
    }
    // A missing copy turns into an empty string here, which fails the check instead of reading an
    // empty optional.
    EXPECT_NE(files.contents("Throw_l.vta").value_or("").find("time 1 # Throw\r\n0 -2 "),
              std::string::npos);
}

// The error names just the first reference, so the two commands are tried in both orders to see
// how each path is formed. The helper file gets the script's directory, models; the compiled model
// gets no directory, but has .mdl added.
TEST(UnmirroredReferences, HelperBonesLieBesideTheScriptACompiledModelInTheGame) {
    struct Case {
        std::string script;
        std::string first;
    };
    const Case cases[] = {
        {"$proceduralbones helpers.txt\r\n$includemodel humans/shared\r\n",
         native("models|helpers.txt")},
        {"$includemodel humans/shared\r\n$proceduralbones helpers.txt\r\n", "humans/shared.mdl"},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.add("models/m.qc", c.script);
        std::string log;
        capture_log(&log);
        const Result<void> result =
            run({MirrorPlane{1, 0, 0, 0}, "models/m.qc", "models", Mode::extended}, files);
        capture_log(nullptr);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "2 file(s) were not mirrored, the first: " + c.first);
    }
}

// Classic mode succeeds on the same files. It still mirrors the $model and $body meshes, but
// leaves the vcafile line as it was, so no Throw_l.vta appears. The script comes out in the
// canonical layout, where arm turns into "arm_l.smd" in quotes.
TEST(UnmirroredReferences, ClassicRunsKeepTheLinesAndSucceed) {
    MemoryFileSystem files = model_files();
    const Outcome out = run_on(files, Mode::classic);
    ASSERT_TRUE(out.result) << out.result.error().message;
    EXPECT_EQ(files.contents("m_l.qc"),
              "$model \"body_SMD\" \"Dice_l.smd\" {\r\n    vcafile Throw.vta\r\n}\r\n"
              "$includemodel \"humans/male_shared.mdl\" \r\n"
              "$proceduralbones \"helpers.txt\" \r\n"
              "$body \"b\" \"arm_l.smd\" \r\n");
    EXPECT_FALSE(files.contents("Throw_l.vta"));
}

}  // namespace
}  // namespace ambimod
