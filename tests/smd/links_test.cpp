// SmdLinks keeps up to four links inside the vertex and moves longer lists to the heap; across
// that boundary it must behave like the vector it stands in for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "io/output_stream.hpp"
#include "smd/smd.hpp"

namespace ambimod {
namespace {

// Link i has bone i and weight i / 2, so link 3 is {3, 1.5}. Halves of small integers are exact in
// a float, which lets the checks compare weights with EXPECT_EQ.
SmdLink link_number(std::size_t i) {
    return {static_cast<std::int32_t>(i), static_cast<float>(i) * 0.5f};
}

// Grows the list one link at a time, so a list of more than four has already gone through the move
// to the heap.
SmdLinks links_of_size(std::size_t size) {
    SmdLinks links;
    for (std::size_t i = 0; i < size; ++i) links.push_back(link_number(i));
    return links;
}

// Checks size and every element against link_number.
void expect_links(const SmdLinks& links, std::size_t size) {
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps a wrong size
    // from being followed by a flood of element failures.
    ASSERT_EQ(links.size(), size);
    EXPECT_EQ(links.empty(), size == 0);
    std::size_t i = 0;
    for (const SmdLink& link : links) {
        EXPECT_EQ(link.bone, link_number(i).bone) << i;
        EXPECT_EQ(link.weight, link_number(i).weight) << i;
        ++i;
    }
    // Counts what the iterators gave, so begin() and end() have to agree with size().
    EXPECT_EQ(i, size);
}

// Sizes on both sides of the inline room and of the heap's growth steps.
constexpr std::size_t sizes[] = {0, 1, 4, 5, 8, 9, 16, 17, 40};

TEST(SmdLinks, PushBackKeepsEveryLinkInOrder) {
    SmdLinks links;
    for (std::size_t size = 1; size <= 40; ++size) {
        links.push_back(link_number(size - 1));
        expect_links(links, size);
        // Stops at the first bad size, since the later lists grow out of the same object.
        if (HasFailure()) return;
    }
}

TEST(SmdLinks, CopyMoveAndAssignBetweenAnySizes) {
    // Runs each of the nine sizes onto each of the nine, so a target may be inline or on the heap,
    // whatever the source is.
    for (std::size_t from : sizes) {
        for (std::size_t to : sizes) {
            SCOPED_TRACE(std::to_string(from) + " onto " + std::to_string(to));
            const SmdLinks source = links_of_size(from);
            SmdLinks copied = links_of_size(to);
            copied = source;
            expect_links(copied, from);
            // The source must be whole after the copy; a copy that took over its heap block would
            // show here.
            expect_links(source, from);

            SmdLinks moved = links_of_size(to);
            // The move empties a copy, because source is needed again for assign below.
            SmdLinks donor = source;
            moved = std::move(donor);
            expect_links(moved, from);
            SmdLinks constructed(std::move(moved));
            expect_links(constructed, from);

            SmdLinks assigned = links_of_size(to);
            assigned.assign(source.begin(), source.end());
            expect_links(assigned, from);
            // One more link after assign checks that the room left was recorded correctly: with
            // from = 4 this is the fifth link, which has to go to the heap.
            assigned.push_back(link_number(from));
            expect_links(assigned, from + 1);
        }
    }
    // Nine links are on the heap, where an assignment that dropped its old block before copying
    // would lose them.
    SmdLinks self = links_of_size(9);
    const SmdLinks& alias = self;
    self = alias;
    expect_links(self, 9);
    self.clear();
    expect_links(self, 0);
    self.push_back(link_number(0));
    expect_links(self, 1);
}

TEST(SmdLinks, InitializerListAndIndexing) {
    SmdLinks links = {{2, 0.5f}, {3, 0.25f}, {4, 0.125f}, {5, 0.0625f}, {6, 0.03125f}};
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[4].bone, 6);
    links[4].weight = 1.0f;
    // The write went through the non-const operator[]; as_const reads it back through the const
    // one.
    EXPECT_EQ(std::as_const(links)[4].weight, 1.0f);
}

// A vertex with more links than fit inline reads and writes back unchanged.
TEST(SmdLinks, ManyLinksReadAndWrittenBack) {
    const std::string vertex =
        "0 1 2 3 0 0 1 0.25 0.75 9 0 0.1 1 0.1 2 0.1 3 0.1 4 0.1 5 0.1 6 0.1 "
        "7 0.1 8 0.2\r\n";
    const std::string text = "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\ntriangles\r\nskin\r\n" +
                             vertex + vertex + vertex + "end\r\n";
    Result<SmdFile> model = parse_smd(text);
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->triangles.size(), 1u);
    // The third vertex is the last one read, so its links have also passed through whatever moves
    // the reader makes to store the triangle.
    const SmdLinks& links = model->triangles[0].vertices[2].links;
    ASSERT_EQ(links.size(), 9u);
    EXPECT_EQ(links[8].bone, 8);
    EXPECT_EQ(links[8].weight, 0.2f);

    StringSink sink;
    OutputStream out(sink);
    ASSERT_TRUE(write_smd(out, *model));
    ASSERT_TRUE(out.finish());
    // Compares the whole text: the weights must come back in the same digits, and the empty
    // skeleton must add no block.
    EXPECT_EQ(sink.text, text);
}

}  // namespace
}  // namespace ambimod
