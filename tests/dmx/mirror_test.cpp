// Mirroring DMX files: small made-up models and animations with their expected copies, every
// corpus file mirrored twice across the planes of the axes, and the mirrored skeleton of real
// models against M·W·F_b computed here from the files' own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/mirror.hpp"
#include "dmx/schema.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/model_context.hpp"
#include "geometry/side_names.hpp"
#include "io/log.hpp"
#include "support/corpus_support.hpp"
#include "support/dmx_builder.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;

// The text gives the normal and then the offset, so "1 0 0 0" is the plane x = 0. A text that does
// not parse records a failure and yields a default plane, so the calling test runs on instead of
// dereferencing an empty result.
MirrorPlane plane_of(const char* text) {
    Result<MirrorPlane> plane = parse_plane(text);
    EXPECT_TRUE(plane.has_value()) << text;
    return plane ? *plane : MirrorPlane{};
}

// What the run does for a DMX given alone: its own skeleton as the model, then the copy.
struct Copy {
    // Holds either the copy or the error of mirror_dmx, so the tests assert has_value() before
    // they dereference it.
    Result<std::string> bytes;
    std::string log;
};

// The order of the calls matters: gathering fills the model with the file's bones and their
// frames, choosing the reflections works from those frames, and the mirror needs both the bytes
// and the finished model. Capture starts only before the last step, so a message logged while
// gathering or choosing does not appear in Copy::log.
Copy mirror_alone(std::string_view input, const MirrorPlane& plane) {
    ModelContext model;
    std::string bytes(input);
    Result<void> gathered = gather_dmx(bytes, model);
    EXPECT_TRUE(gathered.has_value()) << (gathered ? "" : gathered.error().message);
    EXPECT_EQ(bytes, input) << "gathering leaves the bytes for the mirror";
    choose_bone_reflections(model, plane);
    Copy copy{std::string(), std::string()};
    // The logger now holds a pointer into this function's local, so the capture has to end before
    // the return.
    capture_log(&copy.log);
    // The bytes are moved in and must not be read afterwards; tests compare the copy with their
    // own input instead.
    copy.bytes = mirror_dmx(std::move(bytes), plane, model);
    capture_log(nullptr);
    return copy;
}

// Fixtures write element ids as "#N"; the file has the full GUID.
std::string ids(std::string_view body) {
    // Every '#' in the body counts as the start of an id, in names and values too, so fixtures
    // must not use that character for anything else.
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '#') {
            text += body[i];
            continue;
        }
        // Takes the longest run of digits, so "#10" is read as ten and not as "#1" followed by a
        // zero.
        std::size_t end = i + 1;
        while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
        const std::string number(body.substr(i + 1, end - i - 1));
        // Pads the number to the twelve digits of the GUID's last group: "#10" ends in
        // 000000000010. The padding length is an unsigned difference, so a number may have twelve
        // digits at most.
        text += "00000000-0000-0000-0000-" + std::string(12 - number.size(), '0') + number;
        // Steps back to the last digit because the loop's own increment then moves to the
        // character after the number.
        i = end - 1;
    }
    return text;
}

// Puts the header line in front and expands the ids over the whole body at once, so ids written by
// model_root and by the fixture itself end up in the same form and references between them match.
std::string kv2(std::string_view body) {
    return "<!-- dmx encoding keyvalues2 1 format model 18 -->\n" + ids(body);
}

// The root (with `more` attributes) and a model whose children are the dags given by id.
std::string model_root(std::string_view children, std::string_view more = {},
                       std::string_view model_more = {}) {
    // Ids #1 to #3 are taken here, so fixtures number their own elements from #10. The model's
    // transform is the identity, which makes the frame of each child of the model its world frame
    // and keeps the warning about a model transform out of the log. The extra attributes are
    // pasted in just before the closing brace of the root or of the model, so they have to be
    // complete lines.
    return R"("DmElement"
{
	"id" "elementid" "#1"
	"name" "string" "root"
	"skeleton" "element" "#2"
	"model" "element" "#2"
)" + std::string(more) +
           R"(}
"DmeModel"
{
	"id" "elementid" "#2"
	"name" "string" "model"
	"transform" "DmeTransform" { "id" "elementid" "#3" "name" "string" "model" "position" "vector3" "0 0 0" "orientation" "quaternion" "0 0 0 1" }
	"children" "element_array" [ )" +
           std::string(children) + " ]\n" + std::string(model_more) + R"(}
)";
}

// Both texts are written with "#N" ids, which edited() expands before it searches.
struct Edit {
    std::string from, to;
};

// One input with its expected result, used by the text test and again, converted, by the binary
// test. An empty warning is a demand as well: the log of that case must then be empty.
struct FixtureCase {
    const char* name;
    std::string input;
    const char* plane;
    std::vector<Edit> edits;  // the expected copy: the input with each text replaced once
    std::string warning = {};
};

// Builds the expected copy by applying the edits in order to text that earlier edits have already
// changed. An edit must match exactly once at its turn, so the fixtures put the element id into a
// text that would otherwise repeat. In a swapped pair, for example, "hand_R" stands in two dags
// after the first edit, and only the "#20" in front tells the second edit which one it means.
std::string edited(std::string text, const std::vector<Edit>& edits) {
    for (Edit edit : edits) {
        // The input went through ids() in kv2, so a search for the unexpanded "#10" would find
        // nothing.
        edit = {ids(edit.from), ids(edit.to)};
        const std::size_t at = text.find(edit.from);
        EXPECT_NE(at, std::string::npos) << edit.from;
        // When the text was not found, at + 1 wraps around to 0 and the second search fails as
        // well, so a missing text is reported once and not also as a duplicate.
        EXPECT_EQ(text.find(edit.from, at + 1), std::string::npos) << "twice: " << edit.from;
        if (at != std::string::npos) text.replace(at, edit.from.size(), edit.to);
    }
    return text;
}

// The expected copies are worked out by hand and written as edits, so whatever no edit names must
// come back unchanged, down to the spelling of the numbers. The values are chosen so that the
// results print exactly: signs flip, components trade places, and balance goes from 0.25 to 0.75.
// Each call builds the list anew, and callers may rely on the order of elements within an input,
// since warnings quote element indices.
std::vector<FixtureCase> fixture_cases() {
    // In the first case the joint's 90° about z points its y axis along world −x, so y is
    // reversed. The body adds 2·asin(0.6) ≈ 73.7°, about 163.7° in all, and its x axis (−0.96,
    // 0.28, 0) is then the one nearest the normal. Reversing an axis turns faces inside out, so
    // each face keeps its first corner and reverses the rest: 0 1 2 3 becomes 0 3 2 1, and 2 1 0
    // becomes 2 0 1, with the −1 that ends a face left in place.
    std::vector<FixtureCase> cases;

    // A joint turned 90° about z reverses its y axis (the one along the normal x); the mesh dag
    // below it follows, and the mesh data in its frame with it.
    cases.push_back(
        {"mesh dag under a rotated joint",
         kv2(model_root(R"("element" "#10")") + R"("DmeJoint"
{
	"id" "elementid" "#10"
	"name" "string" "hinge"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "hinge" "position" "vector3" "1 2 3" "orientation" "quaternion" "0 0 0.70710677 0.70710677" }
	"children" "element_array" [ "DmeDag" { "id" "elementid" "#12" "name" "string" "body"
		"transform" "DmeTransform" { "id" "elementid" "#13" "name" "string" "body" "position" "vector3" "4 5 6" "orientation" "quaternion" "0 0 0.6 0.8" }
		"shape" "DmeMesh" { "id" "elementid" "#14" "name" "string" "body"
			"bindState" "element" "#15"
			"baseStates" "element_array" [ "element" "#15" ]
			"faceSets" "element_array" [ "DmeFaceSet" { "id" "elementid" "#16" "name" "string" "skin" "faces" "int_array" ["0", "1", "2", "3", "-1", "2", "1", "0", "-1"] } ]
		}
	} ]
}
"DmeVertexData"
{
	"id" "elementid" "#15"
	"name" "string" "bind"
	"vertexFormat" "string_array" ["positions", "normals"]
	"positions" "vector3_array" ["1.5 0 -2", "0 1.0 0", "-0 -3 1"]
	"positionsIndices" "int_array" ["0", "1", "2", "1"]
	"normals" "vector3_array" ["0.6 0.8 0"]
	"normalsIndices" "int_array" ["0", "0", "0", "0"]
}
)"),
         "1 0 0 0",
         {
             // H·t; the quaternion −(i ⊗ q ⊗ j): the same turn with the other sign.
             {R"("1 2 3")", R"("-1 2 3")"},
             {R"("0 0 0.70710677 0.70710677")", R"("0 0 -0.70710677 -0.70710677")"},
             // Under the joint: F_y·t, and −(j ⊗ q ⊗ i): the body's x lies nearest the normal.
             // Its mesh data reverse x; zeros stay as written.
             {R"("4 5 6")", R"("4 -5 6")"},
             {R"("0 0 0.6 0.8")", R"("0 0 0.8 0.6")"},
             {R"(["1.5 0 -2", "0 1.0 0", "-0 -3 1"])", R"(["-1.5 0 -2", "0 1.0 0", "-0 -3 1"])"},
             {R"(["0.6 0.8 0"])", R"(["-0.6 0.8 0"])"},
             {R"(["0", "1", "2", "3", "-1", "2", "1", "0", "-1"])",
              R"(["0", "3", "2", "1", "-1", "2", "0", "1", "-1"])"},
         }});
    // An identity mesh dag under the model reverses the axis along the normal: its transform
    // stays, its data take F_y. Tangents keep their handedness reflected (w → −w), balance runs
    // from the other side (b → 1 − b), and a stereo control's preview values swap left and right.
    cases.push_back({"identity mesh dag, tangents, balance, stereo control",
                     kv2(model_root(R"("element" "#10")",
                                    R"(	"combinationOperator" "element" "#20"
)") + R"("DmeDag"
{
	"id" "elementid" "#10"
	"name" "string" "face"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "face" "position" "vector3" "0 0 0" "orientation" "quaternion" "0 0 0 1" }
	"shape" "DmeMesh" { "id" "elementid" "#12" "name" "string" "face" "bindState" "element" "#13" "faceSets" "element_array" [ ] }
}
"DmeVertexData"
{
	"id" "elementid" "#13"
	"name" "string" "bind"
	"vertexFormat" "string_array" ["positions", "normals", "tangents", "balance"]
	"positions" "vector3_array" ["1 2 3"]
	"normals" "vector3_array" ["0.6 0.8 0"]
	"tangents" "vector4_array" ["0.8 -0.6 0 1"]
	"balance" "float_array" ["0", "0.25", "1"]
}
"DmeCombinationOperator"
{
	"id" "elementid" "#20"
	"name" "string" "combinationOperator"
	"controls" "element_array" [ "DmeCombinationInputControl" { "id" "elementid" "#21" "name" "string" "smile" "rawControlNames" "string_array" ["smile"] "stereo" "bool" "1" } ]
	"controlValues" "vector3_array" ["0.2 0.7 0.5"]
	"dominators" "element_array" [ ]
}
)"),
                     "0 1 0 0",
                     {
                         {R"(["1 2 3"])", R"(["1 -2 3"])"},
                         {R"(["0.6 0.8 0"])", R"(["0.6 -0.8 0"])"},
                         {R"(["0.8 -0.6 0 1"])", R"(["0.8 0.6 0 -1"])"},
                         {R"(["0", "0.25", "1"])", R"(["1", "0.75", "0"])"},
                         {R"(["0.2 0.7 0.5"])", R"(["0.7 0.2 0.5"])"},
                     }});

    // Flex names pair within their sets: controls with controls, raw control names with raw
    // control names (every name of every list: "blink_R" stands only second in its list). A
    // delta state's name is mirrored part by part, so it still joins raw control names; its
    // offsets lie in the dag's frame.
    cases.push_back(
        {"delta state and the names of the flex controls",
         kv2(model_root(R"("element" "#10")",
                        R"(	"combinationOperator" "element" "#20"
)") + R"("DmeDag"
{
	"id" "elementid" "#10"
	"name" "string" "face"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "face" "position" "vector3" "0 0 0" "orientation" "quaternion" "0 0 0 1" }
	"shape" "DmeMesh" { "id" "elementid" "#12" "name" "string" "face"
		"bindState" "element" "#13"
		"faceSets" "element_array" [ ]
		"deltaStates" "element_array" [ "DmeVertexDeltaData" { "id" "elementid" "#14" "name" "string" "smile_L_blink_R" "vertexFormat" "string_array" ["positions"] "positions" "vector3_array" ["1 2 3"] "positionsIndices" "int_array" ["0"] } ]
		"deltaStateWeights" "vector2_array" ["0.1 0.9"]
	}
}
"DmeVertexData"
{
	"id" "elementid" "#13"
	"name" "string" "bind"
	"vertexFormat" "string_array" ["positions"]
	"positions" "vector3_array" ["4 5 6"]
}
"DmeCombinationOperator"
{
	"id" "elementid" "#20"
	"name" "string" "combinationOperator"
	"controls" "element_array" [
		"DmeCombinationInputControl" { "id" "elementid" "#21" "name" "string" "smile_L" "rawControlNames" "string_array" ["smile_L"] },
		"DmeCombinationInputControl" { "id" "elementid" "#22" "name" "string" "smile_R" "rawControlNames" "string_array" ["smile_R"] },
		"DmeCombinationInputControl" { "id" "elementid" "#23" "name" "string" "blink" "rawControlNames" "string_array" ["blink_L", "blink_R"] }
	]
	"controlValues" "vector3_array" ["0.1 0.2 0", "0.3 0.4 0", "0.5 0.6 0.7"]
	"dominators" "element_array" [ "DmeCombinationDominationRule" { "id" "elementid" "#24" "dominators" "string_array" ["smile_L"] "suppressed" "string_array" ["blink_L"] } ]
}
)"),
         "1 0 0 0",
         {
             {R"(["1 2 3"])", R"(["-1 2 3"])"},
             {R"(["4 5 6"])", R"(["-4 5 6"])"},
             {R"("smile_L_blink_R")", R"("smile_R_blink_L")"},
             {R"(["0.1 0.9"])", R"(["0.9 0.1"])"},
             {R"("#21" "name" "string" "smile_L" "rawControlNames" "string_array" ["smile_L"])",
              R"("#21" "name" "string" "smile_R" "rawControlNames" "string_array" ["smile_R"])"},
             {R"("#22" "name" "string" "smile_R" "rawControlNames" "string_array" ["smile_R"])",
              R"("#22" "name" "string" "smile_L" "rawControlNames" "string_array" ["smile_L"])"},
             {R"(["blink_L", "blink_R"])", R"(["blink_R", "blink_L"])"},
             {R"(["0.1 0.2 0", "0.3 0.4 0", "0.5 0.6 0.7"])",
              R"(["0.2 0.1 0", "0.4 0.3 0", "0.6 0.5 0.7"])"},
             {R"(["smile_L"] "suppressed" "string_array" ["blink_L"])",
              R"(["smile_R"] "suppressed" "string_array" ["blink_R"])"},
         }});

    // Attachment dags on either side: the dags swap names with their transforms, and each
    // DmeAttachment, named apart from its dag, swaps with its own twin.
    cases.push_back({"attachment dags with their DmeAttachments",
                     kv2(model_root(R"("element" "#10", "element" "#20")") + R"("DmeDag"
{
	"id" "elementid" "#10"
	"name" "string" "hand_L"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "hand_L" "position" "vector3" "3 1 0" "orientation" "quaternion" "0 0 0 1" }
	"shape" "DmeAttachment" { "id" "elementid" "#12" "name" "string" "grip_L" "isRigid" "bool" "1" }
}
"DmeDag"
{
	"id" "elementid" "#20"
	"name" "string" "hand_R"
	"transform" "DmeTransform" { "id" "elementid" "#21" "name" "string" "hand_R" "position" "vector3" "-3 2 0" "orientation" "quaternion" "0 0 0 1" }
	"shape" "DmeAttachment" { "id" "elementid" "#22" "name" "string" "grip_R" "isRigid" "bool" "1" }
}
)"),
                     "1 0 0 0",
                     {
                         {R"("#10"
	"name" "string" "hand_L")",
                          R"("#10"
	"name" "string" "hand_R")"},
                         {R"("#11" "name" "string" "hand_L" "position" "vector3" "3 1 0")",
                          R"("#11" "name" "string" "hand_R" "position" "vector3" "-3 1 0")"},
                         {R"("#12" "name" "string" "grip_L")", R"("#12" "name" "string" "grip_R")"},
                         {R"("#20"
	"name" "string" "hand_R")",
                          R"("#20"
	"name" "string" "hand_L")"},
                         {R"("#21" "name" "string" "hand_R" "position" "vector3" "-3 2 0")",
                          R"("#21" "name" "string" "hand_L" "position" "vector3" "3 2 0")"},
                         {R"("#22" "name" "string" "grip_R")", R"("#22" "name" "string" "grip_L")"},
                     }});

    // An animation's keys and defaults take the rule of the transform their channel drives:
    // under the model H·t and −(i ⊗ q ⊗ j) for the joint turned to reverse y, under that joint
    // F_y·t. Times stay.
    cases.push_back({"animation keys follow the bone frames",
                     kv2(model_root(R"("element" "#10")",
                                    R"(	"animationList" "element" "#40"
)") + R"("DmeJoint"
{
	"id" "elementid" "#10"
	"name" "string" "hinge"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "hinge" "position" "vector3" "1 2 3" "orientation" "quaternion" "0 0 0.70710677 0.70710677" }
	"children" "element_array" [ "DmeJoint" { "id" "elementid" "#12" "name" "string" "tip"
		"transform" "DmeTransform" { "id" "elementid" "#13" "name" "string" "tip" "position" "vector3" "0 4 0" "orientation" "quaternion" "0 0 0 1" }
		"children" "element_array" [ ] } ]
}
"DmeAnimationList"
{
	"id" "elementid" "#40"
	"name" "string" "animations"
	"animations" "element_array" [ "DmeChannelsClip" { "id" "elementid" "#41" "name" "string" "idle" "frameRate" "int" "30"
		"channels" "element_array" [
			"DmeChannel" { "id" "elementid" "#42" "name" "string" "hinge_p" "toElement" "element" "#11" "toAttribute" "string" "position"
				"log" "DmeVector3Log" { "id" "elementid" "#43" "layers" "element_array" [ "DmeVector3LogLayer" { "id" "elementid" "#44" "times" "time_array" ["0", "1"] "values" "vector3_array" ["1.5 2 3", "2 2 3"] } ] "defaultvalue" "vector3" "7 8 9" } },
			"DmeChannel" { "id" "elementid" "#45" "name" "string" "hinge_o" "toElement" "element" "#11" "toAttribute" "string" "orientation"
				"log" "DmeQuaternionLog" { "id" "elementid" "#46" "layers" "element_array" [ "DmeQuaternionLogLayer" { "id" "elementid" "#47" "times" "time_array" ["0", "1"] "values" "quaternion_array" ["0 0 0.70710677 0.70710677", "0 0 0.6 0.8"] } ] } },
			"DmeChannel" { "id" "elementid" "#48" "name" "string" "tip_p" "toElement" "element" "#13" "toAttribute" "string" "position"
				"log" "DmeVector3Log" { "id" "elementid" "#49" "layers" "element_array" [ "DmeVector3LogLayer" { "id" "elementid" "#50" "times" "time_array" ["0", "1"] "values" "vector3_array" ["0 4 0", "0 4.5 1"] } ] } }
		] } ]
}
)"),
                     "1 0 0 0",
                     {
                         {R"("vector3" "1 2 3")", R"("vector3" "-1 2 3")"},
                         {R"("quaternion" "0 0 0.70710677 0.70710677")",
                          R"("quaternion" "0 0 -0.70710677 -0.70710677")"},
                         {R"("vector3" "0 4 0")", R"("vector3" "0 -4 0")"},
                         {R"(["1.5 2 3", "2 2 3"])", R"(["-1.5 2 3", "-2 2 3"])"},
                         {R"("7 8 9")", R"("-7 8 9")"},
                         {R"(["0 0 0.70710677 0.70710677", "0 0 0.6 0.8"])",
                          R"(["0 0 -0.70710677 -0.70710677", "0 0 -0.8 -0.6"])"},
                         {R"(["0 4 0", "0 4.5 1"])", R"(["0 -4 0", "0 -4.5 1"])"},
                     }});

    // A pair of joints swaps its names wherever they are written: the dags, their transforms
    // and the bind state's copies, which take their joint's rule too.
    cases.push_back({"a name pair swaps everywhere it is written",
                     kv2(model_root(R"("element" "#10", "element" "#20")", {},
                                    R"(	"baseStates" "element_array" [ "element" "#30" ]
)") + R"("DmeJoint"
{
	"id" "elementid" "#10"
	"name" "string" "arm_L"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "arm_L" "position" "vector3" "2 0 0" "orientation" "quaternion" "0 0 0 1" }
}
"DmeJoint"
{
	"id" "elementid" "#20"
	"name" "string" "arm_R"
	"transform" "DmeTransform" { "id" "elementid" "#21" "name" "string" "arm_R" "position" "vector3" "-2 0.5 0" "orientation" "quaternion" "0 0 0 1" }
}
"DmeTransformList"
{
	"id" "elementid" "#30"
	"name" "string" "bind"
	"transforms" "element_array" [
		"DmeTransform" { "id" "elementid" "#31" "name" "string" "arm_L" "position" "vector3" "2.5 0 0" "orientation" "quaternion" "0 0 0 1" },
		"DmeTransform" { "id" "elementid" "#32" "name" "string" "arm_R" "position" "vector3" "-2.5 0 0" "orientation" "quaternion" "0 0 0 1" }
	]
}
)"),
                     "1 0 0 0",
                     {
                         {R"("#10"
	"name" "string" "arm_L")",
                          R"("#10"
	"name" "string" "arm_R")"},
                         {R"("#11" "name" "string" "arm_L" "position" "vector3" "2 0 0")",
                          R"("#11" "name" "string" "arm_R" "position" "vector3" "-2 0 0")"},
                         {R"("#20"
	"name" "string" "arm_R")",
                          R"("#20"
	"name" "string" "arm_L")"},
                         {R"("#21" "name" "string" "arm_R" "position" "vector3" "-2 0.5 0")",
                          R"("#21" "name" "string" "arm_L" "position" "vector3" "2 0.5 0")"},
                         {R"("#31" "name" "string" "arm_L" "position" "vector3" "2.5 0 0")",
                          R"("#31" "name" "string" "arm_R" "position" "vector3" "-2.5 0 0")"},
                         {R"("#32" "name" "string" "arm_R" "position" "vector3" "-2.5 0 0")",
                          R"("#32" "name" "string" "arm_L" "position" "vector3" "2.5 0 0")"},
                     }});

    // The compiler ignores the model's own transform; one that is not identity is conjugated,
    // with a warning. A jiggle bone's values are kept, with a warning.
    cases.push_back(
        {"model transform and jiggle bone",
         kv2(R"("DmElement"
{
	"id" "elementid" "#1"
	"name" "string" "root"
	"model" "element" "#2"
}
"DmeModel"
{
	"id" "elementid" "#2"
	"name" "string" "model"
	"transform" "DmeTransform" { "id" "elementid" "#3" "name" "string" "model" "position" "vector3" "1 2 3" "orientation" "quaternion" "0 0 0.6 0.8" }
	"children" "element_array" [ "DmeJiggleBone" { "id" "elementid" "#4" "name" "string" "tail" "transform" "DmeTransform" { "id" "elementid" "#5" "name" "string" "tail" "position" "vector3" "0 0 0" "orientation" "quaternion" "0 0 0 1" } } ]
}
)"),
         "1 0 0 0",
         {
             {R"("1 2 3")", R"("-1 2 3")"},
             {R"("0 0 0.6 0.8")", R"("0 0 -0.6 0.8")"},
         },
         "WARN [ambimod::dmx] element 3 \"tail\" (DmeJiggleBone) is kept as read: jiggle "
         "bone values are not mirrored\n"
         "WARN [ambimod::dmx] element 2 \"model\" (DmeTransform) is the model's own "
         "transform and not identity: it is conjugated\n"});
    // The indices in the last case's warnings count elements from zero in the order they appear,
    // nested ones included: root 0, model 1, the model's transform 2, the jiggle bone 3.
    // Conjugating by the plane x = 0 keeps a turn about z but reverses its sense, so only the z
    // component of the quaternion changes sign, from 0.6 to −0.6.
    return cases;
}

// Compares whole files as text, which also proves that ids, spacing and untouched numbers survive.
// A zero written "-0" has to stay "-0", something a comparison of values could not tell.
TEST(DmxMirror, MadeUpFilesGiveTheirExpectedCopies) {
    for (const FixtureCase& c : fixture_cases()) {
        SCOPED_TRACE(c.name);
        const Copy copy = mirror_alone(c.input, plane_of(c.plane));
        // A failed assertion leaves the whole test, so the cases after a refused input are not
        // run.
        ASSERT_TRUE(copy.bytes.has_value()) << copy.bytes.error().message;
        EXPECT_EQ(*copy.bytes, edited(c.input, c.edits));
        // The log is compared whole, so an extra warning, a missing one or a different order all
        // fail.
        EXPECT_EQ(copy.log, c.warning);
    }
}

// Two bones named alike but for case (a camera and its child, as in Valve's first-person
// models): each is mirrored by its own frame, its dag transform and its bind state copy alike;
// the earlier one keeps the name that scripts find. The child's local z along world x would take
// the parent's F_z; its own frame (world axes) takes F_x.
TEST(DmxMirror, BonesNamedAlikeButForCaseKeepTheirOwnFrames) {
    // A turn of 90° about y, which lays the bone's local z along world x. Across the plane x = 0
    // it therefore takes F_z, and both its position (0, 0, 5) and its quaternion come out as they
    // went in.
    const std::string camera =
        R"("position" "vector3" "0 0 5" "orientation" "quaternion" "0 0.70710677 0 0.70710677")";
    // The opposite turn undoes the parent's, so the child's world axes are those of the world.
    const std::string child =
        R"("position" "vector3" "1 2 3" "orientation" "quaternion" "0 -0.70710677 0 0.70710677")";
    const std::string file =
        kv2(model_root(R"("element" "#10")", {},
                       R"(	"baseStates" "element_array" [ "element" "#30" ]
)") +
            R"("DmeJoint"
{
	"id" "elementid" "#10"
	"name" "string" "ValveBiped.Camera"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "ValveBiped.Camera" )" +
            camera + R"( }
	"children" "element_array" [ "DmeJoint" { "id" "elementid" "#12" "name" "string" "ValveBiped.camera"
		"transform" "DmeTransform" { "id" "elementid" "#13" "name" "string" "ValveBiped.camera" )" +
            child + R"( } } ]
}
"DmeTransformList"
{
	"id" "elementid" "#30"
	"name" "string" "bind"
	"transforms" "element_array" [
		"DmeTransform" { "id" "elementid" "#31" "name" "string" "ValveBiped.Camera" )" +
            camera + R"( },
		"DmeTransform" { "id" "elementid" "#32" "name" "string" "ValveBiped.camera" )" +
            child +
            R"( }
	]
}
)");
    // The position is in the parent's frame and takes the parent's F_z, so 3 becomes −3. The
    // rotation becomes F_z·R·F_x, which for this quarter turn about y is R again. Had the child
    // taken F_z on both sides, the quaternion would have changed, and that is how the test sees
    // whose frame was used.
    const std::string mirrored_child =
        R"("position" "vector3" "1 2 -3" "orientation" "quaternion" "0 -0.70710677 0 0.70710677")";
    const Copy copy = mirror_alone(file, plane_of("1 0 0 0"));
    ASSERT_TRUE(copy.bytes.has_value()) << copy.bytes.error().message;
    std::string expected = file;
    // Replaces both places that hold the child's values, its dag transform and its bind state
    // copy. The search goes on past each replacement, and the mirrored text differs from the one
    // searched for, so the loop ends.
    for (std::size_t at = expected.find(child); at != std::string::npos;
         at = expected.find(child, at + 1)) {
        expected.replace(at, child.size(), mirrored_child);
    }
    EXPECT_EQ(*copy.bytes, expected);
    EXPECT_EQ(copy.log,
              "WARN [ambimod::dmx] bones \"ValveBiped.Camera\" and \"ValveBiped.camera\" differ "
              "only in case: each is mirrored by its own frame, and scripts that name either name "
              "\"ValveBiped.Camera\"\n");
}

// The file gives Tip two different positions, 4 along y in its dag and 5 in the bind state, so the
// result shows which one the rest pose was built from.
TEST(DmxMirror, GatheringAddsJointsWithTheirParentsAndBindPoseWorldFrames) {
    std::string file = kv2(
        model_root(
            R"("element" "#10")", {},
            R"(	"baseStates" "element_array" [ "DmeTransformList" { "id" "elementid" "#30" "name" "string" "bind" "transforms" "element_array" [ "DmeTransform" { "id" "elementid" "#31" "name" "string" "Tip" "position" "vector3" "0 5 0" "orientation" "quaternion" "0 0 0 1" } ] } ]
)") + R"("DmeJoint"
{
	"id" "elementid" "#10"
	"name" "string" "hinge"
	"transform" "DmeTransform" { "id" "elementid" "#11" "name" "string" "hinge" "position" "vector3" "1 2 3" "orientation" "quaternion" "0 0 0.70710677 0.70710677" }
	"children" "element_array" [ "DmeJoint" { "id" "elementid" "#12" "name" "string" "Tip"
		"transform" "DmeTransform" { "id" "elementid" "#13" "name" "string" "Tip" "position" "vector3" "0 4 0" "orientation" "quaternion" "0 0 0 1" } } ]
}
)");
    ModelContext model;
    // A bone an earlier file gave keeps its frame and its place.
    model.rest_pose["hinge"] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {9, 9, 9}};
    // The entry differs from the file in the case of the name and in the parent, which makes an
    // overwrite visible: in the file the joint is "hinge" and has no parent bone.
    model.hierarchy["hinge"] = {"HINGE", "pelvis"};
    ASSERT_TRUE(gather_dmx(file, model).has_value());
    EXPECT_TRUE(model.bone_names.contains("hinge"));
    // The maps and the name set are keyed by lower-case names, while the hierarchy entry keeps the
    // spelling of the file, as the check on "Tip" below shows.
    EXPECT_TRUE(model.bone_names.contains("tip"));
    EXPECT_EQ(model.hierarchy["hinge"].parent, "pelvis");
    EXPECT_EQ(model.hierarchy["tip"].name, "Tip");
    EXPECT_EQ(model.hierarchy["tip"].parent, "hinge");
    // The file puts the joint at x = 1, so 9 can only be the earlier entry.
    EXPECT_EQ(model.rest_pose["hinge"].position.x, 9.0f);
    // The bind state's copy, turned by the joint's own transform: (1, 2, 3) + Rz(90°)·(0, 5, 0).
    const BoneFrame& tip = model.rest_pose.at("tip");
    // The quarter turn takes (0, 5, 0) to (−5, 0, 0), which gives x = 1 − 5 = −4. The dag's own 4
    // would give −3, and the earlier frame at (9, 9, 9), which is not turned, would give 9.
    EXPECT_NEAR(tip.position.x, -4.0f, 1e-5f);
    EXPECT_NEAR(tip.position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(tip.position.z, 3.0f, 1e-5f);
    // Matrices are stored by columns: entries 0 to 2 are the image of local x, so entry 1 is that
    // image's y component.
    EXPECT_NEAR(tip.rotation[1], 1.0f, 1e-6f);  // local x along world y
    // The model element holds the dags but is not a bone itself, so it must not enter the
    // hierarchy.
    EXPECT_FALSE(model.hierarchy.contains("model"));
}

// The same elements in a binary encoding: references keep their indices, values their bits.
// Times are left out (binary 1–2 give their type code another meaning; no rule reads them).
std::string binary_copy(const DmxFile& text, int version) {
    // Elements are added in the order of the text file. References are written as plain indices,
    // and the expected warnings quote indices, so any reordering here would break both.
    std::vector<testing::TestDmxElement> elements;
    for (std::size_t e = 0; e < text.elements.size(); ++e) {
        const auto element = static_cast<DmxElementIndex>(e);
        testing::TestDmxElement out{std::string(dmx_element_type(text, element)),
                                    std::string(dmx_element_name(text, element)),
                                    {}};
        const DmxElement& read = text.elements[e];
        for (std::uint32_t i = 0; i < read.attribute_count; ++i) {
            const DmxAttribute& a = text.attributes[read.first_attribute + i];
            const DmxType item = dmx_item_type(a.type);
            if (item == DmxType::time) continue;
            testing::TestDmxAttribute copy{std::string(dmx_attribute_name(text, a)), a.type, {}};
            // An array payload starts with its item count, while a single value is written without
            // one. Strings go into their own list instead of the payload, so the builder can store
            // them as the version demands.
            if (dmx_is_array(a.type)) copy.payload = testing::le32(a.count);
            for (std::size_t k = 0; k < a.count; ++k) {
                if (item == DmxType::string) {
                    copy.strings.emplace_back(dmx_string(text, a, k));
                } else if (item == DmxType::element) {
                    copy.payload +=
                        testing::le32(static_cast<std::uint32_t>(dmx_element(text, a, k)));
                } else if (item == DmxType::int32) {
                    // Integers, booleans and references each have their own branch; what is left
                    // falls through to the last one and is written as 32-bit floats, one for each
                    // component of the type.
                    copy.payload += testing::ints({dmx_int(text, a, k)});
                } else if (item == DmxType::boolean) {
                    copy.payload += static_cast<char>(dmx_bool(text, a, k) ? 1 : 0);
                } else {
                    for (std::size_t c = 0; c < dmx_float_components(item); ++c) {
                        copy.payload += testing::floats({dmx_float(text, a, k, c)});
                    }
                }
            }
            out.attributes.push_back(std::move(copy));
        }
        elements.push_back(std::move(out));
    }
    return testing::binary_dmx(version, elements);
}

// Every name and value of `expected` (times aside) has its equal in `actual`, element by element.
void expect_same_values(const DmxFile& actual, const DmxFile& expected) {
    ASSERT_EQ(actual.elements.size(), expected.elements.size());
    for (std::size_t e = 0; e < expected.elements.size(); ++e) {
        const auto element = static_cast<DmxElementIndex>(e);
        EXPECT_EQ(dmx_element_name(actual, element), dmx_element_name(expected, element));
        const DmxElement& read = expected.elements[e];
        for (std::uint32_t i = 0; i < read.attribute_count; ++i) {
            const DmxAttribute& want = expected.attributes[read.first_attribute + i];
            const DmxType item = dmx_item_type(want.type);
            if (item == DmxType::time) continue;
            const std::string_view name = dmx_attribute_name(expected, want);
            // Looks the attribute up by name, so the two files may list an element's attributes in
            // different orders.
            const DmxAttribute* got = find_dmx_attribute(actual, element, name);
            ASSERT_TRUE(got != nullptr) << name;
            // The counts must agree before the loop, because it uses the indices of `expected` to
            // read from `actual`.
            ASSERT_EQ(got->count, want.count) << name;
            for (std::size_t k = 0; k < want.count; ++k) {
                if (item == DmxType::string) {
                    EXPECT_EQ(dmx_string(actual, *got, k), dmx_string(expected, want, k)) << name;
                } else if (item == DmxType::int32) {
                    EXPECT_EQ(dmx_int(actual, *got, k), dmx_int(expected, want, k)) << name;
                } else {
                    for (std::size_t c = 0; c < dmx_float_components(item); ++c) {
                        // The comparison is exact, with no tolerance. It does treat −0 and 0 as
                        // equal, so the sign of a zero is checked only by the text test.
                        EXPECT_EQ(dmx_float(actual, *got, k, c), dmx_float(expected, want, k, c))
                            << name << " item " << k;
                    }
                }
            }
        }
    }
}

// Runs the same cases through a binary encoding, where values are rewritten as bits and not as
// text. Bytes cannot be compared with the edited text here, so the copy is parsed again and
// compared value by value.
TEST(DmxMirror, MadeUpFilesInBinaryGiveTheSameCopies) {
    for (const FixtureCase& c : fixture_cases()) {
        for (int version : {2, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", binary " + std::to_string(version));
            const std::string input = binary_copy(*parse_dmx(c.input), version);
            const Copy copy = mirror_alone(input, plane_of(c.plane));
            ASSERT_TRUE(copy.bytes.has_value()) << copy.bytes.error().message;
            Result<DmxFile> written = parse_dmx(*copy.bytes);
            ASSERT_TRUE(written.has_value()) << written.error().message;
            // The edited text is a temporary that lives until this call returns, as does the file
            // parsed from it. Storing the parsed file alone would need the text to be kept for as
            // long as the file refers to it.
            expect_same_values(*written, *parse_dmx(edited(c.input, c.edits)));
            // The same warnings are expected as for the text, element indices included, which
            // holds because binary_copy keeps the order of the elements.
            EXPECT_EQ(copy.log, c.warning);
        }
    }
}

// Corpus files, read in place.
std::vector<fs::path> corpus_dmx_files() {
    std::vector<fs::path> files;
    const fs::path root = testing::corpus_root();
    // Without a corpus the list is empty and the caller skips its test; iterating over a missing
    // directory would throw.
    if (!fs::exists(root)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && testing::has_extension(entry.path(), {".dmx"})) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order, so sorting makes runs repeatable and failures easy
    // to compare.
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const fs::path& path) {
    // Binary mode prevents any translation of line ends, which a comparison byte for byte would
    // notice. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool refused_encoding(std::string_view bytes) {
    // Looks only at the start of the file, where the header stands, so the same words further
    // inside cannot match. The space after the 9 ends the version number.
    return bytes.substr(0, 40).find("encoding binary 9 ") != std::string_view::npos;
}

// Across a plane of the axes the rules for positions and rotations only flip signs and exchange
// components, so nothing is rounded and two passes must cancel exactly. The quaternion rule
// cancels too: −(i ⊗ q ⊗ j) applied twice gives i·i·q·j·j = q, with its sign restored. An oblique
// plane multiplies and adds, and is tested with a tolerance further down instead.
TEST(DmxMirror, CorpusFilesMirroredTwiceAcrossAnAxisPlaneComeBackByteForByte) {
    const std::vector<fs::path> files = corpus_dmx_files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    std::size_t mirrored = 0;
    for (const fs::path& path : files) {
        std::string bytes = read_file(path);
        if (refused_encoding(bytes)) continue;
        for (const char* text : {"1 0 0 0", "0 1 0 0", "0 0 1 0"}) {
            SCOPED_TRACE(path.filename().string() + " across " + text);
            const MirrorPlane plane = plane_of(text);
            // A fresh model for each plane, since the chosen reflections depend on the plane.
            ModelContext model;
            ASSERT_TRUE(gather_dmx(bytes, model).has_value());
            choose_bone_reflections(model, plane);
            LogSilence quiet;
            Result<std::string> once = mirror_dmx(bytes, plane, model);
            ASSERT_TRUE(once.has_value()) << once.error().message;
            // The second pass uses the model gathered from the original file, so both passes read
            // the same choice of reversed axes.
            Result<std::string> twice = mirror_dmx(*once, plane, model);
            ASSERT_TRUE(twice.has_value()) << twice.error().message;
            // EXPECT_EQ would print both files in full on a failure.
            EXPECT_TRUE(*twice == bytes);
            ++mirrored;
        }
    }
    // Guards against a test that passes without work, as it would if every file were skipped for
    // its encoding.
    EXPECT_GT(mirrored, 0u);
}

// World frames of the dags, computed here from the transforms' values.
struct World {
    // Stored by columns: entry 3·c + r is row r of column c, and column c is the world direction
    // of local axis c.
    Matrix3 rotation;
    Vec3 position;
};

// Expects a unit quaternion and does not normalise it. For (0, 0, 0.7071, 0.7071) the first three
// entries come to (0, 1, 0): local x points along world y.
Matrix3 rotation_of(float x, float y, float z, float w) {
    return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
            2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
            2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
}

Vec3 turned(const Matrix3& r, Vec3 v) {
    return {r[0] * v.x + r[3] * v.y + r[6] * v.z, r[1] * v.x + r[4] * v.y + r[7] * v.z,
            r[2] * v.x + r[5] * v.y + r[8] * v.z};
}

Matrix3 times(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Each column of the product is the matching column of b turned by a, so b acts on a
        // vector first and a second.
        const Vec3 column = turned(a, {b[3 * c], b[3 * c + 1], b[3 * c + 2]});
        out[3 * c] = column.x;
        out[3 * c + 1] = column.y;
        out[3 * c + 2] = column.z;
    }
    return out;
}

Vec3 plus(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Composes each local frame with its parent's, using only the parsed values and this file's own
// matrix code, so an error in the library's frame code cannot hide in the expectation. Every dag
// needs a transform with both a position and an orientation, because the lookups are dereferenced
// at once.
std::map<DmxElementIndex, World> world_frames(const DmxFile& file) {
    std::map<DmxElementIndex, World> world;
    const std::vector<DmxDag> dags = *dmx_dag_tree(file, *find_dmx_model(file));
    for (const DmxDag& dag : dags) {
        const DmxAttribute& p = *find_dmx_attribute(file, dag.transform, "position");
        const DmxAttribute& q = *find_dmx_attribute(file, dag.transform, "orientation");
        World local{rotation_of(dmx_float(file, q, 0, 0), dmx_float(file, q, 0, 1),
                                dmx_float(file, q, 0, 2), dmx_float(file, q, 0, 3)),
                    {dmx_float(file, p, 0, 0), dmx_float(file, p, 0, 1), dmx_float(file, p, 0, 2)}};
        // Relies on the tree listing a parent before its children. A dag whose parent has no entry
        // keeps its local frame as its world frame, which is right for the dags directly under the
        // model, as the model's own transform does not count.
        auto parent = world.find(dag.parent);
        if (parent != world.end()) {
            local = {
                times(parent->second.rotation, local.rotation),
                plus(turned(parent->second.rotation, local.position), parent->second.position)};
        }
        world.emplace(dag.element, local);
    }
    return world;
}

// A transform's seven numbers.
std::vector<float> transform_values(const DmxFile& file, DmxElementIndex transform) {
    std::vector<float> values;
    const DmxAttribute& p = *find_dmx_attribute(file, transform, "position");
    const DmxAttribute& q = *find_dmx_attribute(file, transform, "orientation");
    for (std::size_t c = 0; c < 3; ++c) values.push_back(dmx_float(file, p, 0, c));
    for (std::size_t c = 0; c < 4; ++c) values.push_back(dmx_float(file, q, 0, c));
    return values;
}

// Mirroring must turn a world frame W into M·W·F_b. The reflection M alone would leave a
// left-handed frame that no quaternion can express; reversing one bone axis as well makes it a
// rotation again. The test checks this on the frames, then on the copies in the base states, and
// last on the vertices.
TEST(DmxMirror, MirroredWorldFramesOfCorpusModelsAreTheReflectionTimesTheBoneReflection) {
    const fs::path root = testing::corpus_root();
    const fs::path models[] = {
        "ReactiveDrop__reactivedrop_public_src__flame_top/contentsrc/modelsrc/sentry_gun/"
        "sentry_top_base.dmx",
        "momentum-mod__game__v_mom_pistol/mp/game/momentum/mdlsrc/v_mom_pistol/reference.dmx",
        "Artfunkel__BlenderSourceTools__Tests/Tests/cloth_test_simple.dmx",
    };
    // Only the first model is looked for. If it is there, the other two are expected as well.
    if (!fs::exists(root / models[0])) GTEST_SKIP() << "no corpus";
    for (const fs::path& name : models) {
        std::string bytes = read_file(root / name);
        const DmxFile original = *parse_dmx(bytes);
        const std::map<DmxElementIndex, World> before = world_frames(original);
        // An empty map would let every loop below pass without checking anything.
        ASSERT_FALSE(before.empty()) << name;
        // The third plane is oblique and lies away from the origin. Its normal has length 1 (0.36
        // + 0.64), and it brings in what the first two cannot: a translation and mixed components,
        // such as 1 − 2·0.36 = 0.28 in the first entry of H.
        for (const char* text : {"1 0 0 0", "0 1 0 0", "0.6 0 0.8 3"}) {
            SCOPED_TRACE(name.filename().string() + " across " + text);
            const MirrorPlane plane = plane_of(text);
            ModelContext model;
            ASSERT_TRUE(gather_dmx(bytes, model).has_value());
            choose_bone_reflections(model, plane);
            LogSilence quiet;
            Result<std::string> copy = mirror_dmx(bytes, plane, model);
            ASSERT_TRUE(copy.has_value()) << copy.error().message;
            const DmxFile mirrored = *parse_dmx(*copy);
            const std::map<DmxElementIndex, World> after = world_frames(mirrored);
            const Matrix4 m = from_plane(plane);
            // Takes the three columns of the linear part and leaves out entries 3, 7 and 11. The
            // translation stands in entries 12 to 14 and is added to positions only.
            const Matrix3 h{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            for (const auto& [element, w] : before) {
                const std::string_view bone = dmx_element_name(original, element);
                // Looked up by the bone's name in the original file, since the mirrored file may
                // hold the name of its twin on the other side.
                const Axis axis = bone_reflection(&model, bone);
                Matrix3 expected = times(h, w.rotation);
                for (std::size_t row = 0; row < 3; ++row) {
                    // Multiplying by F_b from the right reverses one column, the image of the
                    // chosen local axis. For the y axis these are entries 3, 4 and 5.
                    expected[3 * static_cast<std::size_t>(axis) + row] *= -1;
                }
                // Finds the frame by the index from the original file, which relies on the mirror
                // keeping elements in their order; at() throws if the dag is gone.
                const World& got = after.at(element);
                for (std::size_t i = 0; i < 9; ++i) {
                    EXPECT_NEAR(got.rotation[i], expected[i], 1e-4f) << bone;
                }
                // Only H and the translation act on a position. F_b reverses axes about the bone's
                // own origin and does not move it.
                const Vec3 p = plus(turned(h, w.position), {m[12], m[13], m[14]});
                const float tolerance =
                    1e-4f * (1 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
                EXPECT_NEAR(got.position.x, p.x, tolerance) << bone;
                EXPECT_NEAR(got.position.y, p.y, tolerance) << bone;
                EXPECT_NEAR(got.position.z, p.z, tolerance) << bone;
                // The element stays where it is in the file but carries the name of the other
                // side, because after the reflection it stands where its twin stood.
                EXPECT_EQ(dmx_element_name(mirrored, element), mirrored_bone_name(bone, &model));
            }
            // A base-state copy that held its dag's values still does.
            const std::vector<DmxBaseState> states =
                *dmx_base_states(original, *find_dmx_model(original));
            // A copy in a base state is mirrored by its bone's rule, just like the dag's
            // transform. So wherever the name and all seven numbers agreed exactly before, the
            // numbers must agree exactly afterwards, without any tolerance. Other pairs say
            // nothing and are passed over.
            for (const DmxBaseState& state : states) {
                for (DmxElementIndex copy_of : state.transforms) {
                    for (const auto& [element, w] : before) {
                        const DmxElementIndex own =
                            *require_dmx_element(original, element, "transform");
                        if (dmx_element_name(original, element) !=
                                dmx_element_name(original, copy_of) ||
                            transform_values(original, own) !=
                                transform_values(original, copy_of)) {
                            continue;
                        }
                        EXPECT_EQ(transform_values(mirrored, copy_of),
                                  transform_values(mirrored, own))
                            << dmx_element_name(original, element);
                    }
                }
            }
            // Vertices placed by their dag's frame land on their mirror images.
            const std::vector<DmxDag> dags = *dmx_dag_tree(original, *find_dmx_model(original));
            // Vertex data lie in the dag's local frame, so they must take the same F_b as the dag.
            // The two then cancel: (H·W·F_b)·(F_b·v) = H·W·v. If mesh and dag chose different
            // axes, the frames above could still pass while the surface came out wrong.
            for (const DmxDag& dag : dags) {
                // The null test comes first, because the type can be asked only of an element that
                // exists.
                if (dag.shape == dmx_null || dmx_element_type(original, dag.shape) != "DmeMesh") {
                    continue;
                }
                const DmxElementIndex data = dmx_mesh(original, dag.shape)->bind_state;
                // The outer star opens the result and leaves a pointer, which is null for a
                // missing field; the assertion below covers that for both files.
                const DmxAttribute* read =
                    *dmx_vertex_field(original, data, "positions", DmxType::vector3_array);
                const DmxAttribute* written =
                    *dmx_vertex_field(mirrored, data, "positions", DmxType::vector3_array);
                ASSERT_TRUE(read != nullptr && written != nullptr);
                const World& w = before.at(dag.element);
                const World& w2 = after.at(dag.element);
                // The first 50 vertices are enough, since one rule applies to the whole array, and
                // the limit keeps large meshes quick. The explicit type lets std::min compare the
                // count with the literal.
                for (std::size_t i = 0; i < std::min<std::size_t>(read->count, 50); ++i) {
                    const Vec3 v = plus(turned(w.rotation, {dmx_float(original, *read, i, 0),
                                                            dmx_float(original, *read, i, 1),
                                                            dmx_float(original, *read, i, 2)}),
                                        w.position);
                    // The expected point is the original world position reflected as a whole,
                    // without any use of the bone's axis, so this check does not depend on which
                    // axis was chosen.
                    const Vec3 expected = plus(turned(h, v), {m[12], m[13], m[14]});
                    const Vec3 got =
                        plus(turned(w2.rotation, {dmx_float(mirrored, *written, i, 0),
                                                  dmx_float(mirrored, *written, i, 1),
                                                  dmx_float(mirrored, *written, i, 2)}),
                             w2.position);
                    const float tolerance = 1e-4f * (1 + std::fabs(expected.x) +
                                                     std::fabs(expected.y) + std::fabs(expected.z));
                    EXPECT_NEAR(got.x, expected.x, tolerance);
                    EXPECT_NEAR(got.y, expected.y, tolerance);
                    EXPECT_NEAR(got.z, expected.z, tolerance);
                }
            }
        }
    }
}

}  // namespace
}  // namespace ambimod
