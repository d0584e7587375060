// Runs the built binary on SMD files.
#include <gtest/gtest.h>

#include "smd/smd.hpp"
#include "support/smd_compare.hpp"
#include "support/test_support.hpp"

namespace ambimod::e2e {
namespace {

const fs::path fixtures = fs::path(AMBIMOD_FIXTURES) / "smd";

// The empty plane list leaves out -p, so the first case pins the default plane. Both copies must
// match their fixtures byte for byte.
TEST(SmdRun, WritesTheHandCheckedCopy) {
    struct Case {
        std::vector<std::string> plane;
        const char* expected_file;
    };
    const Case cases[] = {
        {{}, "hand_mirrored_z.smd"},
        {{"-p", "1 0 0 0"}, "hand_mirrored_x.smd"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "hand.smd", read_file(fixtures / "hand.smd"));
        std::vector<std::string> arguments = c.plane;
        arguments.push_back("hand.smd");
        auto result = run_ambimod(dir.path(), arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "INFO [ambimod] Processing hand.smd\n");
        EXPECT_EQ(read_file(dir / "hand_l.smd"), read_file(fixtures / c.expected_file))
            << c.expected_file;
    }
}

// A reflection undoes itself only if the plane's normal has unit length, so 1 2 3 4, whose normal
// is about 3.74 long, checks that it is scaled first. The last two planes also miss the origin.
// Geometry is compared instead of text because printed numbers may differ by rounding.
TEST(SmdRun, MirroringTwiceGivesTheOriginalBack) {
    for (const char* plane : {"0 0 1 0", "1 0 0 0", "0.3 -0.5 0.8 0", "0 0 1 -10", "1 2 3 4"}) {
        TempDir dir;
        write_file(dir / "hand.smd", read_file(fixtures / "hand.smd"));
        ASSERT_EQ(run_ambimod(dir.path(), {"-p", plane, "hand.smd"}).status, 0);
        ASSERT_EQ(run_ambimod(dir.path(), {"-p", plane, "hand_l.smd"}).status, 0);
        auto original = parse_smd(read_file(dir / "hand.smd"));
        auto twice = parse_smd(read_file(dir / "hand_l_l.smd"));
        ASSERT_TRUE(original && twice);
        SCOPED_TRACE(plane);
        testing::expect_same_geometry(*twice, *original);
    }
}

// The extension is recognised whatever its case, and the suffix goes before it: Model.SMD becomes
// Model_l.SMD.
TEST(SmdRun, KeepsTheExtensionCaseAndDirectory) {
    TempDir dir;
    write_file(dir / "meshes/Model.SMD", read_file(fixtures / "hand.smd"));
    auto result = run_ambimod(dir.path(), {"meshes/Model.SMD"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / "meshes/Model_l.SMD"));
}

// The default mode insists on CR LF. Parsing finishes before the output is touched, so an earlier
// copy survives a bad input.
TEST(SmdRun, ParseFailureLeavesTheExistingCopyAlone) {
    TempDir dir;
    write_file(dir / "bad.smd", "version 1\nnodes\n");  // bare LF
    write_file(dir / "bad_l.smd", "precious");
    auto result = run_ambimod(dir.path(), {"bad.smd"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "INFO [ambimod] Processing bad.smd\nError: Could not parse SMD file: CrLf\n");
    EXPECT_EQ(read_file(dir / "bad_l.smd"), "precious");

    write_file(dir / "cut.smd", "version 1\r\nnodes\r\n0 \"a\" -1\r\n1 \"b\" 0\r\n");
    auto cut = run_ambimod(dir.path(), {"cut.smd"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(
        cut.err.find("Error: Could not parse SMD file: nodes block is incomplete at line 5\n"),
        std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "cut_l.smd"));
}

// The expected file is the one for the uncut mesh, so the copy does not depend on whether the
// input's last line was terminated.
TEST(SmdRun, LastLineWithoutLineEndKeepsTheMesh) {
    TempDir dir;
    std::string text = read_file(fixtures / "hand.smd");
    text.resize(text.size() - 2);  // the final "end" loses its CR LF, as in real exports
    write_file(dir / "hand.smd", text);
    ASSERT_EQ(run_ambimod(dir.path(), {"hand.smd"}).status, 0);
    EXPECT_EQ(read_file(dir / "hand_l.smd"), read_file(fixtures / "hand_mirrored_z.smd"));
}

}  // namespace
}  // namespace ambimod::e2e
