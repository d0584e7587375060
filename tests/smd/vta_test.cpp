// Flex files: the SMD layout with a "vertexanimation" block, read and written canonically.
#include <gtest/gtest.h>

#include <string>

#include "io/output_stream.hpp"
#include "smd/smd.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::crlf;

// The sink is declared before the stream that writes to it, so it outlives the stream. The text is
// taken only after finish, since bytes may still wait in the stream's buffer until then.
std::string written(const SmdFile& model) {
    StringSink sink;
    OutputStream out(sink);
    EXPECT_TRUE(write_smd(out, model).has_value());
    EXPECT_TRUE(out.finish().has_value());
    return sink.text;
}

// The key comment after "time 1" is part of the data: the written head below still carries it,
// while plain comment lines are dropped.
const std::string head =
    "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\ntime 1 # Key 1\nend\n";
const std::string triangles =
    "triangles\nskin\n0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 0 0\n"
    "0 0 1 0 0 0 1 0 0\nend\n";
// Input that is deliberately not canonical: an indented time line, padded decimals, doubled
// blanks, a comment line and an upper-case END. Written back, -1.000000 becomes -1 and END becomes
// end.
const std::string frames =
    "vertexanimation\n  time 0\n0 -1.000000 -1.000000 1.000000 -1.000000 0.000000 0.000000\n"
    "1  1 2 3  0 1 0\n// a comment line\ntime 1 # Key 1\n1 1 2 4 0 0 1\nEND\n";
const std::string written_head =
    "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\nskeleton\r\ntime 0\r\ntime 1 # Key 1\r\nend\r\n";
const std::string written_triangles =
    "triangles\r\nskin\r\n0 0 0 0 0 0 1 0 0\r\n0 1 0 0 0 0 1 0 0\r\n0 0 1 0 0 0 1 0 0\r\nend\r\n";
const std::string written_frames =
    "vertexanimation\r\ntime 0\r\n0 -1 -1 1 -1 0 0\r\n1 1 2 3 0 1 0\r\ntime 1 # Key 1\r\n"
    "1 1 2 4 0 0 1\r\nend\r\n";

TEST(Vta, ReadsAndWritesFlexFrames) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The second case adds triangles, which are written before the flex frames, and trailing text,
    // which the reader must accept and the writer must not repeat.
    const Case cases[] = {
        {head + frames, written_head + written_frames},
        {head + triangles + frames + "text after the block\n",
         written_head + written_triangles + written_frames},
    };
    for (const Case& c : cases) {
        Result<SmdFile> flex = parse_vta(crlf(c.text), Mode::extended);
        ASSERT_TRUE(flex) << flex.error().message;
        // The size checks are ASSERTs because the lines after them index into the vectors.
        ASSERT_EQ(flex->vertex_animation.size(), 2u);
        EXPECT_EQ(flex->vertex_animation[1].time, 1);
        ASSERT_EQ(flex->vertex_animation[1].vertices.size(), 1u);
        EXPECT_EQ(flex->vertex_animation[1].vertices[0].vertex, 1);
        // From the line "1 1 2 4 0 0 1": vertex 1, position (1, 2, 4), normal (0, 0, 1).
        EXPECT_EQ(flex->vertex_animation[1].vertices[0].position.z, 4.0f);
        EXPECT_EQ(flex->vertex_animation[1].vertices[0].normal.z, 1.0f);
        EXPECT_EQ(written(*flex), c.expected);

        // An SMD reader leaves text after its blocks alone.
        Result<SmdFile> mesh = parse_smd(crlf(c.text));
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->vertex_animation.empty());
    }
}

TEST(Vta, IncompleteBlockFails) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"version 1\nvertexanimation\ntime 0\n0 1 2 3 0 0 1\n",
         "Could not parse SMD file: vertexanimation block is incomplete at line 5"},
        {"version 1\nvertexanimation\ntime 0\n0 1 2 x 0 0 1\nend\n",
         "Could not parse SMD file: vertexanimation block is incomplete at line 4"},
        {"version 1\nvertexanimation\ntime 0\n0 1 2 3e 0 0 1\nend\n",
         "Could not parse SMD file: Float"},
    };
    for (const Case& c : cases) {
        Result<SmdFile> flex = parse_vta(crlf(c.text), Mode::extended);
        ASSERT_FALSE(flex) << c.text;
        EXPECT_EQ(flex.error().message, c.message);
    }
}

}  // namespace
}  // namespace ambimod
