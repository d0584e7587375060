// Helper bone files: the reader's grammar and its errors, the writer's form, and the mirror's
// names, values and carried state on a small rig whose bones reverse different axes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/log.hpp"
#include "support/test_text.hpp"
#include "vrd/mirror.hpp"
#include "vrd/vrd.hpp"

namespace ambimod {
namespace {

using testing::crlf;

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string written(const VrdFile& file) {
    StringSink sink;
    OutputStream out(sink);
    EXPECT_TRUE(write_vrd(out, file));
    EXPECT_TRUE(out.finish());
    return without_cr(sink.text);
}

// Pelvis on the plane reverses x, the arms' pairs z, the hands' pair y. Bones stand under a
// prefix, as rigs name them, so that the file's short names find them only the compiler's way.
ModelContext rig() {
    ModelContext model;
    const std::pair<std::string_view, Axis> bones[] = {
        {"rig.pelvis", Axis::x},        {"rig.bip01_l_arm", Axis::z},
        {"rig.bip01_r_arm", Axis::z},   {"rig.bip01_l_twist", Axis::z},
        {"rig.bip01_r_twist", Axis::z}, {"bip01_l_hand", Axis::y},
        {"bip01_r_hand", Axis::y},
    };
    for (const auto& [name, axis] : bones) {
        model.bone_names.emplace(name);
        model.reflections.emplace(name, axis);
    }
    model.attachments.insert("Bip01_L_Arm");  // an attachment named like a bone
    return model;
}

std::string mirrored(std::string_view text, const ModelContext& model) {
    Result<VrdFile> file = parse_vrd(crlf(text));
    if (!file) return "error: " + file.error().message;
    return written(mirror_vrd(*file, model));
}

TEST(VrdReader, BadLinesSayWhatAndWhere) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t line;
        std::string cause = {};
    };
    const std::string helper = "<helper> a b c d\n";
    const Case cases[] = {
        {"// c\n\n<helpr> a b c d\n", "unknown line <helpr>", 3},
        {" // a comment begins in the first column\n", "unknown line //", 1},
        {"<Helper> a b c d\n", "unknown line <Helper>", 1},
        {"<helper> a b c\n", "<helper> takes 4 names, not 3", 1},
        {"<aimconstraint> a b c d\n", "<aimconstraint> takes 3 names, not 4", 1},
        {helper + "<trigger> 90 0 0 0 0 0 0 0 0", "<trigger> takes 10 numbers, not 9", 2},
        {helper + "<trigger> 90 0 0 0 0 0 0 0 0 0 0\n", "<trigger> takes 10 numbers, not 11", 2},
        {"<basepos> 0 x 0\n", "<basepos> number x does not read", 1, "invalid float literal"},
        {"<trigger> 90 0 0 0 0 0 0 0 0 0\n", "<trigger> does not follow a <helper>", 1},
        {"<aimconstraint> a b c\n<display> 1 1 1 0\n", "<display> does not follow a <helper>", 2},
        {helper + "<upvector> 0 0 1\n", "<upvector> does not follow an <aimconstraint>", 2},
    };
    for (const Case& c : cases) {
        const testing::ExactText text(crlf(c.text));
        Result<VrdFile> file = parse_vrd(text.view());
        ASSERT_FALSE(file) << c.text;
        EXPECT_EQ(file.error().message, "Could not parse VRD file: " + c.message) << c.text;
        EXPECT_EQ(file.error().line, c.line) << c.text;
        EXPECT_EQ(file.error().causes,
                  c.cause.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cause});
    }
}

TEST(VrdReader, KeepsCommentsAndBlankLinesAndWritesSingleBlanks) {
    const std::string text =
        "// helpers\n"
        "\t \n"
        "<helper>\tBip01_L_Twist  pelvis pelvis Bip01_L_Arm\n"
        "<display> 1.0 1 1 -0\n"
        "<trigger> 90 -0 1e1 3 4 5 6 7 8 9\n"
        "<aimconstraint> a b c\n"
        "<basepos> 1 2 3\n"
        "<basepos> 4 5 6\n"
        "<aimconstraint> d e f\n"
        "<basepos> 7 8 9";  // the end of the text ends the last line
    Result<VrdFile> file = parse_vrd(crlf(text));
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(written(*file),
              "// helpers\n"
              "\n"
              "<helper> Bip01_L_Twist pelvis pelvis Bip01_L_Arm\n"
              "<display> 1.0 1 1 -0\n"
              "<trigger> 90 -0 1e1 3 4 5 6 7 8 9\n"
              "<aimconstraint> a b c\n"
              "<basepos> 1 2 3\n"
              "<basepos> 4 5 6\n"
              "<aimconstraint> d e f\n"
              "<basepos> 7 8 9\n");
    // The copy ends its lines as the file read: LF alone, none after the last, a byte-order mark.
    file->line_ends = {true, true, false};
    StringSink sink;
    OutputStream out(sink);
    ASSERT_TRUE(write_vrd(out, *file));
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(sink.text, std::string(byte_order_mark) + "// helpers\n\n" +
                             "<helper> Bip01_L_Twist pelvis pelvis Bip01_L_Arm\n"
                             "<display> 1.0 1 1 -0\n<trigger> 90 -0 1e1 3 4 5 6 7 8 9\n"
                             "<aimconstraint> a b c\n<basepos> 1 2 3\n<basepos> 4 5 6\n"
                             "<aimconstraint> d e f\n<basepos> 7 8 9");
    // The first position after each aim constraint is the aiming bone's, the next the helpers'.
    EXPECT_EQ(file->lines[6].kind, VrdKind::aim_position);
    EXPECT_EQ(file->lines[7].kind, VrdKind::base_position);
    EXPECT_EQ(file->lines[9].kind, VrdKind::aim_position);
    EXPECT_EQ(file->lines[4].values[2], 10.0f);
}

// Every value in the frames of its bones; the state the compiler carries from helper to helper
// written for each helper with its own frames.
TEST(VrdMirror, ValuesFollowTheFramesOfTheirBones) {
    const std::string text =
        "// helpers\n"
        "<basepos> 1 2 3\n"
        "<rotateaxis> 10 20 30\n"
        "\n"
        "<helper> Bip01_L_Twist pelvis pelvis Bip01_L_Arm\n"
        "<trigger> 90 10 20 30 40 50 60 1 2 3\n"
        "<trigger> 0 -0 0 0 0 0 0 0 0 0\n"
        "<helper> Bip01_L_Arm Bip01_L_Hand Bip01_L_Hand Bip01_L_Twist\n"
        "<jointorient> 1 2 3\n"
        "<trigger> 90 10 20 30 40 50 60 1 2 3\n"
        "<aimconstraint> Bip01_L_Twist pelvis Bip01_L_Arm\n"
        "<aimvector> 1 2 3\n"
        "<upvector> 0 0 1\n"
        "<basepos> 4 5 6\n"
        "<rotateaxis> 0 0 0\n"
        "<helper> Bip01_L_Twist Bip01_L_Arm Bip01_L_Arm Bip01_L_Hand\n"
        "<trigger> 90 -0 20 0.50 40 -50 60 1 2 -0\n";
    EXPECT_EQ(mirrored(text, rig()),
              "// helpers\n"
              "\n"
              "<helper> Bip01_R_Twist pelvis pelvis Bip01_R_Arm\n"
              // Carried from before the first helper, by the pelvis's x.
              "<basepos> -1 2 3\n"
              "<rotateaxis> 10 -20 -30\n"
              // Control and helper angles between x and z: half a turn about y.
              "<trigger> 90 -10 160 -30 -40 130 -60 -1 2 3\n"
              "<trigger> 0 -0 0 0 0 0 0 0 0 0\n"
              "<helper> Bip01_R_Arm Bip01_R_Hand Bip01_R_Hand Bip01_R_Twist\n"
              "<basepos> 1 -2 3\n"
              "<rotateaxis> -10 20 -30\n"
              "<jointorient> -1 -2 3\n"
              // Between y and z: half a turn about x.
              "<trigger> 90 170 20 -30 140 50 -60 1 -2 3\n"
              // An attachment keeps its name.
              "<aimconstraint> Bip01_R_Twist pelvis Bip01_L_Arm\n"
              "<aimvector> 1 2 -3\n"
              "<upvector> 0 0 -1\n"
              "<basepos> -4 5 6\n"
              "<helper> Bip01_R_Twist Bip01_R_Arm Bip01_R_Arm Bip01_R_Hand\n"
              "<basepos> 1 2 -3\n"
              // Zero again, after one that was not.
              "<rotateaxis> 0 0 0\n"
              "<jointorient> -1 -2 3\n"
              // Between z and y: half a turn about x.
              "<trigger> 90 180 -20 0.50 -40 50 60 1 2 0\n");
}

TEST(VrdMirror, ShortNamesFindBonesAsTheCompilerDoes) {
    struct Case {
        std::string name;
        std::string mirrored;
    };
    const Case cases[] = {
        {"Bip01_L_Twist", "Bip01_R_Twist"},      // ends in "." and the name
        {"bip01_l_TWIST", "bip01_r_TWIST"},      // in any letter case, keeping its own
        {"Bip01_L_Hand", "Bip01_R_Hand"},        // the whole name
        {"rig.Bip01_L_Arm", "rig.Bip01_L_Arm"},  // a name written in full matches no bone
        {"Bip01_L_Bolt", "Bip01_L_Bolt"},        // no bone of the other side
        {"Bip01_L_Arm", "Bip01_R_Arm"},          // an attachment's name is a bone's here
    };
    std::string all;
    for (const Case& c : cases) all += "<helper> " + c.name + " pelvis pelvis pelvis\n";
    std::string log;
    capture_log(&log);
    const std::string out = mirrored(all, rig());
    capture_log(nullptr);
    std::string want;
    for (const Case& c : cases) want += "<helper> " + c.mirrored + " pelvis pelvis pelvis\n";
    EXPECT_EQ(out, want);
    const std::string warning = "WARN [ambimod::vrd] <helper> names ";
    EXPECT_EQ(log, warning + "rig.Bip01_L_Arm, which is no bone of the model\n" + warning +
                       "Bip01_L_Bolt, which is no bone of the model\n");
}

TEST(VrdMirror, AimsAtTheOtherSidesBoneAndWarnsOfADisplayAcrossFrames) {
    const std::string text =
        "<aimconstraint> Bip01_L_Twist pelvis Bip01_L_Hand\n"
        "<aimconstraint> Bip01_L_Twist pelvis bip01_l_arm\n"  // attachments match exactly
        "<helper> Bip01_L_Twist pelvis Bip01_L_Arm Bip01_L_Hand\n"
        "<display> 1 1 1 50\n"
        "<helper> Bip01_L_Twist pelvis pelvis Bip01_L_Arm\n"
        "<display> 1 1 1 50\n"
        "<helper> Bip01_L_Twist pelvis Bip01_L_Arm Bip01_L_Hand\n"
        "<display> 1 1 1 0\n";
    std::string log;
    capture_log(&log);
    const std::string out = mirrored(text, rig());
    capture_log(nullptr);
    EXPECT_TRUE(
        out.starts_with("<aimconstraint> Bip01_R_Twist pelvis Bip01_R_Hand\n"
                        "<aimconstraint> Bip01_R_Twist pelvis bip01_r_arm\n"))
        << out;
    EXPECT_EQ(log,
              "WARN [ambimod::vrd] <display> of helper Bip01_L_Twist moves its triggers by the "
              "control's position, whose frame mirrors unlike the helper's parent: the mirrored "
              "helper may differ\n");
}

// A file mirrored alone has no model: every name with a side swaps, every bone reverses z.
TEST(VrdMirror, AFileAloneIsItsOwnModel) {
    std::string log;
    capture_log(&log);
    EXPECT_EQ(mirrored("<helper> Bip01_L_Elbow Bip01_L_UpperArm Bip01_L_UpperArm Bip01_L_Forearm\n"
                       "<trigger> 90 1 2 3 4 5 6 7 8 9\n",
                       ModelContext{}),
              "<helper> Bip01_R_Elbow Bip01_R_UpperArm Bip01_R_UpperArm Bip01_R_Forearm\n"
              "<trigger> 90 -1 -2 3 -4 -5 6 7 8 -9\n");
    capture_log(nullptr);
    EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace ambimod
