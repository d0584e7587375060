// The commands that only extended mode rewrites: bone definitions, boxes, bone names, level of
// detail meshes and flex files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/numbers.hpp"
#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/mirror.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using Strings = std::vector<std::string>;

// A plane is a, b, c, d with ax + by + cz + d = 0, and these four have unit normals. A point p is
// mirrored to p - 2(ax + by + cz + d)(a, b, c), so this plane simply turns x into -x. The planes
// with an offset tell model space from a bone's own frame: only values in model space may pick up
// the offset.
const MirrorPlane x_plane{1.0f, 0.0f, 0.0f, 0.0f};
const MirrorPlane shifted_x{1.0f, 0.0f, 0.0f, 5.0f};  // x = -5: x' = -x - 10
const MirrorPlane z_plane{0.0f, 0.0f, 1.0f, 0.0f};
const MirrorPlane lifted_z{0.0f, 0.0f, 1.0f, 10.0f};  // z = -10: z' = -z - 20
// The directory that the references of a command are resolved against. It is the first part of
// each path expected in a queue, as in `base|body.smd`.
constexpr std::string_view base = "base";

using testing::native;

std::string warning(std::string_view message) {
    return testing::qc_warning(message);
}

// A command in the short form the tables need: arguments and block may be left out, and the fields
// follow the order in which the conversion below passes them on.
struct Cmd {
    std::string name;
    Strings args{};
    Strings block{};
    // Converting makes a copy, so a row of a table can be mirrored several times and in both modes
    // without one run changing the input of the next.
    operator QcCommand() const { return {name, args, block}; }
};

// Everything a mirrored command leaves behind: the outcome, the command as rewritten, the files it
// asks to have mirrored or reports as not mirrored, and the log.
struct Mirrored {
    Result<void> result;
    QcCommand command;
    Strings queued;
    Strings not_mirrored;
    std::string log;
};

// The command is taken by value because mirroring rewrites it in place; the caller's own stays
// available for comparison. It is handed back on failure as well, so the result has to be checked
// first.
Mirrored mirror(QcCommand command, const MirrorPlane& plane, Mode mode = Mode::extended) {
    Mirrored out;
    QcReferences references;
    capture_log(&out.log);
    // The empty third argument supplies no rest poses. The expected values of the bone commands
    // rest on that: without a pose, a bone's frame is mirrored by reversing its local z.
    out.result = mirror_qc_command(command, {plane, base, mode}, {}, references);
    capture_log(nullptr);
    out.command = std::move(command);
    out.queued = std::move(references.to_mirror);
    out.not_mirrored = std::move(references.not_mirrored);
    return out;
}

// One command with its expected rewriting. The queue and the log default to empty and are compared
// even then, so a row that leaves them out asserts that no file was asked for and nothing was
// logged.
struct Case {
    const char* name;
    Cmd in;
    MirrorPlane plane;
    Cmd out;  // the name always stays; only args and block are compared
    Strings queued{};
    std::string log{};
};

// Bone names with a side, as the mirrored meshes rename them.
const std::string left_hand = "ValveBiped.Bip01_L_Hand";
const std::string right_hand = "ValveBiped.Bip01_R_Hand";

// Two tests go through this table: one expects the rewriting in extended mode, the other expects
// classic mode to change nothing. A new row therefore has to be a command that classic mode leaves
// alone, or be given an exception there as `$model` is.
const std::vector<Case>& cases() {
    // A root bone is placed in model space: across x = -5 its x of 1 becomes -1 - 10 = -11. A
    // child, or a bone that is its own parent, only has z negated. The hbox z range of -3 to 6.50
    // becomes -6.50 to 3, and its ends are exchanged even if they were the wrong way round. The
    // bbox is in model space: across z = -10, z of -3 and 6 give -17 and -26, written lowest
    // first. Commands that are too short are left as they are, with a warning.
    static const std::vector<Case> all = {
        // Without a rest pose every bone reverses its local z.
        {"definebone: a root takes the plane's translation and M₀·R·F_z",
         {"definebone", {left_hand, "", "1", "2", "3", "0", "0", "0"}},
         shifted_x,
         {"", {right_hand, "", "-11", "2", "3", "180", "0", "0"}}},
        {"definebone: a child's position and angles by F_z, the plane's translation left out",
         {"definebone", {left_hand, "ValveBiped.Bip01_L_Forearm", "1", "2", "3", "0", "0", "0"}},
         shifted_x,
         {"", {right_hand, "ValveBiped.Bip01_R_Forearm", "1", "2", "-3", "0", "0", "0"}}},
        {"definebone: pitch and roll negated as written, yaw stays",
         {"definebone", {"b", "p", "0", "0", "0", "10", "20", "-30.50"}},
         x_plane,
         {"", {"b", "p", "0", "0", "0", "-10", "20", "30.50"}}},
        {"definebone: the fixup is relative to the bone",
         {"definebone", {"b", "p", "1", "2", "3", "0", "0", "0", "1", "2", "3", "10", "20", "30"}},
         shifted_x,
         {"", {"b", "p", "1", "2", "-3", "0", "0", "0", "1", "2", "-3", "-10", "20", "-30"}}},
        {"definebone: a zero fixup stays as read",
         {"definebone",
          {"b", "", "0", "0", "1", "0", "0", "0", "0.000000", "0", "-0", "0", "0.0", "0"}},
         z_plane,
         {"", {"b", "", "0", "0", "-1", "0", "0", "0", "0.000000", "0", "-0", "0", "0.0", "0"}}},
        {"definebone: an incomplete fixup stays as read",
         {"definebone", {"b", "p", "1", "0", "0", "0", "0", "0", "5", "x"}},
         x_plane,
         {"", {"b", "p", "1", "0", "0", "0", "0", "0", "5", "x"}}},
        {"definebone whose parent is itself",
         {"definebone", {left_hand, left_hand, "1", "2", "3", "0", "0", "-0"}},
         shifted_x,
         {"", {right_hand, right_hand, "1", "2", "-3", "0", "0", "0"}}},
        {"definebone too short",
         {"definebone", {left_hand, "", "1", "2", "3", "0", "0"}},
         x_plane,
         {"", {left_hand, "", "1", "2", "3", "0", "0"}},
         {},
         warning("$definebone command is missing arguments")},

        {"hbox: the box lies in the bone's frame: z negated and its ends exchanged",
         {"hbox", {"0", right_hand, "-1", "-2", "-3", "4", "5", "6.50"}},
         shifted_x,
         {"", {"0", left_hand, "-1", "-2", "-6.50", "4", "5", "3"}}},
        {"hbox: zeros are written 0",
         {"HBox", {"0", "b", "1", "1", "-0", "1", "1", "1"}},
         x_plane,
         {"", {"0", "b", "1", "1", "-1", "1", "1", "0"}}},
        {"hbox: min above max, and an argument after the box",
         {"hbox", {"1", "b", "2", "-1", "5", "-1", "1", "-7", "head"}},
         z_plane,
         {"", {"1", "b", "2", "-1", "7", "-1", "1", "-5", "head"}}},
        {"hbox too short",
         {"hbox", {"0", right_hand, "1", "2", "3", "4", "5"}},
         x_plane,
         {"", {"0", right_hand, "1", "2", "3", "4", "5"}},
         {},
         warning("$hbox command is missing arguments")},
        {"bbox lies in model space",
         {"bbox", {"-1", "-2", "-3", "4", "5", "6"}},
         lifted_z,
         {"", {"-1", "-2", "-26", "4", "5", "-17"}}},
        {"cbox of six zeros stays as written",
         {"cbox", {"0.000000", "0.000000", "0.000000", "0.000000", "-0", "0"}},
         lifted_z,
         {"", {"0.000000", "0.000000", "0.000000", "0.000000", "-0", "0"}}},
        {"bbox holding NaN",
         {"bbox", {"nan", "0", "0", "1", "1", "1"}},
         x_plane,
         {"", {"NaN", "NaN", "NaN", "NaN", "NaN", "NaN"}}},
        {"cbox too short",
         {"cbox", {"1", "2", "3", "4", "5"}},
         x_plane,
         {"", {"1", "2", "3", "4", "5"}},
         {},
         warning("$cbox command is missing arguments")},

        {"jigglebone",
         {"jigglebone", {"ValveBiped.Bip01_L_Hair"}, {"is_flexible", "{ length 15 }"}},
         x_plane,
         {"", {"ValveBiped.Bip01_R_Hair"}, {"is_flexible", "{ length 15 }"}}},
        {"ikchain: bone, and the knee in the thigh's frame",
         {"ikchain", {"lhand", left_hand, "Z", "0", "knee", "0.707", "0.707", "0.5", "pad", "3"}},
         shifted_x,
         {"", {"lhand", right_hand, "Z", "0", "knee", "0.707", "0.707", "-0.5", "pad", "3"}}},
        {"ikchain: a knee of two values stays",
         {"ikchain", {"lhand", left_hand, "KNEE", "1", "2"}},
         x_plane,
         {"", {"lhand", right_hand, "KNEE", "1", "2"}}},
        {"ikchain too short",
         {"ikchain", {"lhand"}},
         x_plane,
         {"", {"lhand"}},
         {},
         warning("$ikchain command is missing arguments")},
        {"hierarchy",
         {"hierarchy", {left_hand, "ValveBiped.Bip01_R_Forearm", "x"}},
         x_plane,
         {"", {right_hand, "ValveBiped.Bip01_L_Forearm", "x"}}},
        {"hierarchy too short",
         {"hierarchy", {left_hand}},
         x_plane,
         {"", {left_hand}},
         {},
         warning("$hierarchy command is missing arguments")},
        {"renamebone",
         {"renamebone", {"ValveBiped.Bip01_L_Finger0", left_hand}},
         x_plane,
         {"", {"ValveBiped.Bip01_R_Finger0", right_hand}}},
        {"alwayscollapse", {"alwayscollapse", {right_hand}}, x_plane, {"", {left_hand}}},
        {"root", {"Root", {left_hand}}, x_plane, {"", {right_hand}}},

        {"lod: both meshes of replacemodel, both bones of replacebone",
         {"lod",
          {"10"},
          {"replacemodel \"body\" \"lods/body_lod1\" reverse",
           "ReplaceBone " + left_hand + " \"ValveBiped.Bip01_R_Forearm\"", "nofacial",
           "replacemodel body"}},
         x_plane,
         {"",
          {"10"},
          {"replacemodel \"body_l\" \"lods/body_lod1_l\" reverse",
           "ReplaceBone " + right_hand + " \"ValveBiped.Bip01_L_Forearm\"", "nofacial",
           "replacemodel body"}},
         {native("base|body.smd"), native("base|lods/body_lod1.smd")}},
        {"lod: a mesh of a kind that is not mirrored",
         {"lod", {"10"}, {"replacemodel \"body\" body_lod1.obj"}},
         x_plane,
         {"", {"10"}, {"replacemodel \"body_l\" body_lod1.obj"}},
         {native("base|body.smd")},
         warning("$lod command names body_lod1.obj, a kind of file that is not mirrored")},
        {"model: the flex file of the block",
         {"model",
          {"producer", "face.smd"},
          {"flexfile \"face.vta\"", "{ defaultflex frame 0 }", "flexfile shapes"}},
         x_plane,
         {"",
          {"producer", "face_l.smd"},
          {"flexfile \"face_l.vta\"", "{ defaultflex frame 0 }", "flexfile shapes_l"}},
         {native("base|face.smd"), native("base|face.vta"), native("base|shapes.vta")}},
    };
    return all;
}

TEST(QcMirrorExtended, RewritesEachCommand) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Mirrored m = mirror(c.in, c.plane);
        ASSERT_TRUE(m.result) << m.result.error().message;
        // Names are compared with the input and not with the expected side, whose name is empty.
        // The rows spelled `HBox` and `Root` show that the letter case is kept although the
        // command is recognised.
        EXPECT_EQ(m.command.name, c.in.name);
        EXPECT_EQ(m.command.args, c.out.args);
        EXPECT_EQ(m.command.block, c.out.block);
        EXPECT_EQ(m.queued, c.queued);
        // The log is compared whole, so a second or an unexpected message fails the row as well.
        EXPECT_EQ(m.log, c.log);
    }
}

TEST(QcMirrorExtended, ClassicModeLeavesTheseCommandsAlone) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Mirrored m = mirror(c.in, c.plane, Mode::classic);
        ASSERT_TRUE(m.result) << m.result.error().message;
        // $model keeps its classic rule for argument 2; its block stays.
        if (c.in.name == "model") {
            // The mesh argument is still rewritten in classic mode, so the checks of arguments,
            // queue and log do not apply to this row. The flex files named in the block must stay.
            EXPECT_EQ(m.command.block, c.in.block);
            continue;
        }
        EXPECT_EQ(m.command.args, c.in.args);
        EXPECT_EQ(m.command.block, c.in.block);
        EXPECT_TRUE(m.queued.empty());
        // The rows with too few arguments are included: extended mode warns about them, while
        // classic mode does not look at these commands and stays silent.
        EXPECT_EQ(m.log, "");
    }
}

// A script's reference keeps the separators it writes; classic runs join the copy's name with
// the platform's.
TEST(QcMirrorExtended, ReferencesKeepTheirSeparators) {
    // One reference and its expected form in each mode. It is the last argument of its command,
    // which is how the loop below finds it.
    struct Row {
        Cmd in;
        std::string extended, classic;  // the rewritten reference
    };
    // In extended mode an inserted directory takes the separator that stands last in the
    // reference: `a/b\c.mdl` gets `\left_handed\`. A reference without any takes the platform's.
    // The doubled slash in `a//arm.smd` stays in extended mode, while classic mode puts a single
    // separator in its place. In the expected texts `native` turns each bar into the platform's
    // separator.
    const Row rows[] = {
        {{"modelname", {"weapons\\v_pistol.mdl"}},
         "weapons\\left_handed\\v_pistol_l.mdl",
         native("weapons|left_handed|v_pistol_l.mdl")},
        {{"modelname", {"a/b\\c.mdl"}},
         "a/b\\left_handed\\c_l.mdl",
         native("a/b|left_handed|c_l.mdl")},
        {{"modelname", {"c.mdl"}}, native("left_handed|c_l.mdl"), native("left_handed|c_l.mdl")},
        {{"body", {"b", "anims\\arm.smd"}}, "anims\\arm_l.smd", native("anims|arm_l.smd")},
        {{"body", {"b", "a//arm.smd"}}, "a//arm_l.smd", native("a|arm_l.smd")},
        {{"include", {"parts\\p.qci"}}, "parts\\p_l.qci", native("parts|p_l.qci")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in.args.back());
        EXPECT_EQ(mirror(row.in, x_plane).command.args.back(), row.extended);
        EXPECT_EQ(mirror(row.in, x_plane, Mode::classic).command.args.back(), row.classic);
    }
}

// A number that cannot be read stops the mirroring with an error, unlike a missing argument, which
// only gives a warning and leaves the command as it was.
TEST(QcMirrorExtended, FatalErrors) {
    struct Error {
        Cmd in;
        std::string message;
        Strings causes;
    };
    // The cause shared by most rows. An empty word is told apart from a malformed one and has a
    // cause of its own, as the second row shows.
    const Strings invalid = {"invalid float literal"};
    // Each message says which group of numbers failed, so `$definebone` has one for its pose and
    // another for its fixup. The command's name is given in lower case even where the script
    // writes `CBox`.
    const Error errors[] = {
        {{"definebone", {"b", "", "1", "2", "x", "0", "0", "0"}},
         "Could not parse pose in $definebone command",
         invalid},
        {{"definebone", {"b", "", "1", "2", "3", "0", "0", ""}},
         "Could not parse pose in $definebone command",
         {"cannot parse float from empty string"}},
        {{"definebone", {"b", "", "1", "2", "3", "0", "0", "0", "0", "0", "0", "0", "0", "y"}},
         "Could not parse fixup in $definebone command",
         invalid},
        {{"hbox", {"0", "b", "1", "2", "3", "4", "5", "six"}},
         "Could not parse box in $hbox command",
         invalid},
        {{"bbox", {"1", "2", "3", "4", "5", "-"}}, "Could not parse box in $bbox command", invalid},
        {{"CBox", {"a", "2", "3", "4", "5", "6"}}, "Could not parse box in $cbox command", invalid},
        {{"ikchain", {"l", "b", "knee", "1", "z", "0"}},
         "Could not parse knee in $ikchain command",
         invalid},
    };
    for (const Error& e : errors) {
        SCOPED_TRACE(e.in.name + " " + (e.in.args.empty() ? "" : e.in.args.back()));
        Mirrored m = mirror(e.in, x_plane);
        // The error is only there to be read when the command failed, so this check has to stop
        // the test before the next two lines.
        ASSERT_FALSE(m.result);
        EXPECT_EQ(m.result.error().message, e.message);
        EXPECT_EQ(m.result.error().causes, e.causes);
    }
}

// Infinities in every position of every number: a result, never a crash.
TEST(QcMirrorExtended, InfinitiesAnywhere) {
    const Cmd commands[] = {
        {"definebone", {"b", "", "1", "2", "3", "4", "5", "6", "1", "2", "3", "4", "5", "6"}},
        {"definebone", {"b", "p", "1", "2", "3", "4", "5", "6", "1", "2", "3", "4", "5", "6"}},
        {"hbox", {"0", "b", "1", "2", "3", "4", "5", "6"}},
        {"bbox", {"1", "2", "3", "4", "5", "6"}},
        {"ikchain", {"l", "b", "knee", "1", "2", "3"}},
    };
    // With a normal that has a part along all three axes, one infinite coordinate reaches the
    // others too, and sums such as infinity minus infinity turn into NaN on the way.
    const MirrorPlane oblique = *parse_plane("0.3 0.5 0.8 2");
    for (const Cmd& command : commands) {
        for (std::size_t i = 0; i < command.args.size(); ++i) {
            // Names, keywords and empty words are skipped, because replacing them would not test
            // arithmetic. What counts as a number is asked of the reader itself, so the leading
            // `0` of the `$hbox` is replaced as well.
            if (!read_number(command.args[i])) continue;
            for (const char* value : {"inf", "-inf", "nan"}) {
                // A fresh copy for each value keeps the test to one bad number at a time. The
                // spellings used are read as floats and not refused, so the command must succeed;
                // of its output only the number of arguments is checked.
                Cmd bad = command;
                bad.args[i] = value;
                Mirrored m = mirror(bad, oblique);
                EXPECT_TRUE(m.result) << command.name << " " << i << " " << value;
                EXPECT_EQ(m.command.args.size(), bad.args.size());
            }
        }
    }
}

// Mirroring twice across the same plane gives the command back: names exactly, numbers within
// float rounding. Boxes come back only under planes of the axes: under an oblique plane the new
// bounds of the turned box take in more.
TEST(QcMirrorExtended, MirroringTwiceGivesTheCommandBack) {
    const MirrorPlane oblique = *parse_plane("0.3 0.5 0.8 2");
    // The flag marks commands holding an axis-aligned box, which are left out for the oblique
    // plane.
    struct Round {
        Cmd command;
        bool box;
    };
    const Round rounds[] = {
        {{"definebone", {left_hand, "", "1.5", "-2", "40", "12.5", "-30.25", "89.1"}}, false},
        {{"definebone",
          {left_hand, "ValveBiped.Bip01_L_Forearm", "10.4", "0.1", "-0.2", "6.5", "7.1", "78.7",
           "1", "2", "3", "10", "-20", "30"}},
         false},
        {{"hbox", {"0", right_hand, "-1.5", "-2", "-3", "4", "5", "6.25", "x"}}, true},
        {{"bbox", {"-18.178", "-21.835", "-66.251", "42.516", "13.396", "0.771"}}, true},
        {{"cbox", {"-400", "-400", "0", "400", "400", "850"}}, true},
        {{"ikchain", {"lhand", left_hand, "knee", "0.707", "-0.707", "0.1", "pad", "3"}}, false},
        {{"jigglebone", {left_hand}}, false},
        {{"hierarchy", {left_hand, "ValveBiped.Bip01_R_Forearm"}}, false},
        {{"renamebone", {left_hand, right_hand}}, false},
        {{"alwayscollapse", {right_hand}}, false},
        {{"root", {left_hand}}, false},
        {{"lod", {"1"}, {"replacebone " + left_hand + " \"ValveBiped.Bip01_R_Forearm\""}}, false},
    };
    // The oblique plane has to stay at index 4, because the loop below recognises it by its
    // address in this array. Planes added before it would move it.
    const MirrorPlane planes[] = {x_plane, shifted_x, z_plane, lifted_z, oblique};
    for (const MirrorPlane& plane : planes) {
        for (const Round& round : rounds) {
            // This compares addresses, so the loop variable must remain a reference: a copy would
            // never equal the array's element, and the boxes would then be tried across the
            // oblique plane as well.
            if (round.box && &plane == &planes[4]) continue;
            SCOPED_TRACE(round.command.name + " across " + std::to_string(plane.a) + " " +
                         std::to_string(plane.b) + " " + std::to_string(plane.c) + " " +
                         std::to_string(plane.d));
            Mirrored once = mirror(round.command, plane);
            ASSERT_TRUE(once.result);
            // The second pass starts from the output of the first, so it also shows that the
            // numbers as written can be read again with enough precision.
            Mirrored twice = mirror(once.command, plane);
            ASSERT_TRUE(twice.result);
            EXPECT_EQ(twice.command.block, round.command.block);
            const Strings& got = twice.command.args;
            const Strings& want = round.command.args;
            // The loop below uses one index for both lists, so a difference in length has to end
            // the test here.
            ASSERT_EQ(got.size(), want.size());
            // Angles are compared as rotations: they may come back as other angles of the same
            // rotation.
            const bool bone = round.command.name == "definebone";
            for (std::size_t i = 0; i < want.size(); ++i) {
                Result<float> a = read_number(got[i]);
                Result<float> b = read_number(want[i]);
                // If either side is no number, the two are compared as text. This covers bone
                // names and keywords, which must come back exactly.
                if (!a || !b) {
                    EXPECT_EQ(got[i], want[i]) << "argument " << i;
                    continue;
                }
                // In `$definebone` arguments 2 to 4 are the position, 5 to 7 its angles, 8 to 10
                // the fixup's position and 11 onwards the fixup's angles. Positions are compared
                // here, angles as rotations further down.
                if (bone && ((i >= 5 && i <= 7) || i >= 11)) continue;  // angles: below
                // The tolerance is absolute up to a size of 1 and relative above it: 0.0001 for a
                // value of 0.5, but 0.085 for the 850 of the `$cbox`.
                EXPECT_NEAR(*a, *b, 1e-4f * std::max(1.0f, std::fabs(*b))) << "argument " << i;
            }
            if (bone) {
                for (std::size_t first : {std::size_t{5}, std::size_t{11}}) {
                    // A `$definebone` of eight arguments has no fixup: 11 + 3 is more than 8, so
                    // the second group is skipped and not read past the end.
                    if (first + 3 > want.size()) continue;
                    const auto rotation = [&](const Strings& args) {
                        // Degrees to radians, pi / 180.
                        const float k = 0.017453292f;
                        // The script gives pitch, yaw and roll, while the function is passed roll,
                        // pitch and yaw, hence the third argument first.
                        return euler_to_matrix({*read_number(args[first + 2]) * k,
                                                *read_number(args[first]) * k,
                                                *read_number(args[first + 1]) * k});
                    };
                    const Matrix3 a = rotation(got), b = rotation(want);
                    // A rotation has one matrix but several sets of angles: pitch 180 alone is the
                    // same turn as yaw 180 with roll 180. Comparing the nine entries accepts
                    // either spelling, where comparing the angles would fail.
                    for (std::size_t k = 0; k < 9; ++k) {
                        EXPECT_NEAR(a[k], b[k], 1e-5f) << "rotation from argument " << first;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace ambimod
