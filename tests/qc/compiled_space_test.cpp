// Extended mode: what the compiler reads in the compiled model's space (boxes, eye and
// illumination positions, a sequence's rotate and origin) under the compile transform of the
// script tree, the files of a sequence, references without an extension, and hit groups.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/model_context.hpp"
#include "io/log.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "run/model_gathering.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using Strings = std::vector<std::string>;
using testing::MemoryFileSystem;
using testing::qc_warning;

// For plane texts known to be valid: the parsed value is dereferenced without a check. The text
// holds the normal and then d, and the normal need not have length 1, as "3 4 0 0" shows.
MirrorPlane plane(std::string_view text) {
    return *parse_plane(text);
}

// The model context of a script tree of one script, as the look-ahead gathers it.
ModelContext gathered(std::string_view script) {
    // An empty script leaves the context as constructed, which is what the rows with no script of
    // their own run under.
    ModelContext model;
    Result<QcFile> parsed = parse_qc(testing::crlf(script), Mode::extended);
    EXPECT_TRUE(parsed) << script;
    // EXPECT does not stop the function, so the guard keeps a failed parse from being
    // dereferenced; the test is then already marked as failed.
    if (parsed) gather_script(*parsed, model);
    return model;
}

// What a test can check after mirroring one command: whether it succeeded, the command as
// rewritten, the files it asks to have mirrored, and the log text.
struct Mirrored {
    Result<void> result;
    QcCommand command;
    Strings queued;
    std::string log;
};

// One command of `line` (a script line) mirrored in extended mode.
Mirrored mirror(std::string_view line, const MirrorPlane& p, const ModelContext& model,
                MemoryFileSystem* files = nullptr) {
    Mirrored out;
    Result<QcFile> parsed = parse_qc(testing::crlf(line), Mode::extended);
    // The line must hold exactly one command, which may carry a block over several lines. The
    // check reports a bad line, and the next statement returns early so that front() is not called
    // on an empty list.
    EXPECT_TRUE(parsed && parsed->commands.size() == 1) << line;
    if (!parsed || parsed->commands.empty()) return out;
    // A copy, because the parsed script is read again below for its animation names and mirroring
    // changes the command in place.
    out.command = parsed->commands.front();
    QcReferences references;
    capture_log(&out.log);
    // A null files pointer means that no word can be looked up as a file. The first file of a
    // $sequence is still renamed then, as the rows with "a" and "a_l" show.
    out.result = mirror_qc_command(out.command, {p, "", Mode::extended, files, &model},
                                   collect_animation_names(*parsed), references);
    capture_log(nullptr);
    // Moved out before the local references object goes away; the strings then belong to the
    // result.
    out.queued = std::move(references.to_mirror);
    return out;
}

// One row: a script that sets the compile transform, a plane, and a command line mirrored under
// both. The script is gathered apart from the command, so a row about $origin itself has to give
// that command in both.
struct Case {
    const char* name;
    std::string_view script;  // the script tree's compile transform
    std::string_view plane;
    std::string_view in;
    Strings args;  // after mirroring
    // Left empty where no warning may appear. Rows whose values are kept because the transform is
    // not known do expect one, so keeping a value silently fails.
    std::string log = {};
};

// Boxes: corners reflected across (R·n̂)·y + c = 0, R = Rz(90° + θ), c = n̂·o + s·d (static prop:
// c = s·d − (R·n̂)·o); under a plane of an axis through the origin the numbers only change sign.
const Case box_cases[] = {
    {"x = 0 is the compiled model's y = 0: y negated, its ends exchanged",
     "",
     "1 0 0 0",
     "$bbox -18.178 -21.835 -66.251 42.516 13.396 0.771",
     {"-18.178", "-13.396", "-66.251", "42.516", "21.835", "0.771"}},
    {"y = 0 is the compiled model's x = 0",
     "",
     "0 1 0 0",
     "$cbox -1 -2 -3 4 5 6",
     {"-4", "-2", "-3", "1", "5", "6"}},
    {"numbers negated as written, zeros unsigned",
     "",
     "-1 0 0 0",
     "$bbox -0.000 -2.50 -0 +4 2.500 0.0",
     {"0.000", "-2.500", "0", "+4", "2.50", "0.0"}},
    {"z is not turned: z = -10 gives z' = -z - 20",
     "",
     "0 0 1 10",
     "$bbox -0 -2 -3 4 5 6",
     {"0", "-2", "-26", "4", "5", "-17"}},
    {"x = -5 is the compiled model's y = -5: y' = -y - 10",
     "",
     "1 0 0 5",
     "$clampworldspace -1 -2 -3 4 5 6",
     {"-1", "-15", "-3", "4", "-8", "6"}},
    {"oblique: normal (0.6, 0.8, 0) turns to (-0.8, 0.6, 0)",
     "",
     "3 4 0 0",
     "$bbox 0 0 0 1 1 1",
     {"-0.2800001", "0", "0", "0.96000004", "1.24", "1"}},
    {"$origin offset: c = n.o = 2, y' = -y - 4",
     "$origin 2 3 4\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-9", "-3", "4", "-2", "6"}},
    {"$scale: c = s.d = 10, y' = -y - 20",
     "$scale 2\n",
     "1 0 0 5",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-25", "-3", "4", "-18", "6"}},
    {"$scale through the origin changes nothing",
     "$scale 2\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-5", "-3", "4", "2", "6"}},
    {"$staticprop: c = s.d - (Rn).o = -3, y' = 6 - y",
     "$staticprop\n$origin 2 3 4\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "1", "-3", "4", "8", "6"}},
    {"$origin angle 90: the compiled model's x = 0",
     "$origin 0 0 0 90\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-4.0000005", "-2.0000002", "-3", "1.0000001", "5", "6"}},
    {"min above max is sorted",
     "",
     "1 0 0 0",
     "$bbox 4 5 6 -1 -2 -3",
     {"-1", "-5", "-3", "4", "2", "6"}},
    {"six zeros stay as written",
     "$origin 2 3 4\n",
     "1 0 0 0",
     "$bbox 0 -0 0.0 0 0 0",
     {"0", "-0", "0.0", "0", "0", "0"}},
    {"too few numbers",
     "",
     "1 0 0 0",
     "$bbox 1 2 3 4 5",
     {"1", "2", "3", "4", "5"},
     qc_warning("$bbox command is missing arguments")},

    // Eyes and illumination: turned by 90° only, so reflected across (Rz(θ)·n̂)·e + c = 0.
    {"eyes under x = 0", "", "1 0 0 0", "$eyeposition 1.50 -0.0 70", {"-1.50", "0.0", "70"}},
    {"eyes: c = n.o = 2 gives x' = -x - 4",
     "$origin 2 3 4\n",
     "1 0 0 0",
     "$eyeposition 1 2 70",
     {"-5", "2", "70"}},
    {"eyes: c = s.d = 10 gives x' = -x - 20",
     "$scale 2\n",
     "1 0 0 5",
     "$illumposition 1 2 70",
     {"-21", "2", "70"}},
    {"eyes: $origin angle 90 turns the plane to y = 0",
     "$origin 0 0 0 90\n",
     "1 0 0 0",
     "$eyeposition 1 2 70",
     {"1.0000001", "-1.9999999", "70"}},
    {"eyes: oblique", "", "3 4 0 0", "$eyeposition 1 0 0", {"0.27999997", "-0.96000004", "0"}},
    {"eyes of zeros stay", "", "1 0 0 5", "$eyeposition 0.000 0 -0", {"0.000", "0", "-0"}},
    {"illumination on a bone lies in the bone's frame (z reversed by a bone of no rest pose)",
     "",
     "1 0 0 0",
     "$illumposition 1 2 3 \"bone\"",
     {"1", "2", "-3", "bone"}},
    {"eyes too short",
     "",
     "1 0 0 0",
     "$eyeposition 1 2",
     {"1", "2"},
     qc_warning("$eyeposition command is missing arguments")},

    // The compile transform is unknown: values stay, each with a warning.
    {"$upaxis",
     "$upaxis Y\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$bbox command is kept as written: $upaxis turns the compiled model")},
    {"$origin twice",
     "$origin 1 0 0\n$origin 1 0 0\n",
     "1 0 0 0",
     "$eyeposition 1 2 3",
     {"1", "2", "3"},
     qc_warning("$eyeposition command is kept as written: $origin is set more than once")},
    {"$scale twice",
     "$scale 1\n$scale 2\n",
     "1 0 0 0",
     "$cbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$cbox command is kept as written: $scale is set more than once")},
    {"$scale after the first mesh",
     "$body b x\n$scale 2\n",
     "1 0 0 0",
     "$cbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$cbox command is kept as written: $scale follows the first model or sequence "
                "command")},
    {"$origin after the first sequence",
     "$sequence s x\n$origin 1 0 0\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$bbox command is kept as written: $origin follows the first model or sequence "
                "command")},
    {"$origin offset and $scale",
     "$origin 1 0 0\n$scale 2\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$bbox command is kept as written: $origin has an offset and $scale is not 1")},
    {"a sequence with its own angles",
     "$sequence s x angles 0 90 0\n",
     "1 0 0 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-3", "4", "5", "6"},
     qc_warning("$bbox command is kept as written: $sequence has its own angles")},
    {"an animation with its own scale",
     "$animation a x {\nscale 2\n}\n",
     "1 0 0 0",
     "$eyeposition 1 2 3",
     {"1", "2", "3"},
     qc_warning("$eyeposition command is kept as written: $animation has its own scale")},
    {"$origin angle and $scale 1 are known",
     "$origin 0 0 0 90\n$scale 1\n$body b x\n",
     "0 0 1 0",
     "$bbox -1 -2 -3 4 5 6",
     {"-1", "-2", "-6", "4", "5", "3"}},

    // $origin stays; a warning gives the plane through the compiled model's origin.
    {"$origin off the plane",
     "$origin -2.80527 0 0\n",
     "1 0 0 0",
     "$origin -2.80527 0 0",
     {"-2.80527", "0", "0"},
     qc_warning("$origin puts the mirror plane 2.80527 units from the compiled model's origin; "
                "-p \"1 0 0 2.80527\" mirrors across the origin")},
    {"$origin of a static prop: c = -(Rn).o",
     "$staticprop\n$origin 2 3 4\n",
     "1 0 0 0",
     "$origin 2 3 4",
     {"2", "3", "4"},
     qc_warning("$origin puts the mirror plane 3 units from the compiled model's origin; "
                "-p \"1 0 0 3\" mirrors across the origin")},
    {"$origin with the plane through it",
     "$origin 0 5 1\n",
     "1 0 0 0",
     "$origin 0 5 1",
     {"0", "5", "1"}},
    {"$origin without offset",
     "$origin 0 0 0 90\n",
     "1 0 0 4",
     "$origin 0 0 0 90",
     {"0", "0", "0", "90"}},

    // A sequence's rotate: 2θ₀ − θ under a vertical plane through the compiled origin.
    {"rotate negated as written",
     "",
     "1 0 0 0",
     "$sequence s \"a\" rotate 90.0",
     {"s", "a_l", "rotate", "-90.0"}},
    {"rotate about $origin's angle",
     "$origin 0 0 0 30\n",
     "0 1 0 0",
     "$sequence s \"a\" ROTATE 90",
     {"s", "a_l", "ROTATE", "-30"}},
    {"rotate equal to $origin's angle",
     "$origin 0 0 0 30\n",
     "0 1 0 0",
     "$animation s \"a\" rotate 30",
     {"s", "a_l", "rotate", "30"}},
    {"rotate under a horizontal plane",
     "",
     "0 0 1 5",
     "$sequence s \"a\" rotate 90",
     {"s", "a_l", "rotate", "90"}},
    {"rotate under an oblique plane",
     "",
     "3 0 4 0",
     "$sequence s \"a\" rotate 90",
     {"s", "a_l", "rotate", "90"},
     qc_warning("$sequence option rotate is kept as written: the mirror plane is not vertical "
                "through the compiled model's origin")},
    {"rotate under a plane off the origin",
     "",
     "1 0 0 5",
     "$sequence s \"a\" rotate 90",
     {"s", "a_l", "rotate", "90"},
     qc_warning("$sequence option rotate is kept as written: the mirror plane is not vertical "
                "through the compiled model's origin")},
    {"rotate with $upaxis",
     "$upaxis y\n",
     "1 0 0 0",
     "$sequence s \"a\" rotate 90",
     {"s", "a_l", "rotate", "90"},
     qc_warning("$sequence option rotate is kept as written: $upaxis turns the compiled model")},
    {"rotate without its angle",
     "",
     "1 0 0 0",
     "$sequence s \"a\" rotate",
     {"s", "a_l", "rotate"},
     qc_warning("$sequence command is missing arguments")},

    // A sequence's origin: reflected with M₀ when d = 0 and n̂·o = 0.
    {"origin under x = 0",
     "",
     "1 0 0 0",
     "$sequence s \"a\" fps 30 origin 1 2.0 -0",
     {"s", "a_l", "fps", "30", "origin", "-1", "2.0", "0"}},
    {"origin: $origin offset on the plane",
     "$origin 2 0 0\n",
     "0 1 0 0",
     "$animation s \"a\" origin 1 2 3",
     {"s", "a_l", "origin", "1", "-2", "3"}},
    {"origin: oblique through the origin",
     "",
     "3 4 0 0",
     "$animation s \"a\" origin 1 0 0",
     {"s", "a_l", "origin", "0.27999997", "-0.96000004", "0"}},
    {"origin: $origin offset off the plane",
     "$origin 2 0 0\n",
     "1 0 0 0",
     "$sequence s \"a\" origin 1 2 3",
     {"s", "a_l", "origin", "1", "2", "3"},
     qc_warning("$sequence option origin is kept as written: the mirror plane does not pass "
                "through the model's origin")},
    {"origin: plane off the origin",
     "",
     "1 0 0 5",
     "$sequence s \"a\" origin 1 2 3",
     {"s", "a_l", "origin", "1", "2", "3"},
     qc_warning("$sequence option origin is kept as written: the mirror plane does not pass "
                "through the model's origin")},

    // Hit groups of the two sides.
    {"hbox of the left arm",
     "",
     "1 0 0 0",
     "$hbox 4 b 0 0 0 1 1 1",
     {"5", "b", "0", "0", "-1", "1", "1", "0"}},
    {"hgroup of the right leg", "", "1 0 0 0", "$hgroup 7 b", {"6", "b"}},
    {"hgroup of the left leg", "", "1 0 0 0", "$hgroup 6 b", {"7", "b"}},
    {"hgroup of the right arm", "", "1 0 0 0", "$hgroup 5 b", {"4", "b"}},
    {"hgroup of the head", "", "1 0 0 0", "$hgroup 1 b", {"1", "b"}},
    {"hgroup that is not a number", "", "1 0 0 0", "$hgroup 4x b", {"4x", "b"}},
};

// Worked for $scale 2 and plane "1 0 0 5": the normal turns to y and c = 2 · 5 = 10, so y' = -y -
// 20 and the range -2 to 5 becomes -25 to -18. As a static prop with $origin 2 3 4, c = -3 and y'
// = 6 - y, which gives 1 to 8.
TEST(CompiledSpace, EachRule) {
    // The oblique row needs more than the two given corners. Reflecting (0, 0) and (1, 1) alone
    // would give x from 0 to 0.68, while the corners (1, 0) and (0, 1) reach -0.28 and 0.96, the
    // range expected.
    for (const Case& c : box_cases) {
        SCOPED_TRACE(c.name);
        // The context comes from the row's script alone. For rotate it supplies θ₀: with $origin 0
        // 0 0 30 an angle of 90 becomes 2 · 30 - 90 = -30, and an angle of 30 stays 30.
        const ModelContext model = gathered(c.script);
        Mirrored m = mirror(c.in, plane(c.plane), model);
        ASSERT_TRUE(m.result) << m.result.error().message;
        // Compared as text, which pins down more than the value: "-2.50" changes places with
        // "2.500" and both keep their digits, whereas numbers that had to be calculated appear in
        // the shortest form of a float, such as -4.0000005.
        EXPECT_EQ(m.command.args, c.args);
        // A row for $origin expects its numbers unchanged but a hint in the log. With $origin
        // -2.80527 0 0 and d = 0 the plane is 2.80527 off, and a d of 2.80527 cancels that.
        EXPECT_EQ(m.log, c.log);
    }
}

// Runs the same rows in classic mode, where the numbers of boxes, eyes and sequence options, and
// the sides of hit groups, have to stay as they were read.
TEST(CompiledSpace, ClassicModeLeavesThemAlone) {
    for (const Case& c : box_cases) {
        SCOPED_TRACE(c.name);
        Result<QcFile> parsed = parse_qc(testing::crlf(c.in), Mode::classic);
        ASSERT_TRUE(parsed);
        // The parsed script keeps the original words, and this copy is the one rewritten; the two
        // are compared below.
        QcCommand command = parsed->commands.front();
        QcReferences references;
        std::string log;
        capture_log(&log);
        // No files and no model context are passed, so classic mode has to manage with the plane
        // alone.
        ASSERT_TRUE(
            mirror_qc_command(command, {plane(c.plane), "", Mode::classic}, {}, references));
        capture_log(nullptr);
        // Classic $sequence and $animation rewrite the file alone.
        if (c.in.starts_with("$sequence") || c.in.starts_with("$animation")) {
            // Classic mode writes the extension out, giving "a_l.smd" for "a", while in extended
            // mode the same reference becomes "a_l".
            EXPECT_EQ(command.args[1], "a_l.smd");
            // The first two words are the name and the file. From the third on, options such as
            // rotate and origin must be the words that were read.
            EXPECT_EQ(Strings(command.args.begin() + 2, command.args.end()),
                      Strings(parsed->commands.front().args.begin() + 2,
                              parsed->commands.front().args.end()));
        } else {
            EXPECT_EQ(command.args, parsed->commands.front().args);
            // Even a command with missing arguments, which gives a warning in extended mode, is
            // passed over in silence here.
            EXPECT_EQ(log, "");
        }
    }
}

TEST(CompiledSpace, WordsThatAreNoNumbersAreFatal) {
    struct Bad {
        std::string_view in;
        std::string message;
    };
    // One row for each kind of number read in the compiled space: box, eye position, illumination
    // position, rotate and origin. The message names the command as well as the part that could
    // not be read.
    const Bad cases[] = {
        {"$clampworldspace 1 2 3 4 5 six", "Could not parse box in $clampworldspace command"},
        {"$eyeposition 1 x 3", "Could not parse position in $eyeposition command"},
        {"$illumposition 1 2 z", "Could not parse position in $illumposition command"},
        {"$sequence s \"a\" rotate right", "Could not parse rotate in $sequence command"},
        {"$animation s \"a\" origin 1 2 up", "Could not parse origin in $animation command"},
    };
    // With $upaxis in the script, a readable $bbox, $eyeposition or rotate is kept with a warning.
    // A word that is no number must fail even so, and not slip through because its value would
    // have been kept.
    const ModelContext model = gathered("$upaxis Y\n");  // parsed before anything is kept
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.in);
        Mirrored m = mirror(b.in, plane("1 0 0 0"), model);
        ASSERT_FALSE(m.result);
        EXPECT_EQ(m.result.error().message, b.message);
        // The outer message says where reading failed, and the list of causes holds the number
        // parser's own reason, here a single entry.
        EXPECT_EQ(m.result.error().causes, Strings{"invalid float literal"});
    }
}

// Every file a sequence names, wherever it stands: further files of GoldSrc blends among the
// options, Source grids on the block lines. Only words that name an existing file count.
TEST(SequenceFiles, EveryFileOfTheCommandAndItsBlock) {
    // The names are picked to collide with words of the commands: loop.smd, 30.smd, xr.smd and
    // walk.smd exist, yet "loop", "30", "xr" and "walk" must be read as a flag, a number, an
    // option's argument and a sequence name.
    MemoryFileSystem files;
    for (const char* path : {"a1.smd", "a2.smd", "a3.smd", "a4.smd", "run_NW.smd", "run_N.smd",
                             "run_NE.smd", "run_W.smd", "run_C.smd", "run_E.smd", "idle.smd",
                             "loop.smd", "30.smd", "xr.smd", "walk.smd", "e.smd"}) {
        // Empty contents are enough, because the test is about which names exist and nothing is
        // mirrored from the files.
        files.add(path, "");
    }
    // Makes "walk" and "run_e" known names of a sequence and an animation. In the grid row, run_E
    // therefore stays as written and is not queued although run_E.smd exists, which also shows
    // that case is ignored.
    const ModelContext model = gathered("$sequence walk w\n$declareanimation run_e\n");
    // Expectations are split into the words of the command line, the block lines and the queue,
    // since a file may be named in either of the first two and ends up in the third.
    struct Sequence {
        const char* name;
        std::string_view in;
        Strings args;
        Strings block;
        Strings queued;
        std::string log = {};
    };
    // In the second row a2 stands where blend takes its arguments and a3 inside the braces of an
    // event, so both stay although their files exist; a1 and a4 are renamed. In the grid row
    // "idle" stays inside nested braces and is renamed once they have closed.
    const Sequence cases[] = {
        // The yaw blend (axis 1) exchanges the pairs: the copy's files at -25 are the mirrored
        // files at 25.
        {"four-way blend",
         "$sequence \"tap\" \"a1\" \"a2\" blend XR -25 25 \"a3\" \"a4\" blend YR -25 25",
         {"tap", "a3_l", "a4_l", "blend", "XR", "-25", "25", "a1_l", "a2_l", "blend", "YR", "-25",
          "25"},
         {},
         {"a1.smd", "a2.smd", "a3.smd", "a4.smd"}},
        {"flags, numbers, option arguments and names are no files",
         "$sequence s a1.smd loop fps 30 xr blend 30 a2 xr walk { event 1 a3 } a4",
         {"s", "a1_l.smd", "loop", "fps", "30", "xr", "blend", "30", "a2", "xr", "walk",
          "{  event 1 a3  }", "a4_l"},
         {},
         {"a1.smd", "a4.smd"},
         qc_warning("pose parameter 30 is kept as written: whether the mirror reverses "
                    "it is not known")},
        {"Source grid in the block",
         "$sequence run {\n\"run_NW\" \"run_N\" \"run_NE\"\n\"run_W\" \"run_C\" run_E\n"
         "blendwidth 3 blend move_x -1 1\n{ event 1 2 idle }\n{\nidle\n}\nidle fps 30\n}",
         {"run"},
         {"\"run_NW_l\" \"run_N_l\" \"run_NE_l\"", "\"run_W_l\" \"run_C_l\" run_E",
          "blendwidth 3 blend move_x -1 1", "{ event 1 2 idle }", "{", "idle", "}",
          "idle_l fps 30"},
         {"run_NW.smd", "run_N.smd", "run_NE.smd", "run_W.smd", "run_C.smd", "idle.smd"}},
        {"file on the command line, more in the block",
         "$sequence s \"idle\" {\n  fps 30 rotate 90 idle\n  \"a1\"\n}",
         {"s", "idle_l"},
         {"fps 30 rotate -90 idle_l", "\"a1_l\""},
         {"idle.smd", "idle.smd", "a1.smd"}},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        // The file system is passed here, so that further words of a command can be tested for
        // being files.
        Mirrored m = mirror(c.in, plane("1 0 0 0"), model, &files);
        ASSERT_TRUE(m.result) << m.result.error().message;
        EXPECT_EQ(m.command.args, c.args);
        // A renamed word on a block line keeps its quotes, or its lack of them, and the rest of
        // the line keeps its text; the indent before "fps" is already gone after parsing.
        EXPECT_EQ(m.command.block, c.block);
        // The queue follows the order of the script as read, not as written: the four-way blend
        // queues a1 to a4 although its copy starts with a3_l. A file named twice is queued twice,
        // as idle is in the last row.
        EXPECT_EQ(m.queued, c.queued);
        EXPECT_EQ(m.log, c.log);
    }
}

// References keep their form: without an extension the copy has none, the file queued has one.
TEST(ModelFileReferences, KeepTheirForm) {
    MemoryFileSystem files;
    // The only file that exists. The second word "b2" of a $sequence needs it to count as a file,
    // while "b1" in first place is taken as a file without being found.
    files.add("b2.smd", "");
    const ModelContext model;
    struct Reference {
        std::string_view in;
        Strings args;
        Strings block;
        Strings queued;
    };
    // The extension added for the queue depends on the command: .smd for meshes and animations,
    // .vta for a flexfile, .qci for an $include. One that was written is kept in its own case, so
    // "rocket.SMD" gives "rocket_l.SMD". The $include row is the exception to the rule above: its
    // copy gets the extension written out, "parts_l.qci".
    const Reference cases[] = {
        {"$body \"rocket\" \"rocket\"", {"rocket", "rocket_l"}, {}, {"rocket.smd"}},
        {"$body b \"rocket.SMD\"", {"b", "rocket_l.SMD"}, {}, {"rocket.SMD"}},
        {"$model m \"models/head\" {\nflexfile \"face\"\n}",
         {"m", "models/head_l"},
         {"flexfile \"face_l\""},
         {"models/head.smd", "face.vta"}},
        {"$animation a \"anims/idle\"", {"a", "anims/idle_l"}, {}, {"anims/idle.smd"}},
        {"$sequence s \"b1\" \"b2\"", {"s", "b1_l", "b2_l"}, {}, {"b1.smd", "b2.smd"}},
        {"$sequence s {\n\"b1\" fps 30\n}", {"s"}, {"\"b1_l\" fps 30"}, {"b1.smd"}},
        {"$collisionmodel \"phys\" {\n$mass 10\n}", {"phys_l"}, {"$mass 10"}, {"phys.smd"}},
        {"$collisionjoints \"ragdoll\"", {"ragdoll_l"}, {}, {"ragdoll.smd"}},
        {"$bodygroup g {\nstudio \"arm\"\nblank\n}",
         {"g"},
         {"studio \"arm_l\"", "blank"},
         {"arm.smd"}},
        {"$lod 10 {\nreplacemodel \"body\" \"body_lod1\"\n}",
         {"10"},
         {"replacemodel \"body_l\" \"body_lod1_l\""},
         {"body.smd", "body_lod1.smd"}},
        {"$shadowlod {\nreplacemodel body \"body_shadow.smd\"\n}",
         {},
         {"replacemodel body_l \"body_shadow_l.smd\""},
         {"body.smd", "body_shadow.smd"}},
        {"$include \"parts\"", {"parts_l.qci"}, {}, {"parts.qci"}},
    };
    for (const Reference& c : cases) {
        SCOPED_TRACE(c.in);
        Mirrored m = mirror(c.in, plane("1 0 0 0"), model, &files);
        ASSERT_TRUE(m.result) << m.result.error().message;
        EXPECT_EQ(m.command.args, c.args);
        // Words on the command line are compared without quotes and block lines with them, so here
        // a rewritten reference must keep the quotes it had.
        EXPECT_EQ(m.command.block, c.block);
        // The queue names the source files, with no "_l": these are to be read, and the names in
        // the command are those of the copies.
        EXPECT_EQ(m.queued, c.queued);
    }
}

// --- Whole runs on files in memory.

const std::string mesh =
    "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\nskeleton\r\ntime 0\r\n"
    "0 0 0 0 0 0 0\r\nend\r\n";

// Result and log of a whole run; the files written are looked up in the file system that was
// passed in.
struct Outcome {
    Result<void> result;
    std::string log;
};

// Runs the program's driver in extended mode on a script held in memory. The output goes into the
// same file system as the input, so a test reads the copies from the object it handed over.
Outcome run_on(MemoryFileSystem& files, const std::string& input, std::string_view p) {
    Outcome out;
    capture_log(&out.log);
    out.result = run({plane(p), input, "", Mode::extended}, files);
    capture_log(nullptr);
    return out;
}

// A GoldSrc script names every file without an extension; a four-way blend names four.
TEST(CompiledSpaceRun, GoldSrcScriptWithoutExtensions) {
    // Unlike the tests above, this one goes through reading the script, queueing its files and
    // writing the copies, so a name without an extension has to resolve at each of these steps.
    MemoryFileSystem files;
    files.add("m.qc",
              "$modelname \"v_rocket.mdl\"\n$body \"studio\" \"rocket\"\n"
              "$sequence \"tap\" \"a1\" \"a2\" blend XR -25 25 \"a3\" \"a4\" blend YR -25 25\n"
              "$sequence \"idle\" \"idle\" fps 15 loop\n");
    for (const char* name : {"rocket.smd", "a1.smd", "a2.smd", "a3.smd", "a4.smd", "idle.smd"}) {
        // The same one-bone mesh serves for every name, since the checks below are about which
        // files are written and not about their geometry.
        files.add(name, mesh);
    }
    Outcome out = run_on(files, "m.qc", "1 0 0 0");
    ASSERT_TRUE(out.result) << out.result.error().message;
    // The script is compared as a whole, so words that must not change are covered as well: the
    // body name "studio", the sequence name "idle" beside the file "idle", and the flag loop. In
    // "tap" the pairs trade places, a3_l and a4_l now coming first.
    EXPECT_EQ(files.contents("m_l.qc"),
              "$modelname \"" + testing::native("left_handed|v_rocket_l.mdl") +
                  "\"\n$body \"studio\" \"rocket_l\"\n"
                  "$sequence \"tap\" \"a3_l\" \"a4_l\" blend XR -25 25 \"a1_l\" \"a2_l\" blend YR "
                  "-25 25\n"
                  "$sequence \"idle\" \"idle_l\" fps 15 loop\n");
    // The exchange in the blend concerns the script alone. Each source still gives a copy under
    // its own name, a1.smd to a1_l.smd, and all six must exist.
    for (const char* copy :
         {"rocket_l.smd", "a1_l.smd", "a2_l.smd", "a3_l.smd", "a4_l.smd", "idle_l.smd"}) {
        EXPECT_TRUE(files.contents(copy)) << copy;
    }
}

// An included script's commands count where the $include stands: the look-ahead reads scripts
// breadth first, yet a $scale included before the first mesh applies to every mesh.
TEST(CompiledSpaceRun, IncludedCommandsCountWhereTheIncludeStands) {
    // A script and the part it includes, arranged so that reading the two files one after the
    // other would give a different order of commands than following the $include in place.
    struct Tree {
        const char* name;
        std::string main;
        std::string part;
        std::string bbox;  // the numbers of the mirrored $bbox of the main script
        std::string log;   // its warnings
    };
    // The plane has d = 5. In the first tree $scale 2 counts, c is 10 and y' = -y - 20, so -2 to 5
    // becomes -25 to -18. In the third, $origin 1 0 0 puts the plane 1 + 5 = 6 units off, and d =
    // -1 would cancel the offset.
    const Tree trees[] = {
        {"$scale included before the mesh",
         "$include \"part\"\n$body b arm\n$bbox -1 -2 -3 4 5 6\n", "$scale 2\n",
         "-1 -25 -3 4 -18 6", ""},
        {"$scale included after the mesh", "$body b arm\n$include \"part\"\n$bbox -1 -2 -3 4 5 6\n",
         "$scale 2\n", "-1 -2 -3 4 5 6",
         qc_warning("$bbox command is kept as written: $scale follows the first model or "
                    "sequence command")},
        {"a mesh included before $origin",
         "$include \"part\"\n$origin 1 0 0\n$bbox -1 -2 -3 4 5 6\n", "$body b arm\n",
         "-1 -2 -3 4 5 6",
         // The $origin still moves what is read after it.
         qc_warning("$origin puts the mirror plane 6 units from the compiled model's origin; "
                    "-p \"1 0 0 -1\" mirrors across the origin") +
             qc_warning("$bbox command is kept as written: $origin follows the first model or "
                        "sequence command")},
        {"$origin after the first sequence",
         "$include \"part\"\n$origin 1 0 0\n$bbox -1 -2 -3 4 5 6\n",
         "$body b arm\n$sequence s arm\n", "-1 -2 -3 4 5 6",
         qc_warning("$bbox command is kept as written: $origin follows the first model or "
                    "sequence command")},
    };
    for (const Tree& t : trees) {
        SCOPED_TRACE(t.name);
        // A new file system for each tree, so that a copy written for one cannot satisfy the check
        // of the next.
        MemoryFileSystem files;
        files.add("m.qc", t.main);
        // The main script says "part" with no extension, and the file found for it is part.qci.
        files.add("part.qci", t.part);
        files.add("arm.smd", mesh);
        Outcome out = run_on(files, "m.qc", "1 0 0 5");
        ASSERT_TRUE(out.result) << out.result.error().message;
        // The run has succeeded at this point, so the mirrored script is expected to exist and is
        // dereferenced directly.
        const std::string script = *files.contents("m_l.qc");
        // The line break is part of the text searched for, so the box must end after its sixth
        // number and the whole line has to match.
        EXPECT_NE(script.find("$bbox " + t.bbox + "\n"), std::string::npos) << script;
        std::string warnings;
        // Collects the warnings alone from a log that may hold other lines too. A piece runs from
        // the word WARN up to and including its line break, the form in which the expected text is
        // put together.
        for (std::size_t at = out.log.find("WARN"); at != std::string::npos;
             at = out.log.find("WARN", at + 1)) {
            warnings += out.log.substr(at, out.log.find('\n', at) + 1 - at);
        }
        // Joined text is compared, so the number and the order of the warnings count: in the third
        // tree the one for $origin must come before the one for $bbox, as the commands do.
        EXPECT_EQ(warnings, t.log);
    }
}

}  // namespace
}  // namespace ambimod
