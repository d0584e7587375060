// Faces: names of the face take their twins within their own set, rules read twin controllers
// in each other's place and signed sideways ones negated, splits and eye angles change sign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/face_names.hpp"
#include "io/log.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::crlf;
using testing::MemoryFileSystem;
using testing::qc_warning;

// The names both FaceRules tests work with, chosen to have near misses. The ranges -30 to 30 and
// -1 to 1 make eyes_rightleft and jaw_sideways signed; head_tilt with 0 to 1 and mouth_sideways
// with 0 to 0 are not. scar_R, mouth_smileL and eye_right lack a twin. AU10C has a split, so it
// stands for AU10CR and AU10CL, while AU5 with split 0 stands for one shape.
FaceNames declared_names() {
    FaceNames names;
    // The lines are given as they would stand in a model block, without line ends. A
    // flexcontroller line can declare several names, quoted or not, as the first one does with
    // both pullers.
    gather_face_lines(
        {"flexcontroller mouth range 0 1 right_puller \"left_puller\"",
         "flexcontroller eyes range -30 30 eyes_rightleft",
         "flexcontroller jaw range -1 1 jaw_sideways", "flexcontroller head range 0 1 head_tilt",
         "flexcontroller mouth range 0 0 mouth_sideways", "flexcontroller scar scar_R",
         "flexpair \"AU10C\" 1 frame 1", "flexpair AU5 0 frame 5", "flex AD30L frame 2",
         "flex AD30R frame 3", "flex mouth_smileL frame 4", "localvar right_drop left_drop",
         "eyelid upper_right f.vta lowerer 1 -0.1", "eyelid upper_left f.vta lowerer 2 -0.1",
         "eyeball eye_right b 0 0 0"},
        names);
    return names;
}

// Each case is one rule line and its copy, compared as exact text, so blanks, letter case and
// comments count as much as the names.
TEST(FaceRules, RuleLinesReadTheTwinsAndNegateSignedControllers) {
    const FaceNames names = declared_names();
    struct Case {
        const char* line;
        const char* mirrored;
    };
    // In the first case AU10CR becomes AU10CL through its flexpair, the two pullers trade places,
    // and the operators stay put. A negated controller gets its own parentheses so that the
    // operator before it still applies to the whole: -jaw_sideways becomes -(-jaw_sideways), not a
    // double minus. Names are matched without regard to case but keep the case they were written
    // in, as RIGHT_PULLER does, and max and min pass through in either case.
    const Case cases[] = {
        // Twin controllers and descriptors, found without blanks around the operators.
        {"%AU10CR = right_puller*%right_drop/(1-left_puller)",
         "%AU10CL = left_puller*%left_drop/(1-right_puller)"},
        {"%upper_right_raiser=RIGHT_PULLER", "%upper_left_raiser=LEFT_PULLER"},
        // Signed sideways controllers (a range symmetric about 0) are read negated.
        {"%AD30L = max( -jaw_sideways, 0 )", "%AD30R = max( -(-jaw_sideways), 0 )"},
        {"%AD30R = min(eyes_rightleft,0)*0.5", "%AD30L = min((-eyes_rightleft),0)*0.5"},
        {"%AD30R = head_tilt + mouth_sideways", "%AD30L = head_tilt + mouth_sideways"},
        // A one-sided reference changes sides like any other.
        {"%AD30L = %right_drop * jaw_sideways", "%AD30R = %left_drop * (-jaw_sideways)"},
        // No twin in the name's own set: the name stays.
        {"%mouth_smileL = scar_R + %upper_right", "%mouth_smileL = scar_R + %upper_left"},
        {"%left_drop = eye_right", "%right_drop = eye_right"},
        // Numbers are digits and points: a name may follow one directly.
        {"%AD30L = 0.5right_puller + 2.left_puller", "%AD30R = 0.5left_puller + 2.right_puller"},
        // Comments stay as written.
        {"%AD30L = right_puller // right_puller", "%AD30R = left_puller // right_puller"},
        {"%AD30L = right_puller ; right_puller", "%AD30R = left_puller ; right_puller"},
        {"%AD30L = right_puller # right_puller", "%AD30R = left_puller # right_puller"},
        {"%AD30L = MAX(right_puller, Min(1, left_puller))",
         "%AD30R = MAX(left_puller, Min(1, right_puller))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mirrored_flex_rule(c.line, names).text, c.mirrored) << c.line;
    }
    // The list holds controllers as the copy reads them, so right_puller is reported as
    // left_puller. jaw_sideways is negated but keeps its name, and AU10CR is a descriptor, so
    // neither is listed.
    EXPECT_EQ(
        mirrored_flex_rule("%AU10CR = right_puller * jaw_sideways", names).swapped_controllers,
        std::vector<std::string>{"left_puller"});
}

// The text passed in is whatever follows the frame number on a time line. A name is replaced when
// it is the entire comment after the # sign, and the blanks around it are kept.
TEST(FaceRules, ShapeCommentsNameTheTwinDescriptor) {
    const FaceNames names = declared_names();
    struct Case {
        const char* rest;
        const char* mirrored;
    };
    // The unchanged cases mark the limits. AU10CR+AU10CL is a combination rather than a declared
    // name, eye_right is an eyeball and not a descriptor, and upper_right without a # sign is not
    // a comment. An empty comment or an empty string comes back as it was.
    const Case cases[] = {
        {" # upper_right", " # upper_left"},
        {"\t#AU10CR  ", "\t#AU10CL  "},
        {" # upper_left_raiser", " # upper_right_raiser"},
        {" # AU10CR+AU10CL", " # AU10CR+AU10CL"},
        // A pair without a split is one shape of its own name.
        {" # AU5R", " # AU5R"},
        {" # eye_right", " # eye_right"},
        {" upper_right", " upper_right"},
        {" #  ", " #  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mirrored_shape_comment(c.rest, names), c.mirrored) << c.rest;
    }
}

// The result and the log travel together because a run can succeed and still warn, and the tests
// check both.
struct Outcome {
    Result<void> result;
    std::string log;
};

// Runs the tool on head.qc in extended mode; the copy then appears in the same file system as
// head_l.qc. The plane is written as four numbers and must be valid text, since the parsed value
// is used directly.
Outcome run_on(MemoryFileSystem& files, const char* plane) {
    std::string log;
    capture_log(&log);
    Result<void> result = run({*parse_plane(plane), "head.qc", "", Mode::extended}, files);
    // The log was given the address of a local string, so capture has to end before that string is
    // moved out.
    capture_log(nullptr);
    return {std::move(result), std::move(log)};
}

// Keeps the warnings and drops other log output, so a test can compare the exact set and order of
// warnings without depending on what else a run reports. The newline of each line is kept, to
// match the text that qc_warning builds.
std::string warnings(const std::string& log) {
    std::string lines;
    for (std::size_t at = log.find("WARN"); at != std::string::npos;
         at = log.find("WARN", at + 1)) {
        lines += log.substr(at, log.find('\n', at) + 1 - at);
    }
    return lines;
}

// Reads the copy back through the parser rather than searching its text, which also shows that the
// copy is still a valid script. The block of the first $model is returned and later ones are
// ignored; a script without one gives an empty list. The script must parse, as the result is used
// after the check.
std::vector<std::string> model_block(const std::string& script) {
    Result<QcFile> read = parse_qc(script, Mode::extended);
    EXPECT_TRUE(read);
    for (const QcCommand& command : read->commands) {
        if (command.name == "model") return command.block;
    }
    return {};
}

// A small flex file with a basis frame and one shape. The shape name stands in both the skeleton
// and the vertexanimation section, so a mirrored file has to rename it in two places. The y value
// of 2 is unaffected across x = 0 but moves when the plane faces along y.
const char* const face_vta =
    "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0 # basis\n0 0 0 0 0 0 0\n"
    "time 1 # upper_right\nend\nvertexanimation\ntime 0\n0 1 2 3 1 0 0\n"
    "time 1 # upper_right\n0 2 2 3 1 0 0\nend\n";

// Takes one block with the various kinds of face line through a whole run, then checks the script,
// the warnings and the flex file written beside it.
TEST(Faces, FaceLinesOfAModelBlock) {
    MemoryFileSystem files;
    // The two pullers have different ranges and left_puller is declared after the rules, which
    // sets up both expected warnings. The flex file is named as "face" and as "face.vta", so both
    // spellings must lead to the same file while the copy keeps each spelling.
    files.add("head.qc",
              crlf("$scale 2\n"
                   "$model head head.smd {\n"
                   "eyeball eye_right root -1.5 2 3 eye_r 1 4 iris 0.6\n"
                   "eyeball eye_left root 1.5 2 3 eye_l 1 -4 iris 0.6\n"
                   "eyelid upper_right face lowerer 1 -0.1 split 1 eyeball eye_right\n"
                   "eyelid upper_left face.vta lowerer 1 -0.1 split -0.5 eyeball eye_left\n"
                   "mouth 0 mouth root 1 1 -2\n"
                   "spherenormals skin -1 0 0\n"
                   "flexfile face {\n"
                   "flex AD30L frame 1 split 0.2\n"
                   "flex AD30R frame 1 split -0.2\n"
                   "flexpair AU12 1 frame 1\n"
                   "}\n"
                   "flexcontroller mouth range 0 1 right_puller\n"
                   "flexcontroller eyes range -30 30 eyes_rightleft\n"
                   "localvar right_drop left_drop\n"
                   "%AU12R = right_puller * %right_drop\n"
                   "%AD30L = left_puller * eyes_rightleft\n"
                   "flexcontroller mouth range 0 2 left_puller\n"
                   "}\n"));
    // The flex file's skeleton holds "root" in the identity frame: the mouth's direction
    // reverses the bone's local axis along the plane's normal.
    files.add("head.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
    files.add("face.vta", crlf(face_vta));
    const Outcome out = run_on(files, "1 0 0 0");
    ASSERT_TRUE(out.result) << out.result.error().message;
    // The lines keep their order and change in place. The first eyeball takes the twin's name, its
    // x goes from -1.5 to 1.5 and its angle from 4 to -4, but eye_r is a material and stays.
    // Splits change sign, so -0.5 becomes 0.5. The flexpair stays because it already covers both
    // sides, and the flexcontroller lines stay because the rules are what swap the controllers.
    EXPECT_EQ(model_block(*files.contents("head_l.qc")),
              (std::vector<std::string>{
                  "eyeball eye_left root 1.5 2 3 eye_r 1 -4 iris 0.6",
                  "eyeball eye_right root -1.5 2 3 eye_l 1 4 iris 0.6",
                  "eyelid upper_left face_l lowerer 1 -0.1 split -1 eyeball eye_left",
                  "eyelid upper_right face_l.vta lowerer 1 -0.1 split 0.5 eyeball eye_right",
                  "mouth 0 mouth root -1 1 -2",
                  "spherenormals skin 1 0 0",
                  "flexfile face_l {",
                  "flex AD30R frame 1 split -0.2",
                  "flex AD30L frame 1 split 0.2",
                  "flexpair AU12 1 frame 1",
                  "}",
                  "flexcontroller mouth range 0 1 right_puller",
                  "flexcontroller eyes range -30 30 eyes_rightleft",
                  "localvar left_drop right_drop",
                  "%AU12L = left_puller * %left_drop",
                  "%AD30R = right_puller * (-eyes_rightleft)",
                  "flexcontroller mouth range 0 2 left_puller",
              }));
    // The first rule reads right_puller, which is declared above it, but its copy reads
    // left_puller, which is declared below: hence the order warning. The second rule goes the
    // other way, from left_puller to right_puller, so its copy is in order and gives no warning.
    EXPECT_EQ(warnings(out.log),
              qc_warning("flexcontroller right_puller and its twin have different ranges: the "
                         "copy's rules read each with the other's range") +
                  qc_warning("flex rule \"%AU12R = right_puller * %right_drop\" reads left_puller "
                             "in the copy before its flexcontroller line declares it"));
    // The flex file is mirrored once, its shape names by the script's descriptors.
    EXPECT_EQ(*files.contents("face_l.vta"),
              "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\nskeleton\r\ntime 0 # basis\r\n"
              "0 0 0 0 0 0 0\r\ntime 1 # upper_left\r\nend\r\nvertexanimation\r\ntime 0\r\n"
              "0 -1 2 3 -1 0 0\r\ntime 1 # upper_left\r\n0 -2 2 3 -1 0 0\r\nend\r\n");
}

// Valve's heads include their shapes and rules inside the blocks: the included scripts hold the
// block's own lines, and the names they declare count for the whole model.
TEST(Faces, ScriptsIncludedInsideTheBlockContinueIt) {
    MemoryFileSystem files;
    // The last rule can be mirrored only with names from elsewhere: AU12 comes from standardflex,
    // late_left from facerules.qci, and lid_left from lids.qci, which is included by
    // facerules.qci. One include stands inside the flexfile braces and one directly in the block.
    files.add("head.qc", crlf("$model head head.smd {\n"
                              "flexcontroller mouth right_puller left_puller\n"
                              "flexfile face {\n"
                              "defaultflex frame 0\n"
                              "$include \"standardflex\"\n"
                              "}\n"
                              "$include \"facerules.qci\"\n"
                              "%AU12L = late_left * lid_left\n"
                              "}\n"));
    // The block includes this file without an extension. It is found as a .qci, and the copy's
    // include line spells out the extension.
    files.add("standardflex.qci", crlf("flexpair AU12 1 frame 1\n"));
    // right_puller is declared in the including block and not here, so this script cannot be
    // mirrored from its own lines alone. The rule for right_drop stands before the line that
    // declares late_right and late_left, which is the one order problem in this test.
    files.add("facerules.qci", crlf("// rules of the face\n"
                                    "localvar right_drop left_drop\n"
                                    "%AU12R = right_puller * %right_drop\n"
                                    "%right_drop = late_right\n"
                                    "flexcontroller x late_right late_left\n"
                                    "  $include lids.qci\n"));
    // Two levels below head.qc. Its eyelid lines name the flex file too, so the path to face.vta
    // and its copy has to work from here as well as from the block.
    files.add("lids.qci", crlf("eyelid upper_right face split 1\neyelid upper_left face split -1\n"
                               "flexcontroller lid lid_right lid_left\n"));
    files.add("head.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
    // The shape is named AU12R, a name that no line spells out: it follows from the flexpair AU12
    // with split 1 in standardflex.qci.
    files.add("face.vta",
              crlf("version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\n"
                   "time 1 # AU12R\nend\nvertexanimation\ntime 0\n0 1 2 3 1 0 0\ntime 1\nend\n"));
    const Outcome out = run_on(files, "1 0 0 0");
    ASSERT_TRUE(out.result) << out.result.error().message;
    // The included lines are not pulled into the block. It keeps its include lines, now naming the
    // copies, and the last rule shows that names from both levels were known.
    EXPECT_EQ(model_block(*files.contents("head_l.qc")),
              (std::vector<std::string>{
                  "flexcontroller mouth right_puller left_puller", "flexfile face_l {",
                  "defaultflex frame 0", "$include \"standardflex_l.qci\"", "}",
                  "$include \"facerules_l.qci\"", "%AU12R = late_right * lid_right"}));
    EXPECT_EQ(*files.contents("standardflex_l.qci"), "flexpair AU12 1 frame 1\r\n");
    // The comment line and the two blanks before the nested include survive, so an included script
    // is edited line by line and not laid out anew. The flexcontroller line keeps its order while
    // the rules around it swap.
    EXPECT_EQ(*files.contents("facerules_l.qci"),
              "// rules of the face\r\n"
              "localvar left_drop right_drop\r\n"
              "%AU12L = left_puller * %left_drop\r\n"
              "%left_drop = late_left\r\n"
              "flexcontroller x late_right late_left\r\n"
              "  $include lids_l.qci\r\n");
    EXPECT_EQ(*files.contents("lids_l.qci"),
              "eyelid upper_left face_l split -1\r\neyelid upper_right face_l split 1\r\n"
              "flexcontroller lid lid_right lid_left\r\n");
    // Only the rule before its controller's line in the same script is out of order: the
    // controllers of the including block count, and after an include those it declares, also
    // through the scripts it includes.
    EXPECT_EQ(warnings(out.log),
              qc_warning("flex rule \"%right_drop = late_right\" reads late_left in the copy "
                         "before its flexcontroller line declares it"));
    // The shape names of the flex file are known from the included script.
    EXPECT_NE(files.contents("face_l.vta")->find("time 1 # AU12L"), std::string::npos);
}

// An included script holds lines of the block: a brace it does not open ends nothing.
TEST(Faces, AnIncludedScriptThatClosesTheBlockIsAnError) {
    MemoryFileSystem files;
    files.add("head.qc", crlf("$model head head.smd {\n$include rules.qci\n}\n"));
    files.add("rules.qci", crlf("localvar a\n}\n"));
    files.add("head.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
    const Outcome out = run_on(files, "1 0 0 0");
    ASSERT_FALSE(out.result);
    // The error names the included script and the line within it, not the $include line in
    // head.qc, so the user is sent to the stray brace.
    EXPECT_EQ(out.result.error().message,
              "rules.qci, line 2: Could not parse QC file: End of file");
    // The failure leaves no copy of the included script behind.
    EXPECT_FALSE(files.contents("rules_l.qci"));
}

// Across another plane the face is no longer exact: positions still follow the plane, the rest
// stays as written, and one warning says so.
TEST(Faces, AnotherPlaneReflectsPositionsOnly) {
    // Two models with face lines are used so that the single warning expected below also shows
    // that it is given once per run, not once per model.
    MemoryFileSystem files;
    // Eye positions are in $scale units: the plane lies 2 units from their origin.
    files.add("head.qc", crlf("$scale 2\n"
                              "$model head head.smd {\n"
                              "eyeball eye_right root 0 -1.5 3 eye_r 1 4 iris 0.6\n"
                              "eyelid upper_right face split 1 eyeball eye_right\n"
                              "eyelid upper_left face split -1\n"
                              "mouth 0 mouth root 0 1 -2\n"
                              "flexcontroller mouth right_puller left_puller\n"
                              "%upper_right = right_puller\n"
                              "}\n"
                              "$model body body.smd {\n"
                              "eyeball eye_left root 0 1.5 3 eye_l 1 -4 iris 0.6\n"
                              "}\n"));
    files.add("head.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
    files.add("body.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
    files.add("face.vta", crlf(face_vta));
    // The plane is y = -1, so a position y becomes -y - 2 in model units. With $scale 2 the eye
    // positions count the plane as y = -2, so there y becomes -y - 4.
    const Outcome out = run_on(files, "0 1 0 1");
    ASSERT_TRUE(out.result) << out.result.error().message;
    // The eye's y goes from -1.5 to 1.5 - 4 = -2.5. The mouth holds a direction, so its y just
    // changes sign, from 1 to -1, without the plane's offset. Names, splits, angles and the rule
    // are as written, though the flex file is still mirrored and the eyelid lines point to face_l.
    EXPECT_EQ(model_block(*files.contents("head_l.qc")),
              (std::vector<std::string>{
                  "eyeball eye_right root 0 -2.5 3 eye_r 1 4 iris 0.6",
                  "eyelid upper_right face_l split 1 eyeball eye_right",
                  "eyelid upper_left face_l split -1", "mouth 0 mouth root 0 -1 -2",
                  "flexcontroller mouth right_puller left_puller", "%upper_right = right_puller"}));
    EXPECT_EQ(warnings(out.log),
              qc_warning("the face is mirrored exactly only across x = 0: its names, splits, eye "
                         "angles and flex rules are kept as written"));
    // The basis bone moves from y 0 to -2 and the vertices from 2 to -4. Normals are directions
    // and take no offset: their y of 0 is negated and printed as -0. The shape stays upper_right
    // because the eyelid lines kept their names too.
    EXPECT_EQ(*files.contents("face_l.vta"),
              "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\nskeleton\r\ntime 0 # basis\r\n"
              "0 0 -2 0 0 0 0\r\ntime 1 # upper_right\r\nend\r\nvertexanimation\r\ntime 0\r\n"
              "0 1 -4 3 1 -0 0\r\ntime 1 # upper_right\r\n0 2 -4 3 1 -0 0\r\nend\r\n");
}

// Each case puts one face line in an otherwise valid model, so the outcome depends on that line
// alone.
TEST(Faces, BadNumbersInFaceLinesAreErrors) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Extended mode accepts a number with characters after it, so the bad words here do not begin
    // with one: "x", "four", and a lone sign or point without digits. The message names both the
    // value and the kind of line. A null message marks a line that must be accepted.
    const Case cases[] = {
        {"eyeball e root 1 x 3 eye 1 4 iris 1", "Could not parse position in eyeball line"},
        {"eyeball e root 1 2 3 eye 1 four iris 1", "Could not parse angle in eyeball line"},
        {"eyelid upper_right face split s", "Could not parse split in eyelid line"},
        {"flex a frame 1 split", nullptr},  // no number after split: nothing to negate
        {"flex a frame 1 split -", "Could not parse split in flex line"},
        {"mouth 0 m root 0 1 z", "Could not parse direction in mouth line"},
        {"spherenormals skin 1 2 .", "Could not parse position in spherenormals line"},
    };
    for (const Case& c : cases) {
        // A new file system per case matters for the last check: the accepted line writes
        // head_l.qc, which would otherwise still be there when a later case expects no copy.
        MemoryFileSystem files;
        files.add("head.qc", crlf(std::string("$model head head.smd {\n") + c.line + "\n}\n"));
        files.add("head.smd", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"));
        // Present for every case, so that a missing flex file cannot be the reason an eyelid line
        // fails.
        files.add("face.vta", crlf(face_vta));
        const Outcome out = run_on(files, "1 0 0 0");
        // The accepted case leaves early, since the checks below need a failed run.
        if (c.message == nullptr) {
            EXPECT_TRUE(out.result) << c.line;
            continue;
        }
        ASSERT_FALSE(out.result) << c.line;
        EXPECT_EQ(out.result.error().message, std::string("head.qc: ") + c.message) << c.line;
        // A bad number fails the run before the script's copy is written, so no half-mirrored
        // script is left for a compiler to pick up.
        EXPECT_FALSE(files.contents("head_l.qc")) << c.line;
    }
}

}  // namespace
}  // namespace ambimod
