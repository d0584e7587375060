// Controls the game sets by meaning, extended mode: pose parameters, blends, blend layers, GoldSrc
// blends and controllers, on small scripts with a skeleton, run through the driver. A replica of
// the engines' blend lookup then checks the copy: at −v it must weigh its animations as the
// original does at v for every control the mirror reverses, and at v for the others, on these
// scripts and on the corpus scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/model_context.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/disk_file_system.hpp"
#include "io/log.hpp"
#include "qc/macros.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "qc/sequence_options.hpp"
#include "run/driver.hpp"
#include "run/model_gathering.hpp"
#include "support/corpus_support.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_support.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFileSystem;

// SMD x = 0 is the compiled model's left–right plane (y = 0), SMD y = 0 its front–back plane and
// z = 0 its up–down plane.
const MirrorPlane left_right{1, 0, 0, 0};
// For these three planes the component along the axis must be exactly 1, because reversed_by picks
// its set of names by comparing with 1.0f.
const MirrorPlane front_back{0, 1, 0, 0};
const MirrorPlane up_down{0, 0, 1, 0};
// A unit normal (0.36 + 0.64 = 1) with parts along two axes, so it reverses no single axis and
// reversed_by gives an empty set for it.
const MirrorPlane oblique{0.6f, 0.8f, 0, 0};

// Pelvis, spine and head on the plane (frames of the model's axes); arms, hands and fingers on
// each side, related as Biped rigs relate their sides (local z reversed). The hands turn 0.5 rad
// about their arm's z, so their frames are oblique to the plane; the thumbs turn back to the
// model's axes but for a quarter turn about z, which a GoldSrc YR controller follows.
const std::string skeleton =
    "version 1\nnodes\n0 \"pelvis\" -1\n1 \"spine\" 0\n2 \"head\" 1\n3 \"Arm_L\" 1\n"
    "4 \"Arm_R\" 1\n5 \"Hand_L\" 3\n6 \"Hand_R\" 4\n7 \"Finger_L\" 5\n8 \"Finger_R\" 6\n"
    "9 \"Thumb_L\" 5\n10 \"Thumb_R\" 6\nend\n"
    "skeleton\ntime 0\n0 0 0 40 0 0 0\n1 0 0 10 0 0 0\n2 0 0 20 0 0 0\n3 10 0 15 0 0 0\n"
    "4 -10 0 15 0 3.14159265 0\n5 5 0 0 0 0 0.5\n6 5 0 0 0 0 0.5\n7 3 0 0 0 0 0\n"
    "8 3 0 0 0 0 0\n9 3 1 0 0 0 1.0707963\n10 3 1 0 0 0 1.0707963\nend\ntriangles\nskin\n0 0 0 0 0 "
    "0 1 0 0\n0 1 0 0 0 0 1 1 0\n"
    "0 0 1 0 0 0 1 0 1\nend\n";

// Every script of a case begins with the mesh that gives the rest pose.
const std::string mesh_line = "$body body skeleton\n";

// What a run leaves behind: its outcome, its warnings and the file system, which holds the
// originals and the copies the driver wrote beside them. Tests read the copies from there by path.
struct Copy {
    Result<void> result;
    std::string warnings;  // the WARN lines of the log
    std::unique_ptr<MemoryFileSystem> files = std::make_unique<MemoryFileSystem>();
};

// The script "m.qc" (after the mesh line) and `extra` scripts, mirrored by the driver; the
// files t1 … t4 are animations beside them.
Copy mirror_model(const std::string& script, const MirrorPlane& plane,
                  const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // The two empty braces stand for result and warnings; files is left to its default
    // initialiser, so there is a file system to fill on the next line.
    Copy out{{}, {}};
    out.files->add("skeleton.smd", skeleton);
    for (const char* animation : {"t1.smd", "t2.smd", "t3.smd", "t4.smd"}) {
        // The animations have the skeleton's own content, so they differ by name alone. The tests
        // follow them through the copy by those names.
        out.files->add(animation, skeleton);
    }
    out.files->add("m.qc", mesh_line + script);
    for (const auto& [path, text] : extra) out.files->add(path, text);
    std::string log;
    // The log is given the address of a local string, so the capture must be ended before this
    // function returns; nothing between the two calls may return early.
    capture_log(&log);
    out.result = run({plane, "m.qc", "", Mode::extended}, *out.files);
    capture_log(nullptr);
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        // For a last line without a line end, end is npos and the count becomes very large; substr
        // cuts it at the end of the log, and start then moves to the log's size, which ends the
        // loop.
        const std::string line = log.substr(start, end - start);
        // Other log lines are dropped, and each warning gets its line end back so that the text
        // can be compared with joined results of warned.
        if (line.starts_with("WARN")) out.warnings += line + "\n";
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
}

QcFile read_script(std::string text) {
    normalise_line_ends(text);
    Result<QcFile> script = parse_qc(text, Mode::extended);
    // A text that does not read marks the test failed but does not stop it: the caller gets an
    // empty script and goes on. An ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(script) << text;
    return script ? std::move(*script) : QcFile{};
}

// A command as its words: "$name args… { block words… | … }"; macro definitions left out.
std::string words_of(const QcCommand& command) {
    // Block lines are cut into words and joined by single blanks, with a bar between lines: the
    // lines skeleton_l and "blend aim_yaw 30 -60" give { skeleton_l | blend aim_yaw 30 -60 }.
    // Quotes and spacing are lost on purpose of comparison, so a case's expected copy is written
    // without them.
    std::string out = "$" + command.name;
    for (const std::string& arg : command.args) out += " " + arg;
    // Without block lines no braces are written, so an empty block and no block look the same.
    if (command.block.empty()) return out;
    out += " {";
    for (std::size_t i = 0; i < command.block.size(); ++i) {
        if (i > 0) out += " |";
        for (const std::string& word : word_list(command.block[i]).words) out += " " + word;
    }
    return out + " }";
}

// The copy's commands after its mesh line, one a line.
std::string copy_words(const Copy& run, std::string_view path = "m_l.qc") {
    const std::optional<std::string> text = run.files->contents(path);
    if (!text) return "(no copy)";
    std::string out;
    const QcFile script = read_script(*text);
    // In the main copy the first command is the mesh line that mirror_model put there, so it is
    // skipped. An included script has no such line and is shown from its first command.
    for (std::size_t i = path == "m_l.qc" ? 1 : 0; i < script.commands.size(); ++i) {
        if (equals_ignoring_case(script.commands[i].name, "definemacro")) continue;
        out += words_of(script.commands[i]) + "\n";
    }
    return out;
}

// Cases with several warnings join these results with a plus, so each must be a whole log line
// with its line end, as mirror_model collects them.
std::string warned(std::string_view message) {
    return testing::qc_warning(message);
}

// Warnings left out of a case mean that the run must give none, not that they go unchecked.
struct Case {
    const char* name;
    std::string script;
    MirrorPlane plane;
    std::string copy;  // words_of each command after the mesh line
    std::string warnings = {};
};

// Built at the first call and shared by two tests: one compares the words of the copy, the other
// weighs the animations of the same scripts. A new case must satisfy both, so a name the mirror
// reverses must also stand in reversed_by.
const std::vector<Case>& cases() {
    // Layer edges are negated and taken in reverse order, so 0 1 2 2 becomes -2 -2 -1 0. Step
    // edges need more, as a layer is on at its start and off at its end. The window -1 -1 -1 0
    // would become 0 1 1 1 and be off at 1, so its end is moved out to 3. The window 0 0 1 1 is on
    // at 0 and off at 1, so its mirror is shifted by 0.0002 to be on at 0 and off at -1.
    static const std::vector<Case> all = {
        // Source pose parameters.
        {"a symmetric and an asymmetric range: both ends negated as written",
         "$sequence a skeleton blend aim_yaw -120 120\n"
         "$sequence b skeleton blend \"aim_yaw\" -45 60.50 blend aim_pitch -90 -45\n",
         left_right,
         "$sequence a skeleton_l blend aim_yaw 120 -120\n"
         "$sequence b skeleton_l blend aim_yaw 45 -60.50 blend aim_pitch -90 -45\n"},
        {"a 3×3 grid in the block: move_y reversed, move_x kept, the animations in their order",
         "$sequence run {\n skeleton t1 t2\n t3 t4 skeleton\n t1 t2 t3\n"
         " blendwidth 3 blend move_y -1 1 blend move_x -1 1\n}\n",
         left_right,
         "$sequence run { skeleton_l t1_l t2_l | t3_l t4_l skeleton_l | t1_l t2_l t3_l | "
         "blendwidth 3 blend move_y 1 -1 blend move_x -1 1 }\n"},
        {"$poseparameter: −max −min for the reversed, flags kept; a zero unsigned",
         "$poseparameter aim_yaw -120 120 loop 360\n$poseparameter body_yaw -30 60\n"
         "$poseparameter head_roll -10 45 wrap\n$poseparameter aim_pitch -90 45 loop 360\n",
         left_right,
         "$poseparameter aim_yaw -120 120 loop 360\n$poseparameter body_yaw -60 30\n"
         "$poseparameter head_roll -45 10 wrap\n$poseparameter aim_pitch -90 45 loop 360\n"},
        {"a loop that negation moves off its stored values keeps its range, the keys shifted",
         "$poseparameter move_yaw 0 360 loop 360\n$sequence walk skeleton blend move_yaw 0 360\n"
         "$sequence half skeleton blend move_yaw 0 180\n",
         left_right,
         "$poseparameter move_yaw 0 360 loop 360\n$sequence walk skeleton_l blend move_yaw 360 0\n"
         "$sequence half skeleton_l blend move_yaw 360 180\n"},
        {"blend layers: step edges the parameter reaches keep their side",
         "$sequence strafe skeleton blend move_y -1 1 "
         "blendlayer l1 -1 -1 -1 0 poseparameter move_y spline "
         "blendlayer l2 0 1 2 2 spline poseparameter move_y "
         "blendlayer l3 0 0 1 1 poseparameter move_y "
         "blendlayer l4 -0.5 0 0.5 1 poseparameter move_y "
         "blendlayer l5 -2 -2 -1 0 poseparameter move_x blendlayer l6 0 5 10 15 "
         "blendlayer l7 0.5 0.5 0.5 0.5 poseparameter move_y "
         "blendlayer l8 -0 0 0 -0 poseparameter move_y\n",
         left_right,
         "$sequence strafe skeleton_l blend move_y 1 -1 "
         "blendlayer l1 0 1 1 3 poseparameter move_y spline "
         "blendlayer l2 -2 -2 -1 0 spline poseparameter move_y "
         "blendlayer l3 -0.9998 -0.9998 0 0.0002 poseparameter move_y "
         "blendlayer l4 -1 -0.5 0 0.5 poseparameter move_y "
         "blendlayer l5 -2 -2 -1 0 poseparameter move_x blendlayer l6 0 5 10 15 "
         "blendlayer l7 -0.5 -0.5 -0.5 -0.5 poseparameter move_y "
         "blendlayer l8 -0 0 0 -0 poseparameter move_y\n"},
        {"zeros stay as written",
         "$poseparameter body_yaw -0 0\n$sequence z skeleton blend aim_yaw -0 0\n"
         "$sequence tap t1 t2 blend YR 0 -0\n$controller 0 Hand_L ZR -0 0\n",
         left_right,
         "$poseparameter body_yaw -0 0\n$sequence z skeleton_l blend aim_yaw -0 0\n"
         "$sequence tap t2_l t1_l blend YR 0 -0\n$controller 0 Hand_R ZR -0 0\n"},
        {"posecycle kept with a warning; calcblend and its helpers kept",
         "$sequence spin skeleton posecycle aim_yaw\n"
         "$sequence look skeleton calcblend body_yaw eyes ZR blendref skeleton blendcenter "
         "skeleton\n",
         left_right,
         "$sequence spin skeleton_l posecycle aim_yaw\n"
         "$sequence look skeleton_l calcblend body_yaw eyes ZR blendref skeleton blendcenter "
         "skeleton\n",
         warned("$sequence option posecycle aim_yaw is kept as written: the copy plays its cycle "
                "the same way for the same value")},
        {"a name of unknown sense stays, with one warning for the run",
         "$sequence a skeleton blend look_x -1 1\n$sequence b skeleton blend LOOK_X -1 1\n",
         left_right,
         "$sequence a skeleton_l blend look_x -1 1\n$sequence b skeleton_l blend LOOK_X -1 1\n",
         warned("pose parameter look_x is kept as written: whether the mirror reverses it is "
                "not known")},
        {"a macro's expansion carries the reversed numbers; its body stays as read",
         "$definemacro aim name lo hi \\\\\n$sequence $name$ skeleton blend aim_yaw $lo$ $hi$\n"
         "$aim turret -45 45\n",
         left_right, "$sequence turret skeleton_l blend aim_yaw 45 -45\n"},

        // Other planes: the component the plane reverses.
        {"front–back: yaw, pitch and forward shifts reversed; roll and lateral kept",
         "$sequence a skeleton blend aim_yaw -45 45 blend aim_pitch -30 60\n"
         "$sequence b skeleton blend move_x -1 1 blend move_y -1 1 blend head_roll -10 20\n",
         front_back,
         "$sequence a skeleton_l blend aim_yaw 45 -45 blend aim_pitch 30 -60\n"
         "$sequence b skeleton_l blend move_x 1 -1 blend move_y -1 1 blend head_roll -10 20\n"},
        {"up–down: pitch, roll and heights reversed; yaw kept",
         "$sequence a skeleton blend aim_yaw -45 45 blend aim_pitch -30 60\n"
         "$sequence b skeleton blend body_height 0 1 blend head_roll -10 20 blend move_y -1 1\n",
         up_down,
         "$sequence a skeleton_l blend aim_yaw -45 45 blend aim_pitch 30 -60\n"
         "$sequence b skeleton_l blend body_height 0 -1 blend head_roll 10 -20 "
         "blend move_y -1 1\n"},
        {"an oblique plane keeps every control, with one warning",
         "$poseparameter aim_yaw -45 60\n$sequence a skeleton blend aim_yaw -45 60\n"
         "$sequence b skeleton blend move_y -1 1\n",
         oblique,
         "$poseparameter aim_yaw -45 60\n$sequence a skeleton_l blend aim_yaw -45 60\n"
         "$sequence b skeleton_l blend move_y -1 1\n",
         warned("the mirror plane is oblique to the compiled model's axes: pose parameters and "
                "blends are kept as written")},

        // GoldSrc blends: letters as engine angles.
        {"GoldSrc two files: a yaw blend takes (−e, −s) and its files exchanged",
         "$sequence tap \"t1\" \"t2\" blend YR -30 60 fps 15\n"
         "$sequence nod t1 t2 blend XR -45 45\n$sequence reach t1 t2 blend X 226 376\n",
         left_right,
         "$sequence tap t2_l t1_l blend YR -60 30 fps 15\n"
         "$sequence nod t1_l t2_l blend XR -45 45\n$sequence reach t1_l t2_l blend X 226 376\n"},
        {"GoldSrc four files: a reversed axis 1 exchanges the pairs, axis 0 within them",
         "$sequence aim t1 t2 blend XR -45 45 t3 t4 blend YR -20 40\n"
         "$sequence lean t1 t2 blend ZR -20 40 t3 t4 blend XR -45 45\n",
         left_right,
         "$sequence aim t3_l t4_l blend XR -45 45 t1_l t2_l blend YR -40 20\n"
         "$sequence lean t2_l t1_l blend ZR -40 20 t4_l t3_l blend XR -45 45\n"},
        {"GoldSrc under the up–down plane: pitch reversed, yaw kept",
         "$sequence aim t1 t2 blend XR -45 30 t3 t4 blend YR -20 40\n", up_down,
         "$sequence aim t2_l t1_l blend XR -30 45 t4_l t3_l blend YR -20 40\n"},
        {"GoldSrc: a reversed blend whose files cannot be exchanged stays, with a warning",
         "$sequence tap t1 blend YR -30 60\n", left_right, "$sequence tap t1_l blend YR -30 60\n",
         warned("$sequence option blend YR is kept as written: a sequence's files can be "
                "exchanged when it blends 2 or 4, not 1")},

        // Controllers: the same model-space motion for the same value.
        {"controllers on bones on the plane and on a root: unchanged, no warning",
         "$controller 0 head ZR -60 60\n$controller 1 head XR -30 30\n"
         "$controller 2 pelvis ZR 0 90\n$controller 3 Arm_L ZR -45 45\n",
         left_right,
         "$controller 0 head ZR -60 60\n$controller 1 head XR -30 30\n"
         "$controller 2 pelvis ZR 0 90\n$controller 3 Arm_R ZR -45 45\n"},
        {"controllers on side bones: the axis reversed turns −start −end",
         "$controller 0 Hand_L ZR 0 90\n$controller 1 Hand_L yr -10 10\n", left_right,
         "$controller 0 Hand_R ZR 0 -90\n$controller 1 Hand_R yr -10 10\n",
         warned("$controller 1: the mirrored Hand_R turns about another axis; the range stays "
                "as read")},
        {"controllers that cannot keep their motion stay, with a warning",
         "$controller 0 Hand_L Z 0 5\n$controller 1 Finger_L XR -10 10\n"
         "$controller 2 Hand_L XR -10 20\n$controller 3 Hand_L ZR -180 180\n"
         "$controller 4 tail ZR 0 30\n$controller 5 Thumb_L YR -10 10\n",
         left_right,
         "$controller 0 Hand_R Z 0 5\n$controller 1 Finger_R XR -10 10\n"
         "$controller 2 Hand_R XR -10 20\n$controller 3 Hand_R ZR -180 180\n"
         "$controller 4 tail ZR 0 30\n$controller 5 Thumb_R YR -10 10\n",
         warned("$controller 0: the mirrored Hand_R moves the other way over the same range") +
             warned("$controller 1: the mirrored Finger_R turns about another axis; the range "
                    "stays as read") +
             warned("$controller 2: whether the mirrored Hand_R turns the other way depends on "
                    "the engine; the range stays as read") +
             warned("$controller 3: whether the mirrored Hand_R turns the other way depends on "
                    "the engine; the range stays as read") +
             warned("$controller 4: the rest pose does not have tail or its parent; the range "
                    "stays as read") +
             warned("$controller 5: whether the mirrored Thumb_R turns the other way depends on "
                    "the engine; the range stays as read")},
    };
    return all;
}

// Each case is checked three ways: the run succeeds, the copy has the expected words, and the
// warnings match in text, number and order.
TEST(SidewaysControls, EachRuleOnSmallScripts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Copy run = mirror_model(c.script, c.plane);
        ASSERT_TRUE(run.result) << run.result.error().message;
        EXPECT_EQ(copy_words(run), c.copy);
        EXPECT_EQ(run.warnings, c.warnings);
    }
}

// A script reached through $include gets its own _l copy, and the reference to it is rewritten
// with its extension, from part to part_l.qci. The asymmetric range -30 60 shows the two forms of
// reversal: $poseparameter becomes -60 30, low end first, while the blend becomes 30 -60, which
// keeps its animations in order.
TEST(SidewaysControls, IncludedScriptsAndBlockLinesFollowTheSameRules) {
    const Copy run = mirror_model(
        "$include part\n$sequence aim {\n skeleton\n blend aim_yaw -30 60\n}\n", left_right,
        {{"part.qci",
          "$poseparameter aim_yaw -30 60\n"
          "$sequence idle skeleton blend aim_yaw -30 60\n"}});
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(copy_words(run),
              "$include part_l.qci\n$sequence aim { skeleton_l | blend aim_yaw 30 -60 }\n");
    EXPECT_EQ(copy_words(run, "part_l.qci"),
              "$poseparameter aim_yaw -60 30\n$sequence idle skeleton_l blend aim_yaw 30 -60\n");
}

// A word that is no number where a range or window needs one ends the run with an error, where a
// name of unknown sense gives a warning and is kept.
TEST(SidewaysControls, NumbersThatDoNotReadAreFatal) {
    // Each script has one bad word, and the message names the option or range and the command it
    // belongs to. The prefix "m.qc: " is added in the comparison below.
    const std::pair<std::string, std::string> errors[] = {
        {"$sequence a skeleton blend aim_yaw q 1\n", "Could not parse blend in $sequence command"},
        {"$sequence a t1 t2 blend YR 0 w\n", "Could not parse blend in $sequence command"},
        {"$sequence a skeleton blendlayer l 0 x 1 1 poseparameter move_y\n",
         "Could not parse blendlayer in $sequence command"},
        {"$poseparameter aim_yaw -1 z\n", "Could not parse range in $poseparameter command"},
        {"$controller 0 head ZR a 30\n", "Could not parse range in $controller command"},
    };
    for (const auto& [script, message] : errors) {
        SCOPED_TRACE(script);
        const Copy run = mirror_model(script, left_right);
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().message, "m.qc: " + message);
    }
}

// --- The engines' blend lookup, replicated.

// The Source engine: the game's value wrapped by a loop into a window about the range's middle,
// clamped and stored as 0…1; decoded after wrapping the stored value by the loop once more; then
// the blend's keys, evenly spaced from a to b, walked while the position passes the next key.
struct SourceParameter {
    // A default object, all zero, stands for a parameter the model context does not have; a loop
    // of zero means that values do not wrap.
    float low = 0.0f;
    float high = 0.0f;
    float loop = 0.0f;
};

// Gives the value the blend sees after the trip through storage. For the range -120 to 120 with
// loop 360, a value of 200 wraps to -160, is stored as 0 after clamping and comes back as -120.
float decoded_value(const SourceParameter& p, float v) {
    if (p.loop > 0.0f) {
        // The top of the window is half a loop above the range's middle, and the subtraction
        // brings the value into the loop's length below it. For 0 to 360 with loop 360 the top is
        // 360, so -90 becomes 270.
        const float wrap = (p.low + p.high) / 2.0f + p.loop / 2.0f;
        const float shift = p.loop - wrap;
        v = v - p.loop * std::floor((v + shift) / p.loop);
    }
    // A range without width stores 0, which also avoids a division by zero.
    float stored = p.high > p.low ? (v - p.low) / (p.high - p.low) : 0.0f;
    stored = std::clamp(stored, 0.0f, 1.0f);
    if (p.loop > 0.0f) {
        const float wrap = (p.low + p.high) / 2.0f + p.loop / 2.0f;
        const float shift = p.loop - wrap;
        // Here the loop, in the parameter's units, is applied to a stored value between 0 and 1,
        // and that does harm for some ranges. For -360 to 0 with loop 360 the shift is 360, so a
        // stored 0.25 becomes 0.25 - 360 and decodes far outside the range. That is why the
        // move_yaw case keeps the range 0 360 and moves the blend's ends to 360 0 instead.
        stored = stored - p.loop * std::floor((stored + shift) / p.loop);
    }
    return stored * (p.high - p.low) + p.low;
}

// Needs at least two keys and different ends, or the divisions fail. The ends may run downwards:
// with three keys, -1 to 1 at 0.5 gives the weights 0, 0.5, 0.5, and 1 to -1 at -0.5 gives the
// same, which is what the mirrored blend relies on.
std::vector<float> source_weights(const SourceParameter& p, float a, float b, std::size_t keys,
                                  float v) {
    const float value = decoded_value(p, v);
    const auto key = [&](std::size_t i) {
        return a + (b - a) * static_cast<float>(i) / static_cast<float>(keys - 1);
    };
    std::size_t i = 0;
    float s = (value - key(0)) / (key(1) - key(0));
    // The bound keeps key i + 1 inside the keys, so a position past the last key stays in the last
    // interval and is clamped there.
    while (s > 1.0f && i + 2 < keys) {
        ++i;
        s = (value - key(i)) / (key(i + 1) - key(i));
    }
    s = std::clamp(s, 0.0f, 1.0f);
    std::vector<float> weights(keys, 0.0f);
    weights[i] = 1.0f - s;
    weights[i + 1] += s;
    return weights;
}

// A blend layer's weight: on over [start, end), ramps from start to peak and tail to end.
float layer_weight(const SourceParameter& p, const std::array<float, 4>& w, float v) {
    // The value is clamped to the parameter's range and not wrapped by its loop, so a layer edge
    // on an end of the range is met exactly by every value beyond that end.
    const float clamped = std::clamp(v, p.low, p.high);
    const float stored = p.high > p.low ? (clamped - p.low) / (p.high - p.low) : 0.0f;
    const float index = stored * (p.high - p.low) + p.low;
    const auto [start, peak, tail, end] = w;
    // The end is exclusive and the start inclusive, so negating a window turns an edge that counts
    // into one that does not. The shifted edges among the cases make up for this.
    if (index < start || index >= end) return 0.0f;
    // For the window -0.5 0 0.5 1 the weight is 0.5 at -0.25 on the way up and 0.5 at 0.75 on the
    // way down. The tests for equal edges keep a step from dividing by zero.
    if (index < peak && start != peak) return (index - start) / (peak - start);
    if (index > tail && end != tail) return (end - index) / (end - tail);
    return 1.0f;
}

// GoldSrc: the game code inverts the value of a rotational blend whose end is below its start,
// brings it within half a turn of the middle, then blends the first and second file by position.
float goldsrc_second_weight(bool rotational, float start, float end, float v) {
    // A shift (X, Y or Z) is not wrapped or inverted; its value goes straight to the position
    // between start and end.
    if (rotational) {
        // This is why a reversed GoldSrc blend cannot just have its ends negated: -30 60 would
        // become 30 -60, and the value would be inverted a second time. The copy has -60 30 and
        // its files exchanged instead.
        if (end < start) v = -v;
        if (start + 359.0f >= end) {
            // For -30 to 60 the middle is 15, so 300 lies above 195 and becomes -60, which the
            // clamp then puts at the first file.
            if (v > (start + end) / 2.0f + 180.0f) v -= 360.0f;
            if (v < (start + end) / 2.0f - 180.0f) v += 360.0f;
        }
    }
    // Start and end must differ; expect_same_meaning skips a blend whose ends are equal before it
    // comes here.
    return std::clamp((v - start) / (end - start), 0.0f, 1.0f);
}

// A blend as a script writes it, with the words that name the sequence's files.
struct Blend {
    std::string sequence;
    std::string parameter;
    float a = 0.0f;
    float b = 0.0f;
    // The blend's place among those of its sequence, from 0. In a GoldSrc sequence it decides
    // which files form a pair.
    std::size_t axis = 0;
    std::vector<std::string> files;  // GoldSrc: the first file and the further words
};

struct Layer {
    std::string parameter;
    // In the order start, peak, tail, end, in the parameter's own units, as layer_weight takes
    // them apart.
    std::array<float, 4> window{};
};

// Blends and layers stand in script order, so those of an original and its copy can be paired by
// index. The model holds the pose parameters needed to weigh them.
struct Controls {
    std::vector<Blend> blends;
    std::vector<Layer> layers;
    ModelContext model;
};

// A word that does not read fails the test and counts as 0, so the gathering can go on.
float number(std::string_view text) {
    const Result<float> value = read_number(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(0.0f);
}

// The blends and pose-parameter blend layers of every $sequence, macros expanded.
Controls controls_of(std::vector<QcFile> scripts) {
    Controls out;
    // All scripts are gathered before any macro is expanded, so that a macro defined in one script
    // can serve another. The scripts are taken by value because the expansion changes them.
    for (const QcFile& script : scripts) gather_script(script, out.model);
    for (QcFile& script : scripts) {
        expand_macro_calls(script, out.model.macros);
        for (const QcCommand& command : script.commands) {
            if (!equals_ignoring_case(command.name, "sequence") || command.args.empty()) continue;
            // With just a name among the arguments, the first file stands in the block and is
            // found by the scan. Otherwise it is the second argument: the words then begin after
            // it, and it is put at the head of the files by hand.
            const bool in_block = command.args.size() < 2;
            const std::vector<SequenceWord> words =
                sequence_words(command, in_block ? 1 : 2, false);
            const SequenceScan scan = scan_sequence_words(words);
            std::vector<std::string> files;
            if (!in_block) files.push_back(command.args[1]);
            // The candidates are indexes of words that belong to no option, which makes them the
            // sequence's further files in written order. That order is what pairs them with the
            // keys of a GoldSrc blend.
            for (std::size_t candidate : scan.candidates) {
                files.emplace_back(words[candidate].text);
            }
            std::size_t axis = 0;
            for (const SequenceOption& option : scan.options) {
                const std::string keyword = lower_ascii(words[option.at].text);
                // The keyword has to come with its three arguments: the control and the two ends.
                // The axis goes up for blends alone, so other options between two blends do not
                // disturb it.
                if (keyword == "blend" && option.arguments == 3) {
                    out.blends.push_back({command.args[0], std::string(words[option.at + 1].text),
                                          number(words[option.at + 2].text),
                                          number(words[option.at + 3].text), axis++, files});
                }
                // A layer in the parameter's units: the option after it is "poseparameter P".
                const SequenceOption* next = &option + 1;
                // The end of the list is tested before next is read, since a blendlayer may be the
                // last option. A layer with no pose parameter after it, as l6 among the cases, is
                // left out: its window is not in a parameter's units.
                if (keyword == "blendlayer" && option.arguments == 5 &&
                    next != scan.options.data() + scan.options.size() && next->arguments == 1 &&
                    equals_ignoring_case(words[next->at].text, "poseparameter")) {
                    out.layers.push_back(
                        {std::string(words[next->at + 1].text),
                         {number(words[option.at + 2].text), number(words[option.at + 3].text),
                          number(words[option.at + 4].text), number(words[option.at + 5].text)}});
                }
            }
        }
    }
    return out;
}

// Looked up by lower-case name, so LOOK_X and look_x are one parameter. It is asked for the
// original and the copy separately, because a reversed $poseparameter has another range in the
// copy.
SourceParameter parameter_of(const ModelContext& model, std::string_view name) {
    const auto found = model.pose_parameters.find(lower_ascii(name));
    if (found == model.pose_parameters.end()) return {};
    const auto [low, high] = compiled_range(found->second);
    return {low, high, found->second.loop};
}

// The values the game may set: across the range and a quarter beyond each end, off the loop's
// seams (where the half-open window puts a value at the other end), and the range's ends.
std::vector<float> samples(const SourceParameter& p) {
    // A range without width still needs values to try, so a width of 2 is taken.
    const float width = p.high > p.low ? p.high - p.low : 2.0f;
    std::vector<float> values;
    for (int i = 0; i <= 120; ++i) {
        // The part 0.37 keeps the steps off round numbers. For -120 to 120 the values run from
        // about -178.9 to 181.1 in steps of 3.
        values.push_back(p.low - width / 4.0f +
                         width * 1.5f * (static_cast<float>(i) + 0.37f) / 120.0f);
    }
    values.push_back(p.low);
    values.push_back(p.high);
    // Zero is added because the step edges of many layers stand there, and the steps above would
    // miss it.
    values.push_back(0.0f);
    if (p.loop > 0.0f) {
        const float middle = (p.low + p.high) / 2.0f;
        std::erase_if(values, [&](float v) {
            // The distance to the nearest seam, found with a remainder that may have either sign.
            // For 0 to 360 with loop 360 the seams fall on the range's ends, so 0 and 360 are
            // dropped again.
            const float seam = std::remainder(v - (middle + p.loop / 2.0f), p.loop);
            return std::fabs(seam) < width * 1e-3f;
        });
    }
    return values;
}

// Turns a file's name in the copy into the original's, t2_l into t2; a word without the suffix
// comes back as it is.
std::string copy_file(std::string_view word) {
    std::string file(word);
    if (file.ends_with("_l")) file.resize(file.size() - 2);
    return file;
}

// For every blend and blend layer: the copy at −v (a reversed control) or at v (any other) weighs
// each animation as the original does at v.
void expect_same_meaning(const Controls& original, const Controls& copy,
                         const std::set<std::string>& reversed) {
    // Blends are paired by index, so the counts must agree first. A failure here leaves this
    // function, not the test that called it.
    ASSERT_EQ(original.blends.size(), copy.blends.size());
    for (std::size_t n = 0; n < original.blends.size(); ++n) {
        const Blend& was = original.blends[n];
        const Blend& now = copy.blends[n];
        SCOPED_TRACE(was.sequence + " blend " + was.parameter);
        if (was.a == was.b) continue;  // no keys to weigh: the engines divide by zero
        // The names in the set are lower-case, and scripts may write them in any case.
        const bool turned = reversed.contains(lower_ascii(was.parameter));
        const float sign = turned ? -1.0f : 1.0f;
        const std::string letter = lower_ascii(was.parameter);
        // A blend on one of these six words is weighed by the GoldSrc lookup, and any other by the
        // Source one.
        const bool goldsrc = letter == "x" || letter == "y" || letter == "z" || letter == "xr" ||
                             letter == "yr" || letter == "zr";
        if (goldsrc) {
            const bool rotational = letter.size() == 2;
            // With four files, the first blend pairs files 0 with 1 and 2 with 3, the second 0
            // with 2 and 1 with 3. The step is the distance between the two files of a pair.
            const std::size_t step = was.axis == 0 ? 1 : 2;
            const float width = std::fabs(was.b - was.a);
            for (int i = 0; i <= 100; ++i) {
                const float v = std::min(was.a, was.b) - width / 4.0f +
                                width * 1.5f * (static_cast<float>(i) + 0.37f) / 100.0f;
                const float second_was = goldsrc_second_weight(rotational, was.a, was.b, v);
                const float second_now = goldsrc_second_weight(rotational, now.a, now.b, sign * v);
                // The files of key 0 and key 1 along the axis, by the original's names.
                for (std::size_t f = 0; f + step < was.files.size() && f < 4; ++f) {
                    // A file in an odd place along the axis is the second of a pair and was
                    // weighed with its first. A sequence with one file has no pair, so nothing is
                    // compared for it.
                    if ((f / step) % 2 != 0) continue;
                    // The file is looked up by name, not by place, since exchanging files is how a
                    // reversed GoldSrc blend keeps its meaning. Its place in the copy then tells
                    // which of the two weights it gets.
                    const auto weight_in_copy = [&](const std::string& file) {
                        for (std::size_t g = 0; g < now.files.size() && g < 4; ++g) {
                            if (copy_file(now.files[g]) != file) continue;
                            return (g / step) % 2 == 0 ? 1.0f - second_now : second_now;
                        }
                        ADD_FAILURE() << file << " is not among the copy's files";
                        return -1.0f;
                    };
                    // Traced for -30 60 with files t1 t2 at 0: t2 weighs 30/90, a third. The copy
                    // has -60 30 with t2 t1, so its second file weighs 60/90 and its first, t2,
                    // again a third.
                    EXPECT_NEAR(weight_in_copy(was.files[f]), 1.0f - second_was, 1e-5f) << v;
                    EXPECT_NEAR(weight_in_copy(was.files[f + step]), second_was, 1e-5f) << v;
                }
            }
            continue;
        }
        const SourceParameter p = parameter_of(original.model, was.parameter);
        const SourceParameter q = parameter_of(copy.model, now.parameter);
        // The number of keys in a script's blend is not read, so each is tried with several; two
        // keys have no inner key to walk past, three and five do.
        for (std::size_t keys : {2u, 3u, 5u}) {
            for (float v : samples(p)) {
                const std::vector<float> a = source_weights(p, was.a, was.b, keys, v);
                const std::vector<float> b = source_weights(q, now.a, now.b, keys, sign * v);
                // Key k is set against key k, because a reversed Source blend changes its ends and
                // leaves its animations in place.
                for (std::size_t k = 0; k < keys; ++k) {
                    EXPECT_NEAR(a[k], b[k], 1e-4f) << "value " << v << ", " << keys << " keys";
                }
            }
        }
    }
    ASSERT_EQ(original.layers.size(), copy.layers.size());
    for (std::size_t n = 0; n < original.layers.size(); ++n) {
        const Layer& was = original.layers[n];
        SCOPED_TRACE("blendlayer on " + was.parameter);
        const SourceParameter p = parameter_of(original.model, was.parameter);
        const SourceParameter q = parameter_of(copy.model, copy.layers[n].parameter);
        const float sign = reversed.contains(lower_ascii(was.parameter)) ? -1.0f : 1.0f;
        // The samples come from the original's parameter, and the copy gets the same values with
        // the sign applied.
        std::vector<float> values = samples(p);
        // The layer's own edges, where a step may fall on the wrong side.
        values.insert(values.end(), was.window.begin(), was.window.end());
        for (float v : values) {
            // The tolerance is wider than for blends, since edges shifted by 0.0002 change the
            // weight on a ramp slightly: by about 0.0002 on a ramp one unit long.
            EXPECT_NEAR(layer_weight(p, was.window, v),
                        layer_weight(q, copy.layers[n].window, sign * v), 1e-3f)
                << "value " << v;
        }
    }
}

// The scripts of a run by the driver: the original's and the copy's, in the same order.
std::pair<std::vector<QcFile>, std::vector<QcFile>> scripts_of(
    const Copy& run, const std::vector<std::string>& originals) {
    std::pair<std::vector<QcFile>, std::vector<QcFile>> out;
    for (const std::string& path : originals) {
        // A file that is not there reads as an empty script, and the unequal numbers of blends or
        // layers then show it.
        out.first.push_back(read_script(run.files->contents(path).value_or("")));
        // The suffix goes before the extension, m.qc to m_l.qc, so each path must have a dot.
        const std::string copy =
            path.substr(0, path.rfind('.')) + "_l" + path.substr(path.rfind('.'));
        out.second.push_back(read_script(run.files->contents(copy).value_or("")));
    }
    return out;
}

// What each plane reverses among the names of the tables.
std::set<std::string> reversed_by(const MirrorPlane& plane) {
    // Names are in lower case, pose parameters and GoldSrc letters together. SMD x is the compiled
    // model's lateral axis, so the plane with normal x reverses move_y and the letter y, not
    // move_x. A name missing here, such as look_x, is weighed at the same value on both sides,
    // which is right for a control the copy keeps as written.
    if (plane.a == 1.0f) {
        return {"aim_yaw", "body_yaw", "move_yaw", "head_roll", "move_y", "y", "yr", "zr"};
    }
    if (plane.b == 1.0f) return {"aim_yaw", "aim_pitch", "move_x", "x", "xr", "yr"};
    if (plane.c == 1.0f) return {"aim_pitch", "head_roll", "body_height", "z", "xr", "zr"};
    return {};
}

// The words a case expects could be wrong in the same way as the code; this test judges the copies
// by the weights they give instead. Cases with neither blends nor layers pass through without a
// comparison.
TEST(SidewaysControls, TheCopyWeighsItsAnimationsAsTheOriginalInTheEngine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Copy run = mirror_model(c.script, c.plane);
        ASSERT_TRUE(run.result);
        auto [original, copy] = scripts_of(run, {"m.qc"});
        expect_same_meaning(controls_of(std::move(original)), controls_of(std::move(copy)),
                            reversed_by(c.plane));
    }
}

// Where a corpus script's references start: the directory of its model's compile script (an
// included script's references start there too).
fs::path script_directory(const fs::path& script) {
    const fs::path root = testing::corpus_root();
    // The first step below the corpus root names the model's directory, and the search for its
    // compile script covers everything beneath that.
    const fs::path model = root / *script.lexically_relative(root).begin();
    for (const auto& entry : fs::recursive_directory_iterator(model)) {
        if (entry.is_regular_file() && testing::has_extension(entry.path(), {".qc"})) {
            return entry.path().parent_path();
        }
    }
    // Reached when the model's directory has no .qc file; the script's own directory then serves.
    return script.parent_path();
}

// The corpus scripts that have blends, mirrored across each plane of the compiled model's axes.
TEST(SidewaysControls, CorpusBlendsKeepTheirMeaningInTheEngine) {
    const fs::path root = testing::corpus_root();
    if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    // Counts the blends compared, so that a corpus without blends, or one whose scripts do not
    // read, cannot pass unnoticed.
    std::size_t blends = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !testing::has_extension(entry.path(), {".qc", ".qci"})) {
            continue;
        }
        std::string text = testing::read_file(entry.path());
        normalise_line_ends(text);
        Result<QcFile> script = parse_qc(text, Mode::extended);
        // Scripts the reader refuses are passed over, since this test is about the meaning of
        // blends and not about reading.
        if (!script) continue;
        for (const MirrorPlane& plane : {left_right, front_back, up_down}) {
            SCOPED_TRACE(entry.path().string() + ", plane normal " + float_text(plane.a) + " " +
                         float_text(plane.b) + " " + float_text(plane.c));
            // Built anew for each plane from the script as read, before anything is mirrored, so
            // one plane's run leaves nothing behind for the next.
            ModelContext model;
            gather_script(*script, model);
            QcFile mirrored = *script;
            // Macro calls must be expanded before the loop below, which mirrors one command at a
            // time: the blends a macro writes are then commands of their own.
            expand_macro_calls(mirrored, model.macros);
            DiskFileSystem disk;
            const std::string base = script_directory(entry.path()).string();
            QcReferences references;
            {
                const LogSilence silence;
                for (QcCommand& command : mirrored.commands) {
                    // Changes the command in place; mirrored becomes the copy, while script stays
                    // as the original for the comparison.
                    ASSERT_TRUE(mirror_qc_command(
                        command, {plane, base, Mode::extended, &disk, &model}, {}, references));
                }
            }
            // Works on copies of the script, which the next plane needs unexpanded. The mirrored
            // script is gathered again on its own, so its reversed parameter ranges are the ones
            // used to weigh it.
            const Controls was = controls_of({*script});
            blends += was.blends.size();
            expect_same_meaning(was, controls_of({mirrored}), reversed_by(plane));
        }
    }
    EXPECT_GT(blends, 0u);
}

}  // namespace
}  // namespace ambimod
