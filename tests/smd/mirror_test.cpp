/*
 * Mirrors small models built in memory with mirror_smd and compares the result with values worked
 * out from the plane. Most tests use the plane z = 0, where mirroring only changes signs and the
 * expected numbers can be read off the input. Others take tilted or shifted planes, checking
 * either that two mirrorings cancel out or that a shift reaches root bones and mesh but not child
 * bones. Triangles come back with their second and third vertex exchanged, so every check of a
 * vertex has to allow for that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "geometry/mirror_transform.hpp"
#include "smd/mirror.hpp"
#include "support/test_values.hpp"

namespace ambimod {
namespace {

// The plane z = 0: its normal is (0, 0, 1) and its offset is 0.
const MirrorPlane default_plane{0, 0, 1, 0};

using testing::expect_near_vec;

SmdVertex vertex(std::int32_t bone, Vec3 position, Vec3 normal, Uv uv, SmdLinks links = {}) {
    return {bone, position, normal, uv, std::move(links)};
}

// A model whose parts can be told apart after mirroring: a left and a right hand, a second frame
// that poses only node 0, and vertices with none, two and one links. Mixed signs and unequal
// values make a wrong axis or a mixed-up vertex visible.
SmdFile sample_model() {
    SmdFile model;
    model.version = 1;
    model.nodes = {{0, "ValveBiped.Bip01_Pelvis", -1},
                   {1, "ValveBiped.Bip01_L_Hand", 0},
                   {2, "ValveBiped.Bip01_R_Hand", 0}};
    model.skeleton = {{0,
                       {{0, {1, 2, 3}, {0.1f, 0.2f, 0.3f}},
                        {1, {-4, 5, -6}, {-1.1f, 0.9f, 2.6f}},
                        {2, {0.5f, 0, 7}, {2.0f, -0.3f, -1.7f}}}},
                      {5, {{0, {0, 0, 0}, {0, 0, 0}}}}};
    SmdTriangle triangle;
    triangle.material = "skin.bmp";
    triangle.vertices = {
        vertex(0, {1, 2, 3}, {0, 0.6f, 0.8f}, {0.1f, 0.2f}),
        vertex(1, {4, 5, 6}, {1, 0, 0}, {0.3f, 0.4f}, {{1, 0.25f}, {2, 0.75f}}),
        vertex(2, {-7, 8, -9}, {0, -0.8f, -0.6f}, {0.5f, 0.6f}, {{2, 1.0f}}),
    };
    model.triangles = {triangle};
    return model;
}

TEST(SmdMirror, EmptyModelStaysEmpty) {
    // Only the version is set, so this also shows that it is carried over when there is nothing to
    // mirror.
    SmdFile model;
    model.version = 7;
    const SmdFile mirrored = mirror_smd(model, default_plane);
    EXPECT_EQ(mirrored.version, 7u);
    EXPECT_TRUE(mirrored.nodes.empty());
    EXPECT_TRUE(mirrored.skeleton.empty());
    EXPECT_TRUE(mirrored.triangles.empty());
}

TEST(SmdMirror, DefaultPlaneMirrorsPosesVerticesAndNormals) {
    const SmdFile model = sample_model();
    const SmdFile mirrored = mirror_smd(model, default_plane);

    // Sizes are asserted before the loops, as the indices come from the input and would run past a
    // shorter output.
    ASSERT_EQ(mirrored.skeleton.size(), model.skeleton.size());
    for (std::size_t f = 0; f < model.skeleton.size(); ++f) {
        const SmdFrame& in = model.skeleton[f];
        const SmdFrame& out = mirrored.skeleton[f];
        EXPECT_EQ(out.time, in.time);
        ASSERT_EQ(out.poses.size(), in.poses.size());
        for (std::size_t i = 0; i < in.poses.size(); ++i) {
            const SmdBonePose& p = in.poses[i];
            EXPECT_EQ(out.poses[i].node_id, p.node_id);
            expect_near_vec(out.poses[i].position, {p.position.x, p.position.y, -p.position.z});
            // Mirroring in z reverses turns about x and y and leaves turns about z alone. The
            // first pose's angles (0.1, 0.2, 0.3) become (-0.1, -0.2, 0.3).
            expect_near_vec(out.poses[i].rotation, {-p.rotation.x, -p.rotation.y, p.rotation.z});
        }
    }

    // Stored as first, third, second.
    const auto& in = model.triangles[0].vertices;
    const auto& out = mirrored.triangles[0].vertices;
    // A reflection reverses the winding of a triangle; exchanging two vertices turns it back, so
    // the face still points outward. Output vertex 1 is therefore compared with input vertex 2.
    const int order[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const SmdVertex& source = in[order[i]];
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].parent_bone, source.parent_bone);
        expect_near_vec(out[i].position,
                        {source.position.x, source.position.y, -source.position.z});
        expect_near_vec(out[i].normal, {source.normal.x, source.normal.y, -source.normal.z});
        EXPECT_EQ(out[i].uv.u, source.uv.u);
        EXPECT_EQ(out[i].uv.v, source.uv.v);
        ASSERT_EQ(out[i].links.size(), source.links.size());
        // Links travel with their vertex and keep their bone ids: output vertex 1 has the single
        // link to bone 2, output vertex 2 the pair to bones 1 and 2.
        for (std::size_t k = 0; k < source.links.size(); ++k) {
            EXPECT_EQ(out[i].links[k].bone, source.links[k].bone);
            EXPECT_EQ(out[i].links[k].weight, source.links[k].weight);
        }
    }
    EXPECT_EQ(mirrored.triangles[0].material, "skin.bmp");
}

TEST(SmdMirror, ZeroPoseTakesNegativeZeroAngles) {
    SmdFile model;
    model.skeleton = {{0, {{0, {0, 0, 0}, {0, 0, 0}}}}};
    const SmdBonePose pose = mirror_smd(model, default_plane).skeleton[0].poses[0];
    EXPECT_EQ(pose.rotation.y, 0.0f);
    // The sign needs its own check, because -0.0f == 0.0f and the line above passes for either.
    EXPECT_TRUE(std::signbit(pose.rotation.y)) << "atan2 of -0 reaches the output";
}

TEST(SmdMirror, NamesSwapWhileIdsAndParentsStay) {
    const SmdFile mirrored = mirror_smd(sample_model(), default_plane);
    ASSERT_EQ(mirrored.nodes.size(), 3u);
    // The left and right names change places between ids 1 and 2. Poses, links and parents refer
    // to ids, so they need no renumbering.
    const SmdNode expected[] = {{0, "ValveBiped.Bip01_Pelvis", -1},
                                {1, "ValveBiped.Bip01_R_Hand", 0},
                                {2, "ValveBiped.Bip01_L_Hand", 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mirrored.nodes[i].id, expected[i].id);
        EXPECT_EQ(mirrored.nodes[i].name, expected[i].name);
        EXPECT_EQ(mirrored.nodes[i].parent_id, expected[i].parent_id);
    }
}

TEST(SmdMirror, CrossbowScopeMaterialFlipsU) {
    struct Case {
        std::string_view material;
        bool flips;
    };
    // The name must match as a whole and in lower case: an extension, a trailing blank, a prefix
    // or a missing letter each leave u as it was.
    const Case cases[] = {
        {"vr_crossbow_rtscope", true},      {"VR_CROSSBOW_RTSCOPE", false},
        {"vr_crossbow_rtscope.vmt", false}, {"vr_crossbow_rtscope ", false},
        {"xvr_crossbow_rtscope", false},    {"vr_crossbow_rtscop", false},
        {"vr_crossbow_Rtscope", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        SmdFile model;
        SmdTriangle triangle;
        triangle.material = std::string(c.material);
        triangle.vertices = {vertex(0, {}, {}, {0.25f, 0.5f}), vertex(0, {}, {}, {0.0f, 0.5f}),
                             vertex(0, {}, {}, {1.5f, 0.5f})};
        model.triangles = {triangle};
        const SmdFile mirrored = mirror_smd(model, default_plane);
        // The inputs 0.25, 0 and 1.5 come out as 0.25, 1.5 and 0. Flipped with 1 - u they are
        // 0.75, -0.5 and 1; the result is not clamped to 0..1, and these values are exact in a
        // float.
        const float expected_u[3] = {0.25f, 1.5f, 0.0f};  // after the winding swap
        for (int i = 0; i < 3; ++i) {
            const Uv uv = mirrored.triangles[0].vertices[i].uv;
            EXPECT_EQ(uv.u, c.flips ? 1.0f - expected_u[i] : expected_u[i]);
            EXPECT_EQ(uv.v, 0.5f);
        }
    }
}

TEST(SmdMirror, MirroringTwiceGivesTheModelBack) {
    // The third plane's normal has not length 1, and the last plane is tilted and off the origin,
    // so scaling and offset have to cancel out as well.
    for (std::string_view text : {"0 0 1 0", "1 0 0 0", "1 2 -3 0", "0.2 -0.7 0.4 3.5"}) {
        SCOPED_TRACE(text);
        const MirrorPlane plane = parse_plane(text).value();
        const SmdFile model = sample_model();
        const SmdFile twice = mirror_smd(mirror_smd(model, plane), plane);

        for (std::size_t f = 0; f < model.skeleton.size(); ++f) {
            for (std::size_t i = 0; i < model.skeleton[f].poses.size(); ++i) {
                const SmdBonePose& a = model.skeleton[f].poses[i];
                const SmdBonePose& b = twice.skeleton[f].poses[i];
                expect_near_vec(b.position, a.position, 2e-5f);
                // Angles may come back in another form of the same rotation.
                const Matrix3 ra = euler_to_matrix(a.rotation);
                // Different Euler angles can describe one rotation, so the nine matrix elements
                // are compared instead of the angles.
                const Matrix3 rb = euler_to_matrix(b.rotation);
                for (int k = 0; k < 9; ++k) EXPECT_NEAR(rb[k], ra[k], 2e-5f);
            }
        }
        for (int i = 0; i < 3; ++i) {
            const SmdVertex& a = model.triangles[0].vertices[i];
            const SmdVertex& b = twice.triangles[0].vertices[i];  // two swaps restore the order
            EXPECT_EQ(b.parent_bone, a.parent_bone);
            expect_near_vec(b.position, a.position, 2e-5f);
            expect_near_vec(b.normal, a.normal, 2e-6f);
        }
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            // Left and right are swapped twice, which has to restore each name.
            EXPECT_EQ(twice.nodes[i].name, model.nodes[i].name);
        }
    }
}

TEST(SmdMirror, PlaneOffTheOriginMovesOnlyRootBones) {
    const MirrorPlane plane = parse_plane("0 0 1 -10").value();  // z = 10
    SmdFile model;
    // The nodes cover the ways to be a root or a child, including ids that are negative, repeated
    // or without a match.
    model.nodes = {
        {0, "root", -1},
        {1, "child", 0},
        {2, "orphan", 7},      // its parent names no node: a root
        {3, "first", 0},       // the first node of id 3 decides: a child ...
        {3, "duplicate", -1},  // ... whatever a later one says
        {4, "grandchild", 1},
        {-1, "negative id", 0},
        {5, "negative parent", -1},  // a root, though a node has the id -1
    };
    struct Case {
        std::int32_t node_id;
        bool root;
    };
    // The pose for id 9 has no node at all and counts as a root.
    const Case cases[] = {{0, true},  {1, false},  {2, true}, {3, false},
                          {4, false}, {-1, false}, {5, true}, {9, true}};
    SmdFrame frame;
    // The poses are added in the order of the cases, so one index serves both below.
    for (const Case& c : cases) frame.poses.push_back({c.node_id, {0, 0, 5}, {0, 0, 0}});
    model.skeleton = {frame};
    // A root at the origin, with a rotation, shows the shift and the turn separately: z goes to 2
    // * 10 - 0 = 20, while the angles change just as for a plane through the origin.
    model.skeleton.push_back({1, {{0, {0, 0, 0}, {0.3f, 0.2f, 0.1f}}}});
    SmdTriangle triangle;
    // The vertices lie below, above and on the plane; the last one must not move.
    triangle.vertices = {vertex(0, {0, 0, 0}, {0, 0, 1}, {}), vertex(0, {1, 2, 15}, {}, {}),
                         vertex(0, {0, 0, 10}, {}, {})};
    model.triangles = {triangle};

    const SmdFile mirrored = mirror_smd(model, plane);

    const auto& poses = mirrored.skeleton[0].poses;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(::testing::Message() << "node " << cases[i].node_id);
        // A root at z = 5 goes to 15; a child at local z = 5 goes to local -5.
        expect_near_vec(poses[i].position, {0, 0, cases[i].root ? 15.0f : -5.0f});
    }
    const SmdBonePose& root = mirrored.skeleton[1].poses[0];
    expect_near_vec(root.position, {0, 0, 20});
    expect_near_vec(root.rotation, {-0.3f, -0.2f, 0.1f});

    // The mesh is mirrored across the real plane.
    const auto& v = mirrored.triangles[0].vertices;
    expect_near_vec(v[0].position, {0, 0, 20});
    // A normal is a direction, so the offset of the plane does not touch it: (0, 0, 1) only
    // changes sign.
    expect_near_vec(v[0].normal, {0, 0, -1});
    // The winding swap puts the vertex on the plane second and the one from z = 15 third, at 2 *
    // 10 - 15 = 5.
    expect_near_vec(v[1].position, {0, 0, 10});
    expect_near_vec(v[2].position, {1, 2, 5});
}

}  // namespace
}  // namespace ambimod
