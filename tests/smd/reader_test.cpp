/*
 * Feeds SMD text to the reader and checks what it accepts, which check fails and at which line,
 * and the values it stores. Most cases go through a large table, where a model is boiled down to a
 * short string of counts and a failure to its message, so one comparison serves both. Small
 * builders assemble the texts from ready-made blocks; the line numbers expected in the errors
 * depend on how many lines those blocks have. Further tests compare classic with extended mode,
 * look at single values down to their bits, and read just the rest pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "geometry/line_rules.hpp"
#include "smd/smd.hpp"
#include "support/test_text.hpp"
#include "support/test_values.hpp"

namespace ambimod {
namespace {

using testing::bits;
using testing::crlf;
using testing::ExactText;

// "n<nodes> f<frames> p<poses> t<triangles> l<links>", or the error message.
std::string summary(std::string_view text) {
    // The ExactText object ends with this statement, so the model may not refer to its text when
    // it is used below.
    Result<SmdFile> model = parse_smd(ExactText(text).view());
    if (!model) return model.error().message;
    // Poses are summed over all frames and links over all vertices, so three vertices with two
    // links each give "l6".
    std::size_t poses = 0;
    std::size_t links = 0;
    for (const SmdFrame& frame : model->skeleton) poses += frame.poses.size();
    for (const SmdTriangle& triangle : model->triangles) {
        for (const SmdVertex& vertex : triangle.vertices) links += vertex.links.size();
    }
    return "n" + std::to_string(model->nodes.size()) + " f" +
           std::to_string(model->skeleton.size()) + " p" + std::to_string(poses) + " t" +
           std::to_string(model->triangles.size()) + " l" + std::to_string(links);
}

constexpr std::string_view nodes = "nodes\n0 \"root\" -1\n1 \"arm\" 0\nend\n";
constexpr std::string_view skeleton = "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 1 2 3 0.1 0.2 0.3\nend\n";
// Bone 0, a position, a normal and a uv pair, with no link count behind them.
constexpr std::string_view vertex = "0 1 2 3 0 0 1 0.5 0.5";

// Writes the same vertex line three times below the material. The link part is put right behind
// the last number, so it has to begin with a blank, as " 2 2 0.5 3 0.5" does.
std::string triangle(std::string_view material = "mat", std::string_view link_part = "") {
    std::string line = std::string(vertex) + std::string(link_part) + "\n";
    return std::string(material) + "\n" + line + line + line;
}

std::string file(std::string_view body) {
    return "version 1\n" + std::string(body);
}

// One of each block in the order the reader expects; the argument is text that follows the closing
// end.
std::string full(std::string_view after_triangles = "") {
    return file(std::string(nodes) + std::string(skeleton) + "triangles\n" + triangle() + "end\n" +
                std::string(after_triangles));
}

// One row of the tables: the expected string is either the counts or a complete error message.
struct Case {
    std::string name;
    std::string text;  // "\n" stands for CR LF
    std::string expected;
};

// Also used by read_in, which cuts this many characters off each message.
constexpr std::string_view prefix = "Could not parse SMD file: ";

// The check is a short word such as "Tag" or "Float", or a sentence about an incomplete block.
std::string error(std::string_view check) {
    return std::string(prefix) + std::string(check);
}

// Blocks are optional but ordered. When the expected keyword is not there, the block counts as
// absent and the text from there on is left unread: "nodes 2" gives no nodes and no error. Once a
// keyword has been accepted, its block must be read through to its end line, or the whole file
// fails.
TEST(SmdReader, Cases) {
    const Case cases[] = {
        {"complete file", full(), "n2 f1 p2 t1 l0"},
        {"version line only", "version 1\n", "n0 f0 p0 t0 l0"},
        {"version line at the end of the text", "version 1", "n0 f0 p0 t0 l0"},
        {"keywords in any case",
         "VERSION 1\nNodes\n0 a -1\nEND\nSKELETON\nTime 0\nend\ntriangles\n" + triangle() + "End\n",
         "n1 f1 p0 t1 l0"},
        {"comments and blank lines before the version",
         "// made by hand\n# note\n; note\n \t \n/* a\nb */\n\nversion 1\n", "n0 f0 p0 t0 l0"},
        {"empty and comment lines between entries",
         file("nodes\n\n// c\n0 a -1 // parent\n  /* x */ \n1 b 0 # c\n; c\nend\n"),
         "n2 f0 p0 t0 l0"},
        {"block comment spanning lines inside a block", file("nodes\n/* 0 a -1\n*/\nend\n"),
         "n0 f0 p0 t0 l0"},
        {"comment on the keyword lines", file("nodes /* c */ // c\n0 a -1\nend;c\n"),
         "n1 f0 p0 t0 l0"},
        {"empty nodes block", file("nodes\nend\n"), "n0 f0 p0 t0 l0"},
        {"final end without CR LF", file(std::string(nodes) + "triangles\n" + triangle() + "end"),
         "n2 f0 p0 t1 l0"},
        {"line comment on the last line without CR LF", file("nodes\n0 a -1\nend // c"),
         "n1 f0 p0 t0 l0"},
        {"last data line without CR LF is still incomplete", file("nodes\n0 a -1"),
         error("nodes block is incomplete at line 4")},
        {"block missing at the end of the text", file("nodes\n0 a -1\n"),
         error("nodes block is incomplete at line 4")},
        {"blank lines before the missing end", file("nodes\n0 a -1\n\n  \n"),
         error("nodes block is incomplete at line 6")},
        {"malformed node line", file("nodes\n0 a -1\n0 a\nend\n" + std::string(skeleton)),
         error("nodes block is incomplete at line 4")},
        {"node id beyond 32 bits", file("nodes\n2147483648 a -1\nend\n"),
         error("nodes block is incomplete at line 3")},
        {"node id at the 32-bit minimum", file("nodes\n-2147483648 a -1\nend\n"), "n1 f0 p0 t0 l0"},
        {"two block comments on one line", file("nodes\n0 a -1\n/* a */ /* b */\nend\n"),
         error("nodes block is incomplete at line 4")},
        {"endx is no end", file("nodes\n0 a -1\nendx\n"),
         error("nodes block is incomplete at line 4")},
        {"keyword line with trailing text: block absent", file("nodes 2\n0 a -1\nend\n"),
         "n0 f0 p0 t0 l0"},
        {"skeleton without nodes", file(skeleton), "n0 f1 p2 t0 l0"},
        {"frames with and without poses",
         file("skeleton\ntime 0\ntime 1\n0 0 0 0 0 0 0\ntime 2\nend\n"), "n0 f3 p1 t0 l0"},
        {"time needs a blank before its number", file("skeleton\ntime0\nend\n"),
         error("skeleton block is incomplete at line 3")},
        {"pose with too few numbers", file("skeleton\ntime 0\n0 0 0 0 0 0 0\n0 1 2 3\nend\n"),
         error("skeleton block is incomplete at line 5")},
        {"pose line before any time line", file("skeleton\n0 0 0 0 0 0 0\nend\n"),
         error("skeleton block is incomplete at line 3")},
        {"malformed vertex line",
         file(std::string(nodes) + std::string(skeleton) + "triangles\n" + triangle() +
              "mat\n0 1 2\n" + std::string(vertex) + "\n" + std::string(vertex) + "\nend\n"),
         error("triangles block is incomplete at line 16")},
        {"triangle with two vertex lines",
         file("triangles\n" + triangle() + "mat2\n" + std::string(vertex) + "\n" +
              std::string(vertex) + "\nend\n"),
         error("triangles block is incomplete at line 7")},
        {"end as a material followed by three vertex lines",
         file("triangles\n" + triangle("end") + "end\n"), "n0 f0 p0 t1 l0"},
        {"empty and comment lines inside a triangle",
         file("triangles\nmat\n\n" + std::string(vertex) + "\n// c\n" + std::string(vertex) +
              "\n\n" + std::string(vertex) + "\nend\n"),
         "n0 f0 p0 t1 l0"},
        {"links", file("triangles\n" + triangle("mat", " 2 2 0.5 3 0.5") + "end\n"),
         "n0 f0 p0 t1 l6"},
        {"link count of zero", file("triangles\n" + triangle("mat", " 0") + "end\n"),
         "n0 f0 p0 t1 l0"},
        {"link count above the pairs",
         file("triangles\n" + triangle("m", " 3 2 0.5 3 0.5") + "end\n"),
         error("triangles block is incomplete at line 3")},
        {"link count below the pairs",
         file("triangles\n" + triangle("m", " 1 2 0.5 3 0.5") + "end\n"),
         error("triangles block is incomplete at line 3")},
        {"negative link count", file("triangles\n" + triangle("m", " -1 2 0.5") + "end\n"),
         error("triangles block is incomplete at line 3")},
        {"huge link count", file("triangles\n" + triangle("m", " 2147483647 2 0.5") + "end\n"),
         error("triangles block is incomplete at line 3")},
        {"accepted number forms",
         file("skeleton\ntime 0\n0 1. .5 -.5 +2 1e5 1E-3\n0 NaN inf nan INF 1e39 1e-50\n"
              "0 1-2-3 1.5.5 0\nend\n"),
         "n0 f1 p3 t0 l0"},
        {"no-break space is no blank between numbers",
         file("skeleton\ntime 0\n0 0 0 0 0 0\xC2\xA0"
              "0\nend\n"),
         error("skeleton block is incomplete at line 4")},
        {"minus before inf", file("skeleton\ntime 0\n0 0 0 0 0 0 -inf\nend\n"),
         error("skeleton block is incomplete at line 4")},
        {"lone point", file("skeleton\ntime 0\n0 0 0 0 0 0 .\nend\n"),
         error("skeleton block is incomplete at line 4")},
        {"infinity in a number field", file("skeleton\ntime 0\n0 0 0 0 0 0 infinity\nend\n"),
         error("skeleton block is incomplete at line 4")},
        {"exponent without digits", file("skeleton\ntime 0\n0 0 0 0 0 0 1e\nend\n"),
         error("Float")},
        {"exponent sign without digits", file("triangles\nm\n0 1.0e+ 0 0 0 0 0 0 0\n"),
         error("Float")},
        {"exponent without digits in a link weight",
         file("triangles\n" + triangle("m", " 1 2 1e") + "end\n"), error("Float")},
        {"exponent without digits in a line that fails anyway",
         file("skeleton\ntime 0\n0 1E- x\nend\n"), error("Float")},
        {"exponent without digits after the closing end",
         file("triangles\n" + triangle() + "end\n0 1e\n"), error("Float")},
        {"exponent without digits in an integer field is no number", file("nodes\n1e a -1\nend\n"),
         error("nodes block is incomplete at line 3")},
        {"text after the triangles block is ignored", full("nodes\ngarbage \"\n"),
         "n2 f1 p2 t1 l0"},
        {"nodes after the skeleton are ignored", file(std::string(skeleton) + std::string(nodes)),
         "n0 f1 p2 t0 l0"},
        {"missing keyword makes the rest ignored", file("garbage\n" + std::string(nodes)),
         "n0 f0 p0 t0 l0"},
        // The version line.
        {"empty text", "", error("Tag")},
        {"only empty lines", "\n\n", error("Tag")},
        {"byte-order mark", "\xEF\xBB\xBFversion 1\n", error("Tag")},
        {"other keyword", "nodes\nend\n", error("Tag")},
        {"version without blank", "version1\n", error("Space")},
        {"version at the end of the text", "version", error("Space")},
        {"version with a sign", "version +1\n", error("Digit")},
        {"version negative", "version -1\n", error("Digit")},
        {"version beyond 32 bits", "version 4294967296\n", error("Digit")},
        {"version without number", "version \n", error("Digit")},
        {"version at the 32-bit maximum", "  VERSION\t4294967295 /* c */ // c\n", "n0 f0 p0 t0 l0"},
        {"text after the version", "version 1 x\n", error("CrLf")},
        {"version with a fraction", "version 1.5\n", error("CrLf")},
    };
    // The table is written with "\n" and converted here. The loop goes on after a failure, and the
    // name tells which row it was.
    for (const Case& c : cases) EXPECT_EQ(summary(crlf(c.text)), c.expected) << c.name;
}

// These texts go to the reader without crlf, so their line ends arrive as written.
TEST(SmdReader, OnlyCrLfEndsALine) {
    // The version line is complete only with CR LF, so a bare LF after the number is unexpected
    // text, and so is the lone CR in the next check.
    EXPECT_EQ(summary("version 1\nnodes\n0 a -1\nend\n"), error("CrLf"));
    EXPECT_EQ(summary("version 1\rnodes\r"), error("CrLf"));
    // A bare LF inside a block is no line end either.
    EXPECT_EQ(summary("version 1\r\nnodes\r\n0 a -1\nend\r\n"),
              error("nodes block is incomplete at line 3"));
}

// The counts and materials as `mode` reads the text, or the failed check and the line of the
// error. Extended mode gets the text as the driver hands it over, with its line ends normalised.
std::string read_in(Mode mode, std::string text) {
    // The text was passed by value, so the line ends change only in this function's copy; classic
    // mode gets them untouched.
    if (mode == Mode::extended) normalise_line_ends(text);
    Result<SmdFile> model = parse_smd(ExactText(text).view(), mode);
    if (!model) {
        // Drops the common prefix and adds the error's line field. An incomplete block names its
        // line in the message and leaves the field at 0, while "Tag", "Space", "Digit", "CrLf" and
        // "Float" give it there, as in "Float @6". The message must be at least as long as the
        // prefix, or substr throws.
        return model.error().message.substr(prefix.size()) + " @" +
               std::to_string(model.error().line);
    }
    std::string out =
        "n" + std::to_string(model->nodes.size()) + " t" + std::to_string(model->triangles.size());
    // The brackets show where a material begins and ends, so an empty one appears as "[]" and
    // stray blanks would be seen.
    for (const SmdTriangle& triangle : model->triangles) out += " [" + triangle.material + "]";
    return out;
}

std::string one_triangle(std::string_view material_line, std::string_view line_end = "\r\n") {
    std::string text = "version 1\r\ntriangles\r\n" + std::string(material_line) + "\r\n";
    for (int i = 0; i < 3; ++i) text += std::string(vertex) + "\r\n";
    text += "end";
    text += line_end;
    return text;
}

TEST(SmdReader, ReadsInBothModes) {
    // One text with the string expected from read_in in each mode.
    struct ModeCase {
        const char* name;
        std::string text;
        std::string classic;
        std::string extended;
    };
    // The whole file with bare LF, used as it is, after crlf, and behind a byte-order mark.
    const std::string lf_file = "version 1\nnodes\n0 a -1\nend\ntriangles\nmat\n" +
                                std::string(vertex) + "\n" + std::string(vertex) + "\n" +
                                std::string(vertex) + "\nend\n";
    const ModeCase cases[] = {
        {"CR LF", crlf(lf_file), "n1 t1 [mat]", "n1 t1 [mat]"},
        {"LF", lf_file, "CrLf @1", "n1 t1 [mat]"},
        {"mixed line ends", "version 1\r\nnodes\r\n0 a -1\nend\r\n",
         "nodes block is incomplete at line 3 @0", "n1 t0"},
        {"byte-order mark", "\xEF\xBB\xBF" + lf_file, "Tag @1", "n1 t1 [mat]"},
        {"byte-order mark only", "\xEF\xBB\xBF", "Tag @1", "Tag @1"},
        {"LF only", "\n", "Tag @1", "Tag @2"},
        {"lone CR at the end", "version 1\r\nnodes\r\n0 a -1\r\nend\r",
         "nodes block is incomplete at line 4 @0", "nodes block is incomplete at line 4 @0"},
        {"bad number on an LF line", "version 1\nskeleton\ntime 0\n0 1e 0 0 0 0 0\nend\n",
         "CrLf @1", "Float @4"},
        {"bad number", crlf("// c\nversion 1\nskeleton\ntime 0\n0 0 0 0 0 0 0\n0 0 0 0 1E+ 0 0\n"),
         "Float @6", "Float @6"},
        {"no blank after the version", "\r\n  \r\nversion1\r\n", "Space @3", "Space @3"},
        {"no digit after the version", "// c\r\nversion -1\r\n", "Digit @2", "Digit @2"},
        {"text after the version", "\r\nversion 1 x\r\n", "CrLf @2", "CrLf @2"},
        {"unquoted material with a blank and a comment marker", one_triangle("Material #152"),
         "n0 t1 [Material]", "n0 t1 [Material #152]"},
        {"unquoted material with blanks", one_triangle("\tmy  mat "),
         "triangles block is incomplete at line 3 @0", "n0 t1 [my  mat]"},
        {"quoted material with blanks", one_triangle("  \"my mat\"  "), "n0 t1 [my mat]",
         "n0 t1 [my mat]"},
        {"empty quoted material", one_triangle("\"\""), "n0 t1 []", "n0 t1 []"},
        {"two quoted words", one_triangle("\"a\" \"b\""),
         "triangles block is incomplete at line 3 @0", "n0 t1 [\"a\" \"b\"]"},
        {"comment after a material is part of it", one_triangle("mat // x"), "n0 t1 [mat]",
         "n0 t1 [mat // x]"},
        {"material line at the end of the text", "version 1\r\ntriangles\r\nmat",
         "triangles block is incomplete at line 3 @0",
         "triangles block is incomplete at line 3 @0"},
        {"last line without line end", one_triangle("mat", ""), "n0 t1 [mat]", "n0 t1 [mat]"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes read the same row, and the call copies the text, so neither can disturb the
        // other.
        EXPECT_EQ(read_in(Mode::classic, c.text), c.classic);
        EXPECT_EQ(read_in(Mode::extended, c.text), c.extended);
    }
}

// Reads one file full of unusual but valid spellings and checks what each is stored as, which the
// counts in the table cannot show.
TEST(SmdReader, Values) {
    Result<SmdFile> model =
        parse_smd(crlf("version 7\n"
                       "nodes\n"
                       "  -3 \"Bip01 L Arm\" -1\n"
                       "4 \"\"\t-2147483648\n"
                       "5\"multi\nline\"4\n"
                       "6 bare\t5\n"
                       "end\n"
                       "skeleton\n"
                       "time -2\n"
                       "4 1-2-3 01.5.25 -0\n"
                       "end\n"
                       "triangles\n"
                       "\"my mat\"\n"
                       "1 0 0 0 0 0 1 0 1 2 2 0.5 3 0.5\n"
                       "2 1e39 -1e-50 1e-40 NaN inf 0 .5 1. 0\n"
                       "3 0 0 0 0 0 0 0 0\n"
                       "end\n"));
    // Asserted first, because everything below reads through the model.
    ASSERT_TRUE(model.has_value()) << model.error().message;
    EXPECT_EQ(model->version, 7u);

    // Four nodes from five lines of text, as the third one has a line break inside its quotes.
    ASSERT_EQ(model->nodes.size(), 4u);
    EXPECT_EQ(model->nodes[0].id, -3);
    EXPECT_EQ(model->nodes[0].name, "Bip01 L Arm");
    EXPECT_EQ(model->nodes[0].parent_id, -1);
    EXPECT_EQ(model->nodes[1].name, "");
    // The lowest 32-bit value is a valid parent, and an empty quoted name is a valid name.
    EXPECT_EQ(model->nodes[1].parent_id, INT32_MIN);
    // The break inside the quotes stays in the name, as the CR LF that crlf made of it. The quotes
    // also separate the name from the 5 and the 4 beside it without blanks.
    EXPECT_EQ(model->nodes[2].name, "multi\r\nline");
    EXPECT_EQ(model->nodes[2].parent_id, 4);
    EXPECT_EQ(model->nodes[3].name, "bare");
    EXPECT_EQ(model->nodes[3].parent_id, 5);

    ASSERT_EQ(model->skeleton.size(), 1u);
    EXPECT_EQ(model->skeleton[0].time, -2);
    ASSERT_EQ(model->skeleton[0].poses.size(), 1u);
    const SmdBonePose& pose = model->skeleton[0].poses[0];
    // Numbers need no blank where the rule tells them apart: "1-2-3", "01.5.25".
    EXPECT_EQ(pose.node_id, 4);
    // A sign begins a new number, so "1-2-3" gives 1, -2 and -3.
    EXPECT_EQ(pose.position.x, 1.0f);
    EXPECT_EQ(pose.position.y, -2.0f);
    EXPECT_EQ(pose.position.z, -3.0f);
    // A number has one point, so the second point in "01.5.25" begins the next: 1.5, then .25.
    // With -0 behind them that makes the six numbers of a pose.
    EXPECT_EQ(pose.rotation.x, 1.5f);
    EXPECT_EQ(pose.rotation.y, 0.25f);
    // Compared as bits, because == takes -0 and 0 as equal and a lost sign would pass.
    EXPECT_EQ(bits(pose.rotation.z), bits(-0.0f));

    ASSERT_EQ(model->triangles.size(), 1u);
    const SmdTriangle& triangle = model->triangles[0];
    EXPECT_EQ(triangle.material, "my mat");
    const SmdVertex& first = triangle.vertices[0];
    EXPECT_EQ(first.parent_bone, 1);
    EXPECT_EQ(first.normal.z, 1.0f);
    EXPECT_EQ(first.uv.u, 0.0f);
    EXPECT_EQ(first.uv.v, 1.0f);
    // The first 2 after the uv pair is the link count; the pairs (2, 0.5) and (3, 0.5) follow it.
    ASSERT_EQ(first.links.size(), 2u);
    EXPECT_EQ(first.links[0].bone, 2);
    EXPECT_EQ(first.links[0].weight, 0.5f);
    EXPECT_EQ(first.links[1].bone, 3);
    EXPECT_EQ(first.links[1].weight, 0.5f);
    const SmdVertex& second = triangle.vertices[1];
    // 1e39 is above the largest float, about 3.4e38, and becomes infinity instead of an error.
    EXPECT_EQ(second.position.x, std::numeric_limits<float>::infinity());
    // -1e-50 is too small for a float and becomes zero, but keeps its sign.
    EXPECT_EQ(bits(second.position.y), bits(-0.0f));
    // 1e-40 is below the smallest normal float, yet still has a denormal value, which must not be
    // flushed to zero.
    EXPECT_EQ(bits(second.position.z), bits(1e-40f));
    // NaN is unequal to everything, itself included, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(second.normal.x));
    EXPECT_EQ(second.normal.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(second.normal.z, 0.0f);
    // A number may lack digits on one side of its point: ".5" is 0.5 and "1." is 1.
    EXPECT_EQ(second.uv.u, 0.5f);
    EXPECT_EQ(second.uv.v, 1.0f);
    // The line stops after the uv pair; a missing link count means no links.
    EXPECT_TRUE(second.links.empty());
    EXPECT_EQ(triangle.vertices[2].parent_bone, 3);
}

TEST(SmdReader, IntegerThenNumberNeedNoBlank) {
    // "01.5" at the start of a vertex line: the integer 1, then the number .5.
    Result<SmdFile> model =
        parse_smd(crlf("version 1\ntriangles\nm\n01.5 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"
                       "0 0 0 0 0 0 0 0 0\nend\n"));
    // The first vertex line has eight words for nine fields, so it can be read only if "01.5" is
    // split in two.
    ASSERT_TRUE(model.has_value()) << model.error().message;
    // at() throws if no triangle was read, where [] would reach outside the vector.
    const SmdVertex& v = model->triangles.at(0).vertices[0];
    // The bone is an integer field, so it takes "01" and stops at the point; ".5" is left for x,
    // and the seven zeros fill the other fields.
    EXPECT_EQ(v.parent_bone, 1);
    EXPECT_EQ(v.position.x, 0.5f);
}

}  // namespace
}  // namespace ambimod

namespace ambimod {
namespace {

// The model context needs only a file's nodes and first frame: the rest is never read, so text
// after the first frame may be anything.
TEST(SmdReader, RestPoseReadsNodesAndTheFirstFrameOnly) {
    // Expected: "n<nodes> f<frames> p<poses>" or the error.
    const std::string two_frames = "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 1 2 3 0.1 0.2 0.3\ntime 1\n";
    // In the first case "time 1" ends the reading, so neither the bad pose "0 x" nor the missing
    // end matters. Errors before that point still count: an unfinished exponent in the first frame
    // and an unclosed nodes block both fail.
    const Case cases[] = {
        {"first frame of an animation", file(std::string(nodes) + two_frames + "0 x\n"),
         "n2 f1 p2"},
        {"one frame", full(), "n2 f1 p2"},
        {"nodes only", file(nodes), "n2 f0 p0"},
        {"bad number in the first frame", file(std::string(nodes) + "skeleton\ntime 0\n0 1e 0\n"),
         error("Float")},
        {"incomplete nodes", file("nodes\n0 \"root\" -1\n"),
         error("nodes block is incomplete at line 4")},
    };
    for (const Case& c : cases) {
        Result<SmdFile> model = parse_smd_rest_pose(crlf(c.text), Mode::classic);
        // Holds the error message on failure; on success it is replaced by the counts, so one
        // comparison covers both outcomes.
        std::string got = model.has_value() ? "" : model.error().message;
        if (model) {
            // Counted over all the frames returned, so poses taken from a second frame would show
            // in the sum.
            std::size_t poses = 0;
            for (const SmdFrame& frame : model->skeleton) poses += frame.poses.size();
            got = "n" + std::to_string(model->nodes.size()) + " f" +
                  std::to_string(model->skeleton.size()) + " p" + std::to_string(poses);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ambimod
