// Script numbers in a bone's frame, extended mode: each follows the reflection F_b chosen for its
// bone. Hand-worked numbers: a value only negated is negated as written.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "geometry/bone_frames.hpp"
#include "geometry/model_context.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/mirror.hpp"
#include "run/model_gathering.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using Strings = std::vector<std::string>;

// The four numbers are the normal n and then d, and a point p of the plane meets n·p + d = 0. With
// d = 0 an offset in the model's axes reflects by a change of sign alone: x = 1 becomes -1 and
// nothing is added.
const MirrorPlane x_plane{1.0f, 0.0f, 0.0f, 0.0f};
// The added -10 is -2·d. The absolute attachment shows it directly: x = 1 becomes -1 - 10 = -11.
// For a root bone the scale of 2 set in model() doubles d to 10, so there x = 1 becomes -1 - 20 =
// -21.
const MirrorPlane shifted_x{1.0f, 0.0f, 0.0f, 5.0f};  // x = -5: x' = -x - 10

// Bones named for the axis they reverse, a leg "thigh" → "calf" → "foot" under the root
// "pelvis", and a head whose rest frame is the model's axes. The reflections are set by hand.
ModelContext model() {
    ModelContext m;
    // Enters one bone in three tables under the same key. The key is the name as given, so the
    // names below are written in lower case, the form the keys also have in the test of chosen
    // reflections.
    const auto bone = [&](std::string name, std::string parent, Axis axis) {
        m.hierarchy[name] = {name, parent};
        m.reflections[name] = axis;
        m.bone_names.insert(name);
    };
    bone("pelvis", "", Axis::z);
    // Pelvis reverses z and thigh reverses y, so F_parent·R·F_bone cannot reduce to changes of
    // sign. The product F_z·F_y is half a turn about x, which ends up in the roll: 10 20 30
    // becomes -10 20 150, with 150 = 180 - 30.
    bone("thigh", "pelvis", Axis::y);
    bone("calf", "thigh", Axis::x);
    // Calf and foot reverse the same axis, so the two reflections around the rotation leave only
    // signs: 10 20 30 becomes -10 -20 30. This is why an all-zero $definebone of foot can stay as
    // written, while the one of thigh gains a roll of 180.
    bone("foot", "calf", Axis::x);
    bone("bz", "pelvis", Axis::z);
    bone("by", "bz", Axis::y);
    // Its parent reverses y while the bone itself reverses x. The $boneflexdriver cases tell the
    // two apart: the range of ty on bx is negated by the parent's axis, and the range of tx stays
    // although bx reverses x.
    bone("bx", "by", Axis::x);
    bone("hair", "bz", Axis::x);
    bone("head", "bz", Axis::z);
    // The one bone with a rest pose, and so the one whose attachment can reverse another axis than
    // its bone. The attachment's x lies across the plane while the bone reverses z, and F_z·R·F_x
    // adds half a turn about y: pitch 10 becomes 180 - 10 = 170, and -170 becomes 350, written as
    // -10.
    m.rest_pose["head"] = {euler_to_matrix({}), {0, 0, 60}};
    // A scale other than 1 shows where it enters: it multiplies the distance for a root bone, but
    // the absolute attachment still moves by the unscaled 10.
    m.transform.scale = 2.0f;
    return m;
}

// One command with what must become of it. The fields after out_args have defaults, so a row that
// expects no change to the block and no log can end there; a row that sets a later field has to
// fill those before it with {}.
struct Case {
    const char* name;
    std::string command;
    Strings args;
    Strings block;
    MirrorPlane plane;
    Strings out_args;
    // Empty means that the block must come back as it went in, not that it must come back empty.
    Strings out_block = {};
    std::string log = {};
    // Puts "calf" among the bones held by a fixup before the command runs. Two $ikchain rows use
    // the same leg bones, and this flag decides whether the warning about realigning the calf is
    // expected.
    bool calf_fixed_up = false;
};

std::string warning(std::string_view message) {
    return testing::qc_warning(message);
}

// Rows run from attachments to jiggle bones, and expected numbers are compared as text. So "4.250"
// must come back as "-4.250" with its last zero, and "-0" must become "0" when it is negated but
// stay "-0" in a command left alone.
const std::vector<Case>& cases() {
    // Built on the first call and kept for the life of the program. Where a range is reversed its
    // ends are negated and exchanged to keep the lower one first: y from -2 to 5 becomes -5 to 2,
    // and yaw limits -35 20 become -20 35. The range of $boneflexdriver is negated in place
    // instead, 0 1 to 0 -1, since its ends belong to the two ends of the controller.
    static const std::vector<Case> all = {
        {"attachment: offset and rotation by the bone's reflection (no rest pose: F_a = F_b)",
         "attachment",
         {"a", "bx", "1.5", "2", "3", "rotate", "10", "20", "30"},
         {},
         x_plane,
         {"a", "bx", "-1.5", "2", "3", "rotate", "-10", "-20", "30"}},
        {"attachment: its x across the plane, its bone's z: half a turn about y",
         "attachment",
         {"a", "head", "1", "2", "3", "rotate", "10", "20", "30"},
         {},
         x_plane,
         {"a", "head", "1", "2", "-3", "rotate", "170", "20", "30"}},
        {"attachment: the turned pitch brought into (-180, 180]",
         "attachment",
         {"a", "head", "1", "2", "3", "rotate", "-170", "20", "30", "rigid"},
         {},
         x_plane,
         {"a", "head", "1", "2", "-3", "rotate", "-10", "20", "30", "rigid"}},
        {"attachment: a pitch of more than a turn",
         "attachment",
         {"a", "head", "1", "2", "3", "rotate", "-550", "20", "30"},
         {},
         x_plane,
         {"a", "head", "1", "2", "-3", "rotate", "10", "20", "30"}},
        {"attachment: absolute, offset by M and rotation M₀·A·F_a",
         "attachment",
         {"a", "", "1", "2", "3", "absolute", "rotate", "0", "90", "0"},
         {},
         shifted_x,
         {"a", "", "-11", "2", "3", "absolute", "rotate", "0", "90", "0"}},
        {"attachment: absolute, rotation before the option",
         "attachment",
         {"a", "bz", "1", "2", "3", "rotate", "10", "20", "30", "absolute"},
         {},
         x_plane,
         {"a", "bz", "-1", "2", "3", "rotate", "-10", "-20", "30", "absolute"}},
        {"attachment: x and z axes, x′ = F_b·x and z′ = −F_b·z when F_a reverses z",
         "attachment",
         {"a", "bz", "0", "0", "1", "x_and_z_axes", "0.6", "0", "0.8", "-0.8", "0", "0.6"},
         {},
         x_plane,
         {"a", "bz", "0", "0", "-1", "x_and_z_axes", "0.6", "0", "-0.8", "0.8", "0", "0.6"}},
        {"attachment: all zero, stays as written",
         "attachment",
         {"a", "bx", "-0", "0", "0.0", "rotate", "0", "-0", "0"},
         {},
         x_plane,
         {"a", "bx", "-0", "0", "0.0", "rotate", "0", "-0", "0"}},
        {"attachment: a zero only negated is written unsigned",
         "attachment",
         {"a", "bx", "-0", "1", "0", "rotate", "0", "-0", "0"},
         {},
         x_plane,
         {"a", "bx", "0", "1", "0", "rotate", "0", "0", "0"}},
        {"definebone: all zero but for half a turn",
         "definebone",
         {"thigh", "pelvis", "0", "0", "-0", "0", "0", "0"},
         {},
         x_plane,
         {"thigh", "pelvis", "0", "0", "0", "0", "0", "180"}},
        {"definebone: all zero, stays as written",
         "definebone",
         {"foot", "calf", "-0", "0", "0", "0.0", "-0", "0"},
         {},
         x_plane,
         {"foot", "calf", "-0", "0", "0", "0.0", "-0", "0"}},

        {"definebone: bone and parent reverse x: signs only",
         "definebone",
         {"foot", "calf", "1", "2", "3", "10", "20", "30"},
         {},
         x_plane,
         {"foot", "calf", "-1", "2", "3", "-10", "-20", "30"}},
        {"definebone: parent z, bone y: half a turn about x",
         "definebone",
         {"thigh", "pelvis", "1", "2", "3", "10", "20", "30"},
         {},
         x_plane,
         {"thigh", "pelvis", "1", "2", "-3", "-10", "20", "150"}},
        {"definebone: a turned roll outside one turn brought into (-180, 180]",
         "definebone",
         {"thigh", "pelvis", "1", "2", "3", "10", "20", "400"},
         {},
         x_plane,
         {"thigh", "pelvis", "1", "2", "-3", "-10", "20", "140"}},
        {"definebone: a root across the plane at $scale times d, rotation M₀·R·F_b",
         "definebone",
         {"pelvis", "", "1", "2", "3", "10", "20", "30"},
         {},
         shifted_x,
         {"pelvis", "", "-21", "2", "3", "170", "-20", "-30"}},
        {"definebone: the fixup by the bone's own reflection",
         "definebone",
         {"by", "bz", "0", "0", "0", "0", "0", "0", "1", "2", "3", "10", "20", "30"},
         {},
         x_plane,
         {"by", "bz", "0", "0", "0", "0", "0", "180", "1", "-2", "3", "10", "-20", "-30"}},

        {"hbox: y negated and its ends exchanged",
         "hbox",
         {"0", "by", "-1", "-2", "-3", "4", "5", "6"},
         {},
         x_plane,
         {"0", "by", "-1", "-5", "-3", "4", "2", "6"}},
        {"hbox: x, zeros unsigned",
         "hbox",
         {"3", "bx", "-0", "-2", "-3", "4.250", "5", "6"},
         {},
         x_plane,
         {"3", "bx", "-4.250", "-2", "-3", "0", "5", "6"}},

        {"ikchain: a bone held by a $definebone fixup is not realigned",
         "ikchain",
         {"leg2", "foot", "knee", "1", "2", "3"},
         {},
         x_plane,
         {"leg2", "foot", "knee", "1", "-2", "3"},
         {},
         {},
         true},
        {"ikchain: knee in the thigh's frame, center in the foot's; the knee bone reverses x",
         "ikchain",
         {"leg", "foot", "knee", "1", "2", "3", "center", "4", "5", "6"},
         {},
         x_plane,
         {"leg", "foot", "knee", "1", "-2", "3", "center", "-4", "5", "6"},
         {},
         warning("$ikchain leg: the mirrored calf reverses its x axis; the frame the compiler "
                 "realigns may differ")},

        {"illumposition with a bone: in its frame",
         "illumposition",
         {"1", "2", "3", "bx"},
         {},
         x_plane,
         {"-1", "2", "3", "bx"}},
        {"illumposition without a bone: the compiled model's rule",
         "illumposition",
         {"1", "2", "3"},
         {},
         x_plane,
         {"-1", "2", "3"}},

        {"jointconstrain: about an axis the bone keeps, the limits become [-max, -min]",
         "collisionjoints",
         {"phys.smd"},
         {"$mass 10", "$jointconstrain \"by\" x limit -10 20 1",
          "$jointconstrain by y limit -10 20", "$jointconstrain bx z free"},
         x_plane,
         {"phys_l.smd"},
         {"$mass 10", "$jointconstrain \"by\" x limit -20 10 1",
          "$jointconstrain by y limit -10 20", "$jointconstrain bx z free"}},

        {"boneflexdriver: the parent reverses y: both ends negated",
         "boneflexdriver",
         {"bx", "ty", "ctl", "0", "1"},
         {},
         x_plane,
         {"bx", "ty", "ctl", "0", "-1"}},
        {"boneflexdriver: a component the parent keeps",
         "boneflexdriver",
         {"bx", "TX", "ctl", "-0.5", "1"},
         {},
         x_plane,
         {"bx", "TX", "ctl", "-0.5", "1"}},
        {"boneflexdriver on a root bone",
         "boneflexdriver",
         {"pelvis", "tz", "ctl", "0", "1"},
         {},
         x_plane,
         {"pelvis", "tz", "ctl", "0", "1"},
         {},
         warning("$boneflexdriver pelvis: a root bone moves in the compiled model's axes; the "
                 "range stays as read")},

        {"jigglebone reversing x: yaw limits and the base spring's left limits change",
         "jigglebone",
         {"hair"},
         {"is_flexible", "{", "pitch_constraint -10 74.999999", "yaw_constraint -35 20",
          "angle_constraint 30", "}",
          "base_spring { left_constraint -1 2 up_constraint -3 4 "
          "forward_constraint -5 6 }"},
         x_plane,
         {"hair"},
         {"is_flexible", "{", "pitch_constraint -10 74.999999", "yaw_constraint -20 35",
          "angle_constraint 30", "}",
          "base_spring { left_constraint -2 1 up_constraint -3 4 "
          "forward_constraint -5 6 }"}},
    };
    return all;
}

TEST(QcBoneFrames, NumbersFollowTheBonesReflection) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new model for each row, because the next line may add a bone to it and that must not
        // reach the rows that follow.
        ModelContext m = model();
        if (c.calf_fixed_up) m.fixed_up_bones.insert("calf");
        // Mirroring rewrites the command in place, so it works on a copy; the row is still needed
        // below for the block as it was read.
        QcCommand command{c.command, c.args, c.block};
        QcReferences references;
        std::string log;
        capture_log(&log);
        Result<void> done = mirror_qc_command(
            command, {c.plane, "base", Mode::extended, nullptr, &m}, {}, references);
        // Capture ends before the first ASSERT. A failed ASSERT leaves the function at once, and
        // the log would otherwise still point at a string that no longer exists.
        capture_log(nullptr);
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_EQ(command.args, c.out_args);
        // With no out_block given, the block read is also the block expected, so a rule that
        // touches a block it should leave alone fails here.
        EXPECT_EQ(command.block, c.out_block.empty() ? c.block : c.out_block);
        // The whole captured text has to match, so a row without a log also checks that no warning
        // is given.
        EXPECT_EQ(log, c.log);
    }
}

// Mirrors one command in extended mode across x = 0, with no file system and no animation names.
// The file references it collects are dropped; callers look at the rewritten command and the
// result.
Result<void> mirror_with_model(QcCommand& command, const ModelContext& m) {
    QcReferences references;
    // A named local, so that it lives until the call below has returned.
    const LogSilence silence;
    return mirror_qc_command(command, {x_plane, "", Mode::extended, nullptr, &m}, {}, references);
}

// Neither hand is among the bones of model(), so the exchange of left and right must work from the
// name alone.
TEST(QcBoneFrames, BoneNamesAreSwapped) {
    const ModelContext m = model();
    const std::string left = "ValveBiped.Bip01_L_Hand", right = "ValveBiped.Bip01_R_Hand";
    // The bone's name stands in a different place from command to command: second word, last word,
    // first word, and inside quotes on a block line.
    const QcCommand commands[] = {
        {"attachment", {"a", left, "1", "2", "3"}, {}},
        {"illumposition", {"1", "2", "3", left}, {}},
        {"boneflexdriver", {left, "tx", "c", "0", "1"}, {}},
        {"controller", {"0", left, "xr", "0", "1"}, {}},
        {"jigglebone", {left}, {}},
        {"collisionmodel", {"p.smd"}, {"$jointconstrain \"" + left + "\" x limit 0 1"}},
    };
    // Taken by value, since the array is const and mirroring changes the command.
    for (QcCommand command : commands) {
        SCOPED_TRACE(command.name);
        ASSERT_TRUE(mirror_with_model(command, m));
        // Arguments and block lines are joined into one text, so the two checks below work
        // wherever the name stands.
        std::string words;
        for (const std::string& a : command.args) words += a + " ";
        for (const std::string& b : command.block) words += b + " ";
        EXPECT_NE(words.find(right), std::string::npos) << words;
        // Finding the right hand is not enough: a command that names the bone in two places could
        // have had just one of them changed.
        EXPECT_EQ(words.find(left), std::string::npos) << words;
    }
}

TEST(QcBoneFrames, NumbersThatDoNotReadAreFatal) {
    const ModelContext m = model();
    // A row holds a single unreadable word, and the message must name the command and the part it
    // stands in. The second row places its bad word after "absolute", so that form of the rotation
    // is parsed strictly as well.
    const std::pair<QcCommand, const char*> errors[] = {
        {{"attachment",
          {"a", "bx", "1", "2", "3", "x_and_z_axes", "1", "0", "0", "0", "0", "z"},
          {}},
         "Could not parse axes in $attachment command"},
        {{"attachment", {"a", "bx", "1", "2", "3", "absolute", "rotate", "0", "q", "0"}, {}},
         "Could not parse rotation in $attachment command"},
        {{"ikchain", {"leg", "foot", "center", "1", "2", "c"}, {}},
         "Could not parse center in $ikchain command"},
        {{"illumposition", {"1", "y", "3", "bx"}, {}},
         "Could not parse position in $illumposition command"},
        {{"boneflexdriver", {"bx", "ty", "ctl", "0", "one"}, {}},
         "Could not parse range in $boneflexdriver command"},
    };
    // The binding copies the pair, which gives a command that may be changed although the array is
    // const.
    for (auto [command, message] : errors) {
        SCOPED_TRACE(message);
        Result<void> done = mirror_with_model(command, m);
        // Has to be an ASSERT: the next line reads the error, which exists only when mirroring
        // failed.
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, message);
    }
}

// Only a fixup that is not all zero holds a bone's frame.
TEST(QcBoneFrames, DefineboneFixupsAreGathered) {
    // After the bone and its parent come three numbers of position, three of rotation, and then
    // the six of the fixup. Calf has a 5 among those six and counts; the fixup of foot is all zero
    // even with its "-0"; toe has none.
    const QcFile script = {{
        {"definebone",
         {"Calf", "thigh", "1", "2", "3", "0", "0", "0", "0", "0", "0", "0", "5", "0"},
         {}},
        {"DefineBone",
         {"foot", "calf", "1", "2", "3", "0", "0", "0", "0", "0", "-0", "0", "0", "0"},
         {}},
        {"definebone", {"toe", "foot", "1", "2", "3", "0", "0", "0"}, {}},
    }};
    ModelContext m;
    gather_script(script, m);
    // The name was read as "Calf" and is gathered in lower case. Comparing the whole set also
    // shows that foot and toe were left out.
    EXPECT_EQ(m.fixed_up_bones, std::unordered_set<std::string>{"calf"});
}

// The reflection chosen for a bone: the pair's own relation, else z; the axis nearest the
// normal (ties z, then y); a jiggle bone never z.
TEST(BoneReflections, ChosenOncePerModel) {
    const MirrorPlane plane{1, 0, 0, 0};
    // The reflection across the plane x = 0 as a matrix: it reverses the model's x and keeps y and
    // z.
    const Matrix3 m0 = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Builds the frame a twin would have if the pair were related by the given axis: reflect the
    // frame, then reverse that axis of the bone. Two reversals make a proper rotation again, as a
    // rest frame must be.
    const auto reflected = [&](const Matrix3& w, Axis axis) {
        Matrix3 r = multiply(m0, w);
        // A frame is stored axis by axis: entries 0 to 2 are the bone's x axis in model
        // coordinates, 3 to 5 its y, 6 to 8 its z. So 3 * axis + i walks along one axis of the
        // bone.
        for (std::size_t i = 0; i < 3; ++i) r[3 * static_cast<std::size_t>(axis) + i] *= -1.0f;
        return r;
    };
    const Matrix3 arm = euler_to_matrix({0.3f, -0.4f, 1.2f});
    // Half the square root of 2, used for two axes at 45° to the normal. Both then have exactly
    // the same component along it, and the choice rests on the rule for ties.
    const float h = 0.70710677f;
    struct Bone {
        std::string name;
        Matrix3 frame;
        bool jiggle = false;
    };
    // The first number of each group of three is that axis's component along the normal. For
    // "jiggle_z" these are 0, 0.6 and 0.8: z is nearest but is refused to a jiggle bone, so y with
    // 0.6 is chosen.
    const std::vector<Bone> bones = {
        {"ValveBiped.Bip01_R_Hand", arm},
        {"ValveBiped.Bip01_L_Hand", reflected(arm, Axis::y)},
        {"ValveBiped.Bip01_R_Foot", arm},
        {"ValveBiped.Bip01_L_Foot", euler_to_matrix({1.0f, 0.5f, -0.2f})},
        {"ValveBiped.Bip01_R_Toe", euler_to_matrix({0, 0, 1.5707964f})},
        {"tied_x_z", {h, 0, -h, 0, 1, 0, h, 0, h}},
        {"tied_x_y", {h, -h, 0, h, h, 0, 0, 0, 1}},
        {"pelvis", euler_to_matrix({})},
        {"jiggle_z", {0, 0, -1, 0.6f, 0.8f, 0, 0.8f, -0.6f, 0}, true},
        {"ValveBiped.Bip01_R_Hair", arm, true},
        {"ValveBiped.Bip01_L_Hair", reflected(arm, Axis::z), true},
    };
    ModelContext model;
    // The tables are keyed by the name in lower case, while the hierarchy entry keeps the name as
    // written.
    for (const Bone& bone : bones) {
        model.rest_pose[lower_ascii(bone.name)] = {bone.frame, {}};
        model.hierarchy[lower_ascii(bone.name)] = {bone.name, ""};
        model.bone_names.insert(lower_ascii(bone.name));
        if (bone.jiggle) model.jiggle_bones.insert(lower_ascii(bone.name));
    }
    model.bone_names.insert("valvebiped.bip01_l_toe");  // a twin with no rest pose
    // Runs after the tables are filled, since a paired bone is judged by its twin's rest frame
    // too, and writes its choices to model.reflections.
    choose_bone_reflections(model, plane);
    const std::pair<const char*, Axis> want[] = {
        {"valvebiped.bip01_r_hand", Axis::y},  // the pair's own relation
        {"valvebiped.bip01_l_hand", Axis::y},
        {"valvebiped.bip01_r_foot", Axis::z},  // no relation
        {"valvebiped.bip01_l_foot", Axis::z},
        {"valvebiped.bip01_r_toe", Axis::z},  // its twin has no rest pose; y lies across
        {"tied_x_z", Axis::z},
        {"tied_x_y", Axis::y},
        {"pelvis", Axis::x},
        {"jiggle_z", Axis::y},                 // z lies across, y is the nearer of x and y
        {"valvebiped.bip01_r_hair", Axis::y},  // the pair's F_z refused; y is the nearer
        {"valvebiped.bip01_l_hair", Axis::y},
    };
    for (const auto& [name, axis] : want) {
        // at() throws for a bone that was given no reflection, so a missing choice fails the test
        // instead of passing as a default.
        EXPECT_EQ(model.reflections.at(name), axis) << name;
    }
    // Without a choice to look up the answer is z, whether the bone is unknown or there is no
    // model at all. Pelvis shows the difference: its chosen axis above is x, but with a null model
    // it gives z.
    EXPECT_EQ(bone_reflection(&model, "no such bone"), Axis::z);
    EXPECT_EQ(bone_reflection(nullptr, "pelvis"), Axis::z);
}

}  // namespace
}  // namespace ambimod
