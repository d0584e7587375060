/*
 * Checks the exact text that write_smd produces for small models, so a changed blank, digit or
 * line ending fails a test. Models are built by hand or parsed, written to a sink in memory, and
 * compared with expected text whose line ends crlf converts. Several tests parse the output again,
 * either to show that a second write gives the same bytes or to pin down what the reader refuses.
 * The last test swaps in a sink that runs out of room and counts how often the writer still calls
 * it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "io/output_stream.hpp"
#include "smd/smd.hpp"
#include "support/test_sink.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

// The error message is streamed into the check, which evaluates it only when the check fails, so
// error() is not called on a successful result.
std::string written(const SmdFile& model) {
    StringSink sink;
    OutputStream out(sink);
    Result<void> result = write_smd(out, model);
    EXPECT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(out.finish().has_value());
    return sink.text;
}

using testing::crlf;
using testing::FailingSink;

// Only the bone, x and the links vary between vertices. The y of -0.0f is fixed so that every
// vertex line also shows that the sign of zero is kept.
SmdVertex vertex(std::int32_t bone, float x, SmdLinks links = {}) {
    SmdVertex v;
    v.parent_bone = bone;
    v.position = {x, -0.0f, 0.5f};
    v.normal = {0.0f, 0.0f, 1.0f};
    v.uv = {0.25f, 1.0f};
    v.links = std::move(links);
    return v;
}

SmdFile sample() {
    SmdFile model;
    model.version = 1;
    // The third node takes the smallest and largest 32-bit integers and an empty name. The minimum
    // is spelled as a subtraction because 2147483648 does not fit in an int before the minus is
    // applied.
    model.nodes = {{0, "root", -1}, {1, "Bip01 L Arm", 0}, {-2147483647 - 1, "", 2147483647}};
    // The values exercise float formatting: 1e-7f must come out without an exponent, and
    // 123456789.0f, which a float stores as 123456792, as the shortest digits that still identify
    // it, 123456790. The frame at time -5 has no poses.
    model.skeleton = {
        {0,
         {{0, {1.0f, 2.0f, 3.0f}, {0.1f, -0.0f, 1.0f / 3.0f}}, {1, {1e-7f, 123456789.0f, 0}, {}}}},
        {-5, {}},
    };
    SmdTriangle triangle;
    triangle.material = "skin.bmp";
    // The three vertices cover no links, two links and one link. Without links the line ends after
    // the uv; otherwise the link count follows, then bone and weight pairs, as in "2 2 0.5 3 0.5".
    triangle.vertices = {vertex(0, 1.0f), vertex(1, 2.0f, {{2, 0.5f}, {3, 0.5f}}),
                         vertex(2, 3.0f, {{7, 1.0f}})};
    model.triangles = {triangle};
    return model;
}

TEST(SmdWriter, EmptyModelIsTheVersionLineAlone) {
    EXPECT_EQ(written(SmdFile{}), "version 0\r\n");
    SmdFile model;
    // The largest unsigned 32-bit value, which would print as -1 if it were handled as signed.
    model.version = 4294967295u;
    EXPECT_EQ(written(model), "version 4294967295\r\n");
}

TEST(SmdWriter, CanonicalLayout) {
    EXPECT_EQ(written(sample()), crlf("version 1\n"
                                      "nodes\n"
                                      "0 \"root\" -1\n"
                                      "1 \"Bip01 L Arm\" 0\n"
                                      "-2147483648 \"\" 2147483647\n"
                                      "end\n"
                                      "skeleton\n"
                                      "time 0\n"
                                      "0 1 2 3 0.1 -0 0.33333334\n"
                                      "1 0.0000001 123456790 0 0 0 0\n"
                                      "time -5\n"
                                      "end\n"
                                      "triangles\n"
                                      "skin.bmp\n"
                                      "0 1 -0 0.5 0 0 1 0.25 1\n"
                                      "1 2 -0 0.5 0 0 1 0.25 1 2 2 0.5 3 0.5\n"
                                      "2 3 -0 0.5 0 0 1 0.25 1 1 7 1\n"
                                      "end\n"));
}

// Blocks without entries lose their keyword and end lines too. A frame without poses is different:
// "time -5" stays, because the skeleton block itself is not empty.
TEST(SmdWriter, EmptyBlocksAreLeftOut) {
    SmdFile model = sample();
    model.nodes.clear();
    model.triangles.clear();
    EXPECT_EQ(written(model), crlf("version 1\nskeleton\ntime 0\n"
                                   "0 1 2 3 0.1 -0 0.33333334\n"
                                   "1 0.0000001 123456790 0 0 0 0\ntime -5\nend\n"));
}

// The unquoted name gains quotes, 2.50 is shortened to 2.5 and -0.000 keeps its sign. The second,
// empty nodes block does not clear the node read from the first.
TEST(SmdWriter, KeywordsInLowerCaseAndInputLayoutNotKept) {
    Result<SmdFile> model =
        parse_smd(crlf("// header\nVERSION  1\nNODES\n 0   root  -1 // c\nEND\nSkeleton\n"
                       "TIME 3\n0 1.0 2.50 -0.000 0 0 0\nEnd\nnodes\nend\n"));
    ASSERT_TRUE(model.has_value()) << model.error().message;
    EXPECT_EQ(
        written(*model),
        crlf("version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 3\n0 1 2.5 -0 0 0 0\nend\n"));
}

TEST(SmdWriter, NanInfinitiesAndNegativeZero) {
    SmdFile model;
    model.version = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    model.skeleton = {{0, {{0, {nan, inf, -0.0f}, {0, 0, 0}}}}};
    // The round trip is compared as text, since NaN is unequal to itself and a comparison of the
    // values would fail.
    std::string text = written(model);
    EXPECT_EQ(text, crlf("version 1\nskeleton\ntime 0\n0 NaN inf -0 0 0 0\nend\n"));
    Result<SmdFile> back = parse_smd(text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(written(*back), text);

    // Negative infinity is written, but it is no number for the reader.
    model.skeleton[0].poses[0].position.y = -inf;
    text = written(model);
    EXPECT_EQ(text, crlf("version 1\nskeleton\ntime 0\n0 NaN -inf -0 0 0 0\nend\n"));
    // The pose is the fourth line, after version, skeleton and time 0.
    EXPECT_EQ(parse_smd(text).error().message,
              "Could not parse SMD file: skeleton block is incomplete at line 4");
}

TEST(SmdWriter, MaterialWithABlankIsWrittenBare) {
    SmdFile model = sample();
    model.triangles[0].material = "my mat";
    std::string text = written(model);
    // The line ends on both sides of the name prove that it stands alone on its line, without
    // quotes.
    EXPECT_NE(text.find("\r\nmy mat\r\n"), std::string::npos);
    // Read back, the line is no material line.
    EXPECT_EQ(parse_smd(text).error().message,
              "Could not parse SMD file: triangles block is incomplete at line 14");
}

TEST(SmdWriter, WriteReadWriteIsStable) {
    std::string first = written(sample());
    Result<SmdFile> back = parse_smd(first);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // A name with blanks survives because node names are quoted, unlike materials.
    EXPECT_EQ(back->nodes[1].name, "Bip01 L Arm");
    EXPECT_EQ(back->triangles[0].vertices[1].links.size(), 2u);
    EXPECT_EQ(written(*back), first);
}

TEST(SmdWriter, LongNamesPassTheBuffer) {
    SmdFile model;
    model.nodes = {{0, std::string(20000, 'n'), -1}};
    std::string text = written(model);
    // The 32 bytes around the name are 11 for "version 0", 7 for "nodes", 9 for the rest of the
    // node line and 5 for "end", each line counted with its two-byte ending.
    EXPECT_EQ(text.size(), 20000u + 32u);
    Result<SmdFile> back = parse_smd(text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->nodes[0].name, model.nodes[0].name);
}

TEST(SmdWriter, StopsAtTheFirstFailedWrite) {
    SmdFile model = sample();
    for (int i = 0; i < 12; ++i)
        model.triangles.insert(model.triangles.end(), model.triangles.begin(),
                               model.triangles.end());
    // The text must span several buffers, so that the writer still has output left when the sink
    // fails at the first or second one.
    ASSERT_GT(written(model).size(), 3 * OutputStream::buffer_size);

    for (std::size_t limit : {std::size_t{0}, OutputStream::buffer_size}) {
        FailingSink sink(limit);
        OutputStream out(sink);
        Result<void> result = write_smd(out, model);
        ASSERT_FALSE(result.has_value()) << limit;
        EXPECT_EQ(result.error().message, "No space left on device (os error 28)");
        // Exactly one failure means that the writer did not go back to the sink after the error.
        EXPECT_EQ(sink.failures, 1) << limit;
        // With no room the first write fails; with room for one buffer the first succeeds and the
        // second fails.
        EXPECT_EQ(sink.sizes.size(), limit == 0 ? 1u : 2u) << limit;
    }
    // A name larger than the buffer goes to the sink directly; its failure stops the writer too.
    SmdFile named;
    // The second node gives the writer something left to write after the long name has failed.
    named.nodes = {{0, std::string(10000, 'n'), -1}, {1, "b", 0}};
    FailingSink sink(100);
    OutputStream out(sink);
    Result<void> result = write_smd(out, named);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(sink.failures, 1);
}

}  // namespace
}  // namespace ambimod
