// Side names: the twin of a bone name as rigs write their sides, and the bones that scripts name,
// swapped only when the twin is a bone of the model.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "geometry/side_names.hpp"
#include "io/log.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"

namespace ambimod {
namespace {

// `twin_name` works from the name alone and needs no model. A side part counts when separators,
// the ends of the name or a change of case set it apart: "LeftArm" has one because a capital
// follows, and "Claw_wristL" because the last capital follows a small letter. The letter case of
// the part carries over to its replacement.
TEST(SideNames, TwinExchangesEverySidePartInItsOwnCase) {
    struct Case {
        std::string_view name, twin;
    };
    const Case cases[] = {
        {"Bip01 L Hand", "Bip01 R Hand"},
        {"L UpperArm", "R UpperArm"},
        {"rig_l_hand", "rig_r_hand"},
        {"v_weapon.Bip01_L_Hand", "v_weapon.Bip01_R_Hand"},
        {"Left Hand", "Right Hand"},
        {"left-hand", "right-hand"},
        {"LEFT:HAND", "RIGHT:HAND"},
        {"LeftArm", "RightArm"},
        {"mixamorig:LeftHand", "mixamorig:RightHand"},
        {"Right2", "Left2"},
        {"ZHandTwist_L", "ZHandTwist_R"},
        {"Claw_wristL", "Claw_wristR"},
        {"Claw_elbow1R", "Claw_elbow1L"},
        {"v_weapon.L_wrist_helper", "v_weapon.R_wrist_helper"},
        {"L_to_R", "R_to_L"},  // both sides exchanged
        {"Left Lower Arm 2", "Right Lower Arm 2"},
        // No side part: the name is its own twin.
        {"Lift", "Lift"},
        {"legstrut", "legstrut"},
        {"Ball", "Ball"},
        {"Leftover", "Leftover"},  // "Left" before a lower-case letter
        {"BALL", "BALL"},          // a capital L after a capital
        {"Rl", "Rl"},
        {"", ""},
        {"__", "__"},
    };
    for (const Case& c : cases) EXPECT_EQ(twin_name(c.name), c.twin) << c.name;
}

// Joins the two rules that decide a swap: the general twin, which has to be a bone of the model,
// and the classic swap, which asks for no such bone.
TEST(SideNames, ANameBecomesItsTwinOnlyWhenTheModelHasIt) {
    ModelContext model;
    for (const char* bone : {"bip01 l hand", "bip01 r hand", "l_bolt", "valvebiped.bip01_r_hand",
                             "valvebiped.bip01_l_hand", "left lower arm 2", "right lower arm2"}) {
        // The names go in as lower case, while the references below are written in mixed case.
        // "BIP01 r HAND" must still find "bip01 l hand", so the lookup may not depend on the case
        // of the reference.
        model.bone_names.insert(bone);
    }
    struct Case {
        std::string_view name, mirrored;
    };
    // For "Bip01 L Hand" the twin is "Bip01 R Hand", its lower-case form is in the set, and the
    // name changes. For "Left Lower Arm 2" the twin would end in "Arm 2", but the set has "right
    // lower arm2" without the space, so the name stays.
    const Case cases[] = {
        {"Bip01 L Hand", "Bip01 R Hand"},
        {"Bip01 R Hand", "Bip01 L Hand"},
        {"BIP01 r HAND", "BIP01 l HAND"},  // a reference keeps its letter case
        {"L_Bolt", "L_Bolt"},              // no R_Bolt: stays
        {"valvebiped.Bip01_R_Hand", "valvebiped.Bip01_L_Hand"},
        {"ValveBiped.Bip01_L_Foot", "ValveBiped.Bip01_R_Foot"},  // the classic swap, twin or not
        {"Left Lower Arm 2", "Left Lower Arm 2"},  // its author wrote the twin "Right Lower Arm2"
        {"Spine", "Spine"},
    };
    for (const Case& c : cases) EXPECT_EQ(mirrored_bone_name(c.name, &model), c.mirrored) << c.name;
    // Classic runs know only the classic swap.
    EXPECT_EQ(mirrored_bone_name("Bip01 L Hand", nullptr), "Bip01 L Hand");
}

// A model whose mesh has a pair of hands, a weapon's bolt without a twin and a spine; its script
// names bones in every command that takes one.
TEST(SideNames, EveryCommandThatNamesABoneSwapsItEndToEnd) {
    // Hands and wrists stand at x = 1 and x = -1, on opposite sides of the mirror plane used
    // below. `L_Bolt` is the control: there is no `R_Bolt`, so it must keep its name in the script
    // and in the mesh.
    const std::string mesh =
        "version 1\nnodes\n0 \"Bip01 Spine\" -1\n1 \"Bip01 L Hand\" 0\n2 \"Bip01 R Hand\" 0\n"
        "3 \"L_Bolt\" 0\n4 \"Claw_wristL\" 0\n5 \"Claw_wristR\" 0\nend\n"
        "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 1 0 0 0 0 0\n2 -1 0 0 0 0 0\n3 0 1 0 0 0 0\n"
        "4 1 1 0 0 0 0\n5 -1 1 0 0 0 0\nend\n";
    // `line` goes into the script and `copy` is what the mirrored script must contain. Some rows
    // change more than bone names, and the expected text has to include that: mesh names gain
    // "_l", `$hgroup` 4 becomes 5, and an eyeball's 4 becomes -4. Words such as "righteye" and
    // "lhand" stay, because they do not name bones.
    struct Case {
        std::string_view line, copy;
    };
    // The copy keeps the script's layout: only the names change.
    const Case cases[] = {
        {"$weightlist upper \"Bip01 L Hand\" 1 L_Bolt 0.5 posweight \"Bip01 R Hand\" 0",
         "$weightlist upper \"Bip01 R Hand\" 1 L_Bolt 0.5 posweight \"Bip01 L Hand\" 0"},
        {"$defaultweightlist {\n\"Bip01 L Hand\" 1\n\"Bip01 Spine\" 0\n}",
         "$defaultweightlist {\n\"Bip01 R Hand\" 1\n\"Bip01 Spine\" 0\n}"},
        {"$boneflexdriver \"Bip01 L Hand\" tx \"flex\" 0 1",
         // The spine, the hand's parent, reverses x (the axis across the plane): the range too.
         "$boneflexdriver \"Bip01 R Hand\" tx \"flex\" 0 -1"},
        {"$limitrotation \"bip01 l hand\" idle", "$limitrotation \"bip01 r hand\" idle"},
        {"$bonesaveframe \"Bip01 L Hand\"", "$bonesaveframe \"Bip01 R Hand\""},
        {"$screenalign \"Claw_wristL\" sphere", "$screenalign \"Claw_wristR\" sphere"},
        {"$worldalign \"Bip01 R Hand\"", "$worldalign \"Bip01 L Hand\""},
        {"$forcerealign \"Bip01 L Hand\" 0 0 0", "$forcerealign \"Bip01 R Hand\" 0 0 0"},
        {"$hgroup 4 \"Bip01 L Hand\"", "$hgroup 5 \"Bip01 R Hand\""},
        {"$controller 0 \"Bip01 L Hand\" XR -30 30", "$controller 0 \"Bip01 R Hand\" XR -30 30"},
        {"$pivot 0 \"Bip01 R Hand\"", "$pivot 0 \"Bip01 L Hand\""},
        {"$insertbone \"Bip01 L Hand\" \"Bip01 Spine\"",
         "$insertbone \"Bip01 R Hand\" \"Bip01 Spine\""},
        {"$jointsurfaceprop \"Bip01 L Hand\" flesh", "$jointsurfaceprop \"Bip01 R Hand\" flesh"},
        {"$jointcontents \"Bip01 L Hand\" solid", "$jointcontents \"Bip01 R Hand\" solid"},
        {"$collisionjoints phys {\n$rootbone \"Bip01 Spine\"\n$jointconstrain \"Bip01 L Hand\" x "
         "limit -10 10 0\n$jointrotdamping \"Bip01 L Hand\" 1\n$jointdamping \"Bip01 R Hand\" 1\n"
         "$jointinertia \"Bip01 L Hand\" 1\n$jointmassbias \"Bip01 L Hand\" 1\n$jointskip "
         "\"Claw_wristL\"\n$jointmerge \"Bip01 L Hand\" \"Bip01 R Hand\"\n$jointcollide "
         "\"Bip01 R Hand\" L_Bolt\n}",
         "$collisionjoints phys_l {\n$rootbone \"Bip01 Spine\"\n$jointconstrain \"Bip01 R Hand\" "
         "x limit -10 10 0\n$jointrotdamping \"Bip01 R Hand\" 1\n$jointdamping \"Bip01 L Hand\" "
         "1\n$jointinertia \"Bip01 R Hand\" 1\n$jointmassbias \"Bip01 R Hand\" 1\n$jointskip "
         "\"Claw_wristR\"\n$jointmerge \"Bip01 R Hand\" \"Bip01 L Hand\"\n$jointcollide "
         "\"Bip01 L Hand\" L_Bolt\n}"},
        {"$lod 10 {\nreplacebone \"Bip01 L Hand\" \"Bip01 Spine\"\nbonetreecollapse \"Bip01 R "
         "Hand\"\n}",
         "$lod 10 {\nreplacebone \"Bip01 R Hand\" \"Bip01 Spine\"\nbonetreecollapse \"Bip01 L "
         "Hand\"\n}"},
        {"$model head mesh {\neyeball righteye \"Bip01 L Hand\" 0 0 0 eye 1 4 iris 0 1\n"
         "mouth 0 jaw \"Bip01 R Hand\" 0 1 0\n}",
         "$model head mesh_l {\neyeball righteye \"Bip01 R Hand\" 0 0 0 eye 1 -4 iris 0 1\n"
         "mouth 0 jaw \"Bip01 L Hand\" 0 1 0\n}"},
        {"$sequence grab mesh ikrule lhand touch \"Bip01 L Hand\" counterrotate \"Bip01 R Hand\" "
         "localhierarchy L_Bolt \"Bip01 L Hand\"",
         "$sequence grab mesh_l ikrule lhand touch \"Bip01 R Hand\" counterrotate \"Bip01 L "
         "Hand\" localhierarchy L_Bolt \"Bip01 R Hand\""},
        {"$animation a_grab mesh {\nalignboneto idle \"Bip01 L Hand\"\ncounterrotateto 0 90 0 "
         "\"Claw_wristR\"\n}",
         "$animation a_grab mesh_l {\nalignboneto idle \"Bip01 R Hand\"\ncounterrotateto 0 90 0 "
         "\"Claw_wristL\"\n}"},
        {"$cmdlist lockhand {\nikrule lhand touch \"Bip01 R Hand\"\nikrule rhand release\n}",
         "$cmdlist lockhand {\nikrule lhand touch \"Bip01 L Hand\"\nikrule rhand release\n}"},
        // Commands that named bones before use the same rule.
        {"$bonemerge \"Bip01 L Hand\"", "$bonemerge \"Bip01 R Hand\""},
        {"$hierarchy \"Claw_wristL\" \"Bip01 Spine\"",
         "$hierarchy \"Claw_wristR\" \"Bip01 Spine\""},
        {"$alwayscollapse \"L_Bolt\"", "$alwayscollapse \"L_Bolt\""},
        // Chain and attachment names stay.
        {"$ikchain lhand \"Bip01 L Hand\"", "$ikchain lhand \"Bip01 R Hand\""},
    };
    // The commands share one script and one run, so a command that makes the run fail takes the
    // other rows with it.
    std::string script;
    for (const Case& c : cases) script.append(c.line).append("\n");
    testing::MemoryFileSystem files;
    files.add("m.qc", script);
    // Both meshes have the same bones: "mesh" serves the model, sequence and animation rows, and
    // "phys" is the one `$collisionjoints` asks for.
    files.add("mesh.smd", mesh);
    files.add("phys.smd", mesh);
    std::string log;
    capture_log(&log);
    // The plane has its normal along x. Extended mode matters here, since a classic run would
    // leave "Bip01 L Hand" as it is.
    const Result<void> done = run({MirrorPlane{1, 0, 0, 0}, "m.qc", "", Mode::extended}, files);
    // The capture ends before the assertion: a failed `ASSERT_TRUE` returns from the test at once,
    // and the log must not go on pointing at the local string.
    capture_log(nullptr);
    ASSERT_TRUE(done) << done.error().message;

    // A copy that was not written becomes empty text, so the searches below fail with their
    // messages instead of reading a missing value.
    const std::string copy = files.contents("m_l.qc").value_or("");
    for (const Case& c : cases) {
        // The added newline ties the match to the end of a line; without it an expected "0 -1"
        // would also be found in "0 -10". Where in the copy the command stands is not checked.
        EXPECT_NE(copy.find(std::string(c.copy) + "\n"), std::string::npos)
            << c.line << "\n--- copy ---\n"
            << copy;
    }
    // The mesh has to follow the same rule as the script, or the swapped references would name the
    // wrong bones. Node numbers and parents stay and the names trade places: node 1 was the left
    // hand and is now "Bip01 R Hand".
    const std::string mirrored_mesh = files.contents("mesh_l.smd").value_or("");
    for (const char* node : {"0 \"Bip01 Spine\" -1", "1 \"Bip01 R Hand\" 0", "2 \"Bip01 L Hand\" 0",
                             "3 \"L_Bolt\" 0", "4 \"Claw_wristR\" 0", "5 \"Claw_wristL\" 0"}) {
        EXPECT_NE(mirrored_mesh.find(node), std::string::npos) << node << "\n" << mirrored_mesh;
    }
}

}  // namespace
}  // namespace ambimod
