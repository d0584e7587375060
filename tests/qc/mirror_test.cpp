/*
 * Drives the rewriting of single QC commands for a mirrored model and compares the resulting
 * arguments, block lines, queued files and log text exactly. Rows in tables are turned into
 * commands and handed to mirror_qc_command, through the helper mirror() where its default settings
 * are enough and directly where a test needs a mode, a file system or the list of files that are
 * not mirrored. The call edits the command in place and adds to a QcReferences, so a test works on
 * a copy of its row. Log capture points at a local string and has to be switched off before that
 * string is gone. Two further groups call collect_animation_names and rewrite_file_reference on
 * their own, since the sequence and file rules rest on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/log.hpp"
#include "io/path.hpp"
#include "qc/mirror.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

// Normal along x and offset 0: reflection negates the first coordinate, so an attachment at 1 2 3
// is expected at -1 2 3.
const MirrorPlane x_plane{1.0f, 0.0f, 0.0f, 0.0f};
// Queued paths start with this directory, but the names written back into the command do not: head
// is queued under base and becomes plain head_l.smd in the arguments.
constexpr std::string_view base = "base";

using testing::native;

std::string warning(std::string_view message) {
    return testing::qc_warning(message);
}

// What one call leaves behind, kept together so that a test can look at the edited command even
// after an error. It carries the files to mirror but not the not_mirrored list; a test that needs
// that list has to hold its own QcReferences.
struct Mirrored {
    Result<void> result;
    QcCommand command;
    std::vector<std::string> queued;
    std::string log;
};

// Takes the command by value because mirror_qc_command changes it in place; the row it came from
// stays as it was for the comparison. Only plane and base are given in the context, so its other
// members keep their defaults.
Mirrored mirror(QcCommand command, const MirrorPlane& plane = x_plane,
                const AnimationNames& names = {}) {
    Mirrored out;
    QcReferences references;
    // The log is written into out, a local object, so capture must end before the function
    // returns; otherwise later messages would go through a pointer to a string that may no longer
    // exist.
    capture_log(&out.log);
    out.result = mirror_qc_command(command, {plane, base}, names, references);
    capture_log(nullptr);
    // Moved only after the call, and whether or not it succeeded, so out.command shows the command
    // as the call left it.
    out.command = std::move(command);
    out.queued = std::move(references.to_mirror);
    return out;
}

using Strings = std::vector<std::string>;

// A command for the tables: arguments and block may be left out.
struct Cmd {
    std::string name;
    Strings args{};
    Strings block{};
    // Implicit, so that a row can be passed straight to mirror() or placed in a list of QcCommand.
    // It copies the three members and leaves the verbatim text empty.
    operator QcCommand() const { return {name, args, block}; }
};

// One row of the main table. Leaving out queued or log is an expectation too: the test then
// demands that nothing was queued or logged.
struct MirrorCase {
    const char* name;
    Cmd in;
    Cmd out;  // the name always stays; only args and block are compared
    Strings queued{};
    std::string log{};
};

// In the expected paths a | marks a join. The directory of a reference is kept as written and only
// the separator before the file name is put in anew: meshes/x.dmx gives the copy meshes|x_l.dmx,
// while the queue gets base|meshes/x.dmx. A command with too few arguments is not an error: it
// stays unchanged, queues nothing and logs a warning. The wording is compared exactly, and model
// shares the $body text just as collisionmodel shares the $collisionjoints text.
const std::vector<MirrorCase>& mirror_cases() {
    // For a sequence, the second argument decides if there is one; otherwise the first block line
    // does, and a group in that place gives a warning even if a file follows. An argument is cut
    // at the blank, so "walk cycle.smd" becomes walk_l.smd, whereas a block line keeps its other
    // text and has the file replaced wherever it stands as a whole word: for file a, {a} changes
    // but xa and a.b do not.
    static const std::vector<MirrorCase> cases = {
        {"body",
         {"body", {"head", "head"}},
         {"", {"head", "head_l.smd"}},
         {native("base|head.smd")}},
        {"body keeps its extension and directory",
         {"Body", {"a", "meshes/x.dmx", "extra"}},
         {"", {"a", native("meshes|x_l.dmx"), "extra"}},
         {native("base|meshes/x.dmx")}},
        {"model",
         {"MODEL", {"a", "b\\c"}},
         {"", {"a", native("b|c_l.smd")}},
         {native("base|b\\c.smd")}},
        {"body too short",
         {"body", {"head"}},
         {"", {"head"}},
         {},
         warning("$body command is missing arguments")},
        {"model too short",
         {"model", {}},
         {"", {}},
         {},
         warning("$body command is missing arguments")},
        {"collisionmodel",
         {"collisionmodel", {"phys"}, {"$mass 10"}},
         {"", {"phys_l.smd"}, {"$mass 10"}},
         {native("base|phys.smd")}},
        {"collisionjoints",
         {"CollisionJoints", {"ragdoll.smd"}},
         {"", {"ragdoll_l.smd"}},
         {native("base|ragdoll.smd")}},
        {"collisionmodel too short",
         {"collisionmodel", {}},
         {"", {}},
         {},
         warning("$collisionjoints command is missing arguments")},
        {"animation",
         {"animation", {"a_idle", "anims/idle"}},
         {"", {"a_idle", native("anims|idle_l.smd")}},
         {native("base|anims/idle.smd")}},
        {"animation too short",
         {"animation", {"a_idle"}},
         {"", {"a_idle"}},
         {},
         warning("$animation command is missing arguments")},
        {"include without extension queues it as written",
         {"include", {"arms"}},
         {"", {"arms_l.qci"}},
         {native("base|arms")}},
        {"include",
         {"include", {"../shared/x.qci"}},
         {"", {native("../shared|x_l.qci")}},
         {native("base|../shared/x.qci")}},
        {"include too short",
         {"include", {}},
         {"", {}},
         {},
         warning("$include command is missing arguments")},
        {"bodygroup",
         {"BodyGroup",
          {"arms"},
          {"blank", "studio", "studio \"arms.smd\" // old", "{ event 1 2 }", "StUdIo hands x"}},
         {"",
          {"arms"},
          {"blank", "studio", "studio \"arms_l.smd\"", "{ event 1 2 }", "studio \"hands_l.smd\""}},
         {native("base|arms.smd"), native("base|hands.smd")}},
        {"sequence naming an animation",
         {"sequence", {"idle", "IDLE_Anim"}},
         {"", {"idle", "IDLE_Anim"}}},
        {"sequence naming a file",
         {"sequence", {"run", "run_anim", "fps", "30"}},
         {"", {"run", "run_anim_l.smd", "fps", "30"}},
         {native("base|run_anim.smd")}},
        {"sequence argument split at a blank",
         {"sequence", {"idle", "walk cycle.smd"}},
         {"", {"idle", "walk_l.smd"}},
         {native("base|walk.smd")}},
        {"sequence file in the block",
         {"sequence", {"idle"}, {"\"idle.smd\" loop", "fps 30"}},
         {"", {"idle"}, {"\"idle_l.smd\" loop", "fps 30"}},
         {native("base|idle.smd")}},
        {"sequence block line: every occurrence",
         {"sequence", {"idle"}, {"\"w.smd\" // w.smd"}},
         {"", {"idle"}, {"\"w_l.smd\" // w_l.smd"}},
         {native("base|w.smd")}},
        {"sequence block line: whole words only",
         {"sequence", {"idle"}, {"\"a\" data {a} xa a.b\ta"}},
         {"", {"idle"}, {"\"a_l.smd\" data {a_l.smd} xa a.b\ta_l.smd"}},
         {native("base|a.smd")}},
        {"sequence argument wins over the block",
         {"sequence", {"idle", "idle.smd", "fps", "30"}, {"x.smd"}},
         {"", {"idle", "idle_l.smd", "fps", "30"}, {"x.smd"}},
         {native("base|idle.smd")}},
        {"sequence with a group as the first block line",
         {"sequence", {"idle"}, {"{ event 1 2 }", "a.smd"}},
         {"", {"idle"}, {"{ event 1 2 }", "a.smd"}},
         {},
         warning("$sequence command has invalid animation/smd parameter")},
        {"sequence whose file begins with a brace",
         {"sequence", {"idle", "\"{x}\" y"}},
         {"", {"idle", "\"{x}\" y"}}},
        {"sequence without arguments",
         {"sequence", {}, {"a.smd"}},
         {"", {}, {"a.smd"}},
         {},
         warning("$sequence command is missing arguments")},
        {"sequence with one argument and no block",
         {"sequence", {"idle"}},
         {"", {"idle"}},
         {},
         warning("$sequence command is missing arguments")},
        {"modelname without directory",
         {"modelname", {"v_pistol"}},
         {"", {native("left_handed|v_pistol_l.mdl")}}},
        {"modelname with directory",
         {"modelname", {"weapons/v_pistol.mdl"}},
         {"", {native("weapons|left_handed|v_pistol_l.mdl")}}},
        {"modelname keeps its own separators",
         {"ModelName", {"weapons\\arccw\\c.MDL", "x"}},
         {"", {native("weapons\\arccw|left_handed|c_l.MDL"), "x"}}},
        {"modelname at the root",
         {"modelname", {"/m.mdl"}},
         {"", {native("/left_handed|m_l.mdl")}}},
        {"modelname too short",
         {"modelname", {}},
         {"", {}},
         {},
         warning("$modelname command is missing arguments")},
        {"bonemerge left to right",
         {"bonemerge", {"ValveBiped.Bip01_L_Hand"}},
         {"", {"ValveBiped.Bip01_R_Hand"}}},
        {"bonemerge without side",
         {"bonemerge", {"ValveBiped.weapon_bone"}},
         {"", {"ValveBiped.weapon_bone"}}},
        {"bonemerge too short",
         {"bonemerge", {}},
         {"", {}},
         {},
         warning("$bonemerge command is missing arguments")},
        {"attachment",
         {"attachment", {"muzzle", "ValveBiped.Bip01_R_Hand", "1", "2", "3"}},
         {"", {"muzzle", "ValveBiped.Bip01_L_Hand", "-1", "2", "3"}}},
        {"attachment numbers rewritten in float text",
         {"attachment", {"a", "", "-6.110000", "1e-7", "0.000000", "absolute"}},
         {"", {"a", "", "6.11", "0.0000001", "0", "absolute"}}},
        {"attachment with two values after rotate",
         {"attachment", {"a", "b", "1", "2", "3", "rotate", "10", "20"}},
         {"", {"a", "b", "-1", "2", "3", "rotate", "10", "20"}}},
        {"attachment too short",
         {"attachment", {"a", "b", "1", "2"}},
         {"", {"a", "b", "1", "2"}},
         {},
         warning("$attachment command is missing arguments")},
        {"other commands stay",
         {"includemodel", {"anims.mdl"}, {"x.smd"}},
         {"", {"anims.mdl"}, {"x.smd"}}},
        {"cdmaterials stays", {"cdmaterials", {"models\\weapons\\"}}, {"", {"models\\weapons\\"}}},
    };
    return cases;
}

TEST(QcMirror, RewritesEachCommand) {
    // Lower case, the form collect_animation_names produces. The row with IDLE_Anim shows that the
    // lookup ignores case: it is taken as an animation and kept, while run_anim is not in the set
    // and is treated as a file.
    const AnimationNames names{"idle_anim"};
    for (const MirrorCase& c : mirror_cases()) {
        SCOPED_TRACE(c.name);
        Mirrored m = mirror(c.in, x_plane, names);
        // ASSERT leaves the whole test, so an unexpected error also stops the remaining rows; the
        // EXPECT lines below report a mismatch and let the loop go on.
        ASSERT_TRUE(m.result) << m.result.error().message;
        // Compared with the input, since the name in c.out is blank. Spelling such as Body or
        // MODEL must survive although commands are matched without regard to case.
        EXPECT_EQ(m.command.name, c.in.name);
        EXPECT_EQ(m.command.args, c.out.args);
        EXPECT_EQ(m.command.block, c.out.block);
        EXPECT_EQ(m.queued, c.queued);
        EXPECT_EQ(m.log, c.log);
    }
}

TEST(QcMirror, MacroIsKeptWithAWarningInExtendedMode) {
    // Backslashes, a CR LF pair and $name$ markers are included so that any tidying of the macro
    // text would show in the comparison.
    const std::string body = " walk name \\\\\r\n$sequence $name$ \"$name$\"";
    for (const Mode mode : {Mode::classic, Mode::extended}) {
        // A macro has no arguments or block here; its whole text sits in the fourth member,
        // verbatim.
        QcCommand command{"DefineMacro", {}, {}, body};
        QcReferences references;
        std::string log;
        capture_log(&log);
        const Result<void> result =
            mirror_qc_command(command, {x_plane, base, mode}, {}, references);
        // Switched off before ASSERT_TRUE, which can return from the test and destroy log while
        // capture still points at it.
        capture_log(nullptr);
        ASSERT_TRUE(result);
        EXPECT_EQ(command.verbatim, body);
        EXPECT_TRUE(references.to_mirror.empty());
        // Both modes keep the body, but only extended mode reports it, and it names the macro by
        // the first word of the body, walk.
        EXPECT_EQ(log, mode == Mode::classic
                           ? ""
                           : warning("$definemacro walk is kept as written: its body is not "
                                     "mirrored"));
    }
}

// Inputs that make the call fail, in contrast to a command that is merely too short, which
// succeeds with a warning. The split matters for sequence: no file argument at all is a warning,
// but a quoted empty one is an error.
TEST(QcMirror, FatalErrors) {
    struct Case {
        Cmd in;
        std::string message;
        // The lower-level parse messages beneath the main one; empty for a missing file name,
        // where there is nothing further to report.
        Strings causes;
    };
    const std::string offset = "Could not parse offset in $attachment command";
    const std::string rotation = "Could not parse rotation in $attachment command";
    // The three arguments after the bone are read as the offset before any rotate word is looked
    // for. With "1", "2", "rotate" the word itself falls in the third place, so the error is about
    // the offset and not the rotation.
    const Case cases[] = {
        {{"body", {"a", ""}}, "missing file name", {}},
        {{"body", {"a", "."}}, "missing file name", {}},
        {{"animation", {"a", "x/.."}}, "missing file name", {}},
        {{"include", {""}}, "missing file name", {}},
        {{"sequence", {"idle", "\"\""}}, "missing file name", {}},
        {{"bodygroup", {"b"}, {"studio \"\""}}, "missing file name", {}},
        {{"modelname", {""}}, "missing file name", {}},
        {{"modelname", {"models/.."}}, "missing file name", {}},
        {{"attachment", {"a", "b", "1", "x", "3"}}, offset, {"invalid float literal"}},
        {{"attachment", {"a", "b", "1", "2", ""}},
         offset,
         {"cannot parse float from empty string"}},
        {{"attachment", {"a", "b", "1", "2", "rotate", "1", "2", "3"}},
         offset,
         {"invalid float literal"}},
        {{"attachment", {"a", "b", "1", "2", "3", "ROTATE", "1", "y", "3"}},
         rotation,
         {"invalid float literal"}},
    };
    for (const Case& c : cases) {
        // The last argument tells apart rows of the same command. The check for an empty list
        // comes first because back() on an empty vector is undefined.
        SCOPED_TRACE(c.in.name + " " + (c.in.args.empty() ? "" : c.in.args.back()));
        Mirrored m = mirror(c.in);
        ASSERT_FALSE(m.result);
        EXPECT_EQ(m.result.error().message, c.message);
        EXPECT_EQ(m.result.error().causes, c.causes);
        // A fatal error travels in the result alone; nothing may be logged as well.
        EXPECT_EQ(m.log, "");
    }
}

TEST(QcMirror, AttachmentRotation) {
    // Plane x = 0: pitch and yaw change sign, roll keeps its value before 180 is added; the
    // last digits are those of the 32-bit arithmetic.
    struct Case {
        MirrorPlane plane;
        Strings in;
        Strings out;
    };
    // With the x plane, 10 20 30 becomes -10.000001 -20 210, the roll being 30 + 180. With the z
    // plane the yaw stays 20 and the roll is 180 - 30 = 150. The word rotate is found in any case
    // and after options such as absolute and rigid. Only the first one is handled: a second rotate
    // 1 2 3 stays, as does a trailing x. A negated zero is written as -0.
    const Case cases[] = {
        {x_plane,
         {"m", "b", "1", "2", "3", "rotate", "10", "20", "30", "x"},
         {"m", "b", "-1", "2", "3", "rotate", "-10.000001", "-20", "210", "x"}},
        {{0.0f, 0.0f, 1.0f, 0.0f},
         {"m", "b", "1", "2", "3", "Rotate", "10", "20", "30"},
         {"m", "b", "1", "2", "-3", "Rotate", "-10.000001", "20", "150"}},
        {x_plane,
         {"a", "", "-6.110000", "0", "48", "absolute", "rigid", "rotate", "0", "-89.37", "-90"},
         {"a", "", "6.11", "0", "48", "absolute", "rigid", "rotate", "-0", "89.37", "90"}},
        {x_plane,
         {"a", "b", "0", "0", "0", "rotate", "90", "0", "0", "rotate", "1", "2", "3"},
         {"a", "b", "0", "0", "0", "rotate", "-90", "-0", "180", "rotate", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        Mirrored m = mirror(Cmd{"attachment", c.in}, c.plane);
        ASSERT_TRUE(m.result) << m.result.error().message;
        EXPECT_EQ(m.command.args, c.out);
    }
}

TEST(QcMirror, AttachmentIgnoresThePlaneOffset) {
    // The attachment hangs on a bone: a plane off the origin mirrors it as the parallel plane
    // through the origin does.
    const Cmd command{"attachment", {"m", "b", "1", "2", "3", "rotate", "10", "20", "30"}};
    Mirrored through_origin = mirror(command);
    // The second value equals 0 but has its sign bit set. Results are compared as text, so even a
    // different last digit or a stray minus sign would fail.
    for (float d : {5.0f, -0.0f}) {
        Mirrored shifted = mirror(command, MirrorPlane{1.0f, 0.0f, 0.0f, d});
        ASSERT_TRUE(shifted.result);
        EXPECT_EQ(shifted.command.args, through_origin.command.args) << "d = " << d;
    }
    // Reflection in a z plane that did count the 7 would give 11 or -17 for the third number,
    // depending on the sign convention; -3 is the reflection through the origin.
    Mirrored plain = mirror(Cmd{"attachment", {"m", "b", "1", "2", "3"}}, {0.0f, 0.0f, 1.0f, 7.0f});
    EXPECT_EQ(plain.command.args, (Strings{"m", "b", "1", "2", "-3"}));
}

TEST(QcMirror, MirroringTwiceGivesTheOffsetBack) {
    // The normal has length 1, as 0.36 + 0.64 = 1, and is tilted so that x and z mix. For 1.5 -2 4
    // the dot product is 0.6 * 1.5 + 0.8 * 4 = 4.1, so the first pass gives about -3.42 -2 -2.56
    // and the second leads back to the start.
    const MirrorPlane plane{0.6f, 0.0f, 0.8f, 0.0f};
    Mirrored once = mirror(Cmd{"attachment", {"m", "b", "1.5", "-2", "4"}}, plane);
    Mirrored twice = mirror(once.command, plane);
    ASSERT_TRUE(twice.result);
    for (int i = 0; i < 3; ++i) {
        const float original[3] = {1.5f, -2.0f, 4.0f};
        // Index 2 skips the attachment name and the bone. The numbers have gone through 32-bit
        // arithmetic and text twice, hence a tolerance and not an exact comparison.
        EXPECT_NEAR(std::strtof(twice.command.args[2 + i].c_str(), nullptr), original[i], 1e-5f);
    }
}

// The command name is matched in any case but as a whole, so animations does not count. An
// animation without arguments is skipped, while one with a name alone is collected although
// mirroring that command would warn.
TEST(CollectAnimationNames, FirstArgumentsLowerCased) {
    const QcFile script{std::vector<QcCommand>{
        Cmd{"animation", {"IDLE_Anim", "idle.smd"}},
        Cmd{"Animation", {"single"}},
        Cmd{"animation", {}},
        Cmd{"sequence", {"seq", "file.smd"}},
        Cmd{"ANIMATION", {"idle_anim", "other.smd"}},
        Cmd{"animations", {"nope"}},
    }};
    // IDLE_Anim and idle_anim fall together once lower-cased, so five animation commands in the
    // script's various spellings and lengths do not mean five names; two remain.
    EXPECT_EQ(collect_animation_names(script), (AnimationNames{"idle_anim", "single"}));
}

TEST(RewriteFileReference, NamesTheCopyAndQueuesTheFile) {
    struct Case {
        std::string_view reference;
        std::string_view default_extension;
        std::string copy;
        std::string queued;
    };
    // The default extension is added only where the name has none. A leading dot does not start an
    // extension, so .hidden gets .smd, but the final dot of model. counts as one and nothing is
    // added. A trailing slash or /. is dropped before the name is taken. Absolute references, with
    // a leading slash or a drive, are queued without base in front.
    const Case cases[] = {
        {"head", "smd", "head_l.smd", native("base|head.smd")},
        {"head.dmx", "smd", "head_l.dmx", native("base|head.dmx")},
        {"Head.SMD", "smd", "Head_l.SMD", native("base|Head.SMD")},
        {"arms", "qci", "arms_l.qci", native("base|arms.qci")},
        {"meshes/head", "smd", native("meshes|head_l.smd"), native("base|meshes/head.smd")},
        {"a/./b", "smd", native("a/.|b_l.smd"), native("base|a/./b.smd")},
        {"head/", "smd", "head_l.smd", native("base|head.smd")},
        {"head/.", "smd", "head_l.smd", native("base|head.smd")},
        {"model.", "smd", "model_l.", native("base|model.")},
        {".hidden", "smd", ".hidden_l.smd", native("base|.hidden.smd")},
        {"/abs/head", "smd", native("/abs|head_l.smd"), "/abs/head.smd"},
        {"C:\\m", "smd", "C:\\m_l.smd", "C:\\m.smd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        Strings queued;
        Result<std::string> copy =
            rewrite_file_reference(c.reference, c.default_extension, base, queued);
        ASSERT_TRUE(copy) << copy.error().message;
        EXPECT_EQ(*copy, c.copy);
        // Braces around one string make a list of one entry, so the check also fails if the file
        // is queued twice.
        EXPECT_EQ(queued, Strings{c.queued});
    }
}

TEST(RewriteFileReference, WithoutFileNameQueuesNothing) {
    // A drive alone, a root, and paths ending in . or .. have no last part that could carry the _l
    // suffix.
    for (std::string_view reference : {"", ".", "..", "a/..", "/", "C:"}) {
        Strings queued;
        Result<std::string> copy = rewrite_file_reference(reference, "smd", base, queued);
        ASSERT_FALSE(copy) << reference;
        EXPECT_EQ(copy.error().message, "missing file name");
        // A failed call must leave the caller's queue untouched, or a file without a name would be
        // passed on for mirroring.
        EXPECT_TRUE(queued.empty());
    }
}

// Extended mode's reference rules: the further files of a blend sequence, an $include without
// extension, and kinds of file that are not mirrored. Which files exist decides some of them.
TEST(QcMirror, ExtendedReferences) {
    // Stands in for the disk, so the rows depend only on the paths added here. The contents are
    // empty because the expectations turn on whether a path exists.
    testing::MemoryFileSystem files;
    // fps.smd and act_x.smd exist on purpose: they show that an option word or an activity is
    // recognised before any file of that name is considered.
    for (const char* path : {"base/b1.smd", "base/b2.smd", "base/b3.smd", "base/act_x.smd",
                             "base/fps.smd", "base/plain", "base/part.qci"}) {
        files.add(path, "");
    }
    struct Case {
        const char* name;
        Cmd in;
        Strings args;  // after mirroring
        Strings queued;
        Strings not_mirrored{};
        std::string log{};
    };
    // Here b1 becomes b1_l without an extension, unlike the main table, where run_anim becomes
    // run_anim_l.smd. A word can also use up the one after it: b2 is skipped after FPS as its
    // argument and after ACT_X as its weight, though b2.smd exists, and b3 is then examined as
    // usual. An include without extension gets .qci in the copy either way, but queues part.qci or
    // plain according to which file exists.
    const Case cases[] = {
        {"every further file of a blend, each in its own form",
         {"sequence", {"s", "b1", "b2", "b3.smd", "blend", "X", "0", "1"}},
         {"s", "b1_l", "b2_l", "b3_l.smd", "blend", "X", "0", "1"},
         {native("base|b1.smd"), native("base|b2.smd"), native("base|b3.smd")}},
        {"a number is passed over",
         {"sequence", {"s", "b1", "1", "b2"}},
         {"s", "b1_l", "1", "b2_l"},
         {native("base|b1.smd"), native("base|b2.smd")}},
        {"an option's argument is no file, in any case",
         {"sequence", {"s", "b1", "FPS", "b2"}},
         {"s", "b1_l", "FPS", "b2"},
         {native("base|b1.smd")}},
        {"an option word is no file even when its file exists",
         {"sequence", {"s", "b1", "fps"}},
         {"s", "b1_l", "fps"},
         {native("base|b1.smd")}},
        {"an activity and its weight are no files",
         {"sequence", {"s", "b1", "ACT_X", "b2", "b3"}},
         {"s", "b1_l", "ACT_X", "b2", "b3_l"},
         {native("base|b1.smd"), native("base|b3.smd")}},
        {"a group is passed over",
         {"sequence", {"s", "b1", "{ event 1 }", "b2"}},
         {"s", "b1_l", "{ event 1 }", "b2_l"},
         {native("base|b1.smd"), native("base|b2.smd")}},
        {"an animation name is no file",
         {"sequence", {"s", "b1", "Walk", "b2"}},
         {"s", "b1_l", "Walk", "b2_l"},
         {native("base|b1.smd"), native("base|b2.smd")}},
        {"a word without a file is passed over",
         {"sequence", {"s", "b1", "missing", "b2"}},
         {"s", "b1_l", "missing", "b2_l"},
         {native("base|b1.smd"), native("base|b2.smd")}},
        {"a sequence of an animation may name further files",
         {"sequence", {"s", "walk", "b2"}},
         {"s", "walk", "b2_l"},
         {native("base|b2.smd")}},
        {"include without extension reads the qci",
         {"include", {"part"}},
         {"part_l.qci"},
         {native("base|part.qci")}},
        {"include of a name that exists as written",
         {"include", {"plain"}},
         {"plain_l.qci"},
         {native("base|plain")}},
        {"a kind that is not mirrored stays",
         {"body", {"b", "head.obj"}},
         {"b", "head.obj"},
         {},
         {native("base|head.obj")},
         testing::qc_warning("$body command names head.obj, a kind of file that is not mirrored")},
        {"an include of another kind stays",
         {"Include", {"notes.txt"}},
         {"notes.txt"},
         {},
         {native("base|notes.txt")},
         testing::qc_warning(
             "$Include command names notes.txt, a kind of file that is not mirrored")},
    };
    // Matches both walk and Walk in the rows, and in either case the words after it are still
    // examined as possible files.
    const AnimationNames names{"walk"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QcCommand command = c.in;
        QcReferences references;
        std::string log;
        capture_log(&log);
        Result<void> result =
            mirror_qc_command(command, {x_plane, base, Mode::extended, &files}, names, references);
        // Ends the capture before the assertion below can leave the test and destroy log.
        capture_log(nullptr);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(command.args, c.args);
        EXPECT_EQ(references.to_mirror, c.queued);
        EXPECT_EQ(references.not_mirrored, c.not_mirrored);
        EXPECT_EQ(log, c.log);
    }
}

}  // namespace
}  // namespace ambimod
