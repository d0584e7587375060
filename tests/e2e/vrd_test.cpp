// Helper bone files in a run: $proceduralbones names the copy and queues the file, which is
// mirrored with the bones and attachments of the whole model; a bad line ends the run with the
// file and the line. And the corpus head's helper bones end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "io/log.hpp"
#include "run/driver.hpp"
#include "support/corpus_support.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_support.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;
using testing::crlf;
using testing::MemoryFileSystem;

const std::string mesh = crlf(
    "version 1\nnodes\n0 \"rig.pelvis\" -1\n1 \"rig.Bip01_L_Arm\" 0\n2 \"rig.Bip01_R_Arm\" 0\n"
    "end\nskeleton\ntime 0\n0 0 0 40 0 0 0\n1 5 0 0 0 0 0\n2 -5 0 0 0 0 0\nend\n");

// With the rest pose all in one orientation every bone reverses x across the plane x = 0.
const std::string helpers = crlf(
    "<helper> Bip01_L_Arm pelvis pelvis Bip01_L_Arm\n"
    "<trigger> 90 1 2 3 4 5 6 7 8 9\n"
    "<aimconstraint> Bip01_L_Arm pelvis Bip01_L_Arm\n"
    "<aimvector> 1 0 0\n"
    "<upvector> 0 0 1\n"
    "<basepos> 1 2 3\n");

Result<void> run_on(MemoryFileSystem& files, std::string* log = nullptr) {
    capture_log(log);
    Result<void> result = run({MirrorPlane{1, 0, 0, 0}, "m.qc", "", Mode::extended}, files);
    capture_log(nullptr);
    return result;
}

TEST(VrdRun, TheScriptNamesTheCopyAndTheFileIsMirroredWithTheModel) {
    MemoryFileSystem files;
    files.add("m.qc", crlf("$body b arm.smd\n$attachment \"Bip01_L_Arm\" \"rig.pelvis\" 0 0 0\n"
                           "$proceduralbones \"helpers\"\n"));
    files.add("arm.smd", mesh);
    files.add("helpers.vrd", helpers);
    const Result<void> result = run_on(files);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_NE(files.contents("m_l.qc").value_or("").find("$proceduralbones \"helpers_l\"\r\n"),
              std::string::npos);
    EXPECT_EQ(files.contents("helpers_l.vrd"),
              crlf("<helper> Bip01_R_Arm pelvis pelvis Bip01_R_Arm\n"
                   "<trigger> 90 1 -2 -3 4 -5 -6 -7 8 9\n"
                   "<aimconstraint> Bip01_R_Arm pelvis Bip01_L_Arm\n"
                   "<aimvector> -1 0 0\n"
                   "<upvector> 0 0 1\n"
                   "<basepos> -1 2 3\n"));
}

TEST(VrdRun, ABadLineEndsTheRunWithTheFileAndLineAndWritesNoCopy) {
    MemoryFileSystem files;
    files.add("m.qc", crlf("$proceduralbones helpers.vrd\n"));
    files.add("helpers.vrd", crlf("// rig\n<helper> a b c d\n<trigger> 90 0 0\n"));
    const Result<void> result = run_on(files);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "helpers.vrd, line 3: Could not parse VRD file: <trigger> takes 10 numbers, not 3");
    EXPECT_FALSE(files.contents("helpers_l.vrd"));
}

// The decompiled head of an HL2 rebel: twelve helpers on a ValveBiped rig whose left and right
// arms relate by the reflection of z, named in the short form.
TEST(VrdRun, TheCorpusHeadsHelperBonesAreMirrored) {
    const fs::path head = testing::corpus_root() /
                          "FriskTheFallenHuman__mapbase-mp-model-src__male_07" / "modelsrc" /
                          "player" / "rebels" / "group03" / "male_07";
    if (!fs::is_directory(head)) GTEST_SKIP() << "no corpus at ../shared/corpus";
    testing::TempDir copy;
    fs::copy(head, copy.path(), fs::copy_options::recursive);
    auto result =
        testing::run_ambimod(copy.path(), {"-p", "1 0 0 0", "male_07.qc"}, "AMBIMOD_EXTENDED=1");
    // Only the compiled models it includes stay unmirrored.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("Error: 4 file(s) were not mirrored, the first: "
                              "player/mapbase_male_anims.mdl"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("[ambimod::vrd]"), std::string::npos) << result.err;
    EXPECT_NE(testing::read_file(copy / "male_07_l.qc").find("$proceduralbones \"male_07_l.vrd\""),
              std::string::npos);

    const std::string vrd = testing::read_file(copy / "male_07_l.vrd");
    const auto count = [&](std::string_view keyword) {
        std::size_t n = 0;
        for (std::size_t at = vrd.find(keyword); at != std::string::npos;
             at = vrd.find(keyword, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<helper>"), 12u);
    EXPECT_EQ(count("<basepos>"), 12u);
    EXPECT_EQ(count("<trigger>"), 59u);
    // Hand-checked: under z the control angles (x, y, z) become (-x, -y, z), the helper's the
    // same, its position (x, y, -z); digits as written, lines ended as in the file (LF).
    const char* lines[] = {
        "// Created by Crowbar 0.72\n\n<helper> Bip01_R_Elbow Bip01_R_UpperArm "
        "Bip01_R_UpperArm Bip01_R_Forearm\n<basepos> 0 0 0\n",
        "<trigger> 90.000004 0 0.000005 0 0 0 0 11.692554 0 -0.000005\n",
        "<trigger> 90.000004 0 0.000002 -90 -0.000001 0 -45.000004 11.692554 0 -0.000005\n",
        "<helper> Bip01_R_Ulna Bip01_R_Forearm Bip01_R_Forearm Bip01_R_Hand\n",
        "<trigger> 90.000004 -90 -0.000001 -0.000002 0 -0.000005 0 5.740835 0 0.000016\n",
        "<helper> Bip01_L_Trapezius Bip01_L_Clavicle Bip01_L_Clavicle Bip01_L_UpperArm\n",
        "<trigger> 45.000002 108.000001 47 -65.999995 0.000001 30 0.000002 5.166962 0.000003 0\n",
    };
    EXPECT_EQ(vrd.find('\r'), std::string::npos);
    for (const char* line : lines) EXPECT_NE(vrd.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace ambimod
