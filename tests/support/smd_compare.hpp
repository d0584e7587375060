/*
 * Checks that two SMD models hold the same geometry and reports differences through GoogleTest.
 * The float and vector comparisons, which allow a tolerance, serve the main check, which goes
 * through nodes, skeleton frames and triangles in that order. Elements are matched by index, so
 * equal content in another order fails. Each count is asserted before its elements are read, which
 * keeps the indexing into `want` in range.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/mirror_transform.hpp"
#include "smd/smd.hpp"

namespace ambimod::testing {

// The tolerance is 1e-4 up to magnitude 1 and then grows with `a`: for a = 50 it is 0.005, so
// 50.004 matches and 50.006 does not. A NaN matches only another NaN.
inline bool nearly_equal(float a, float b) {
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(a)) ||
           (std::isnan(a) && std::isnan(b));
}

inline bool nearly_equal(Vec3 a, Vec3 b) {
    return nearly_equal(a.x, b.x) && nearly_equal(a.y, b.y) && nearly_equal(a.z, b.z);
}

/// Same names, hierarchy, positions, normals, uvs, links and winding; rotations compared as
/// matrices, since angles may come back wrapped.
inline void expect_same_geometry(const SmdFile& got, const SmdFile& want) {
    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for the failure.
    ASSERT_EQ(got.nodes.size(), want.nodes.size());
    for (std::size_t i = 0; i < got.nodes.size(); ++i) {
        EXPECT_EQ(got.nodes[i].id, want.nodes[i].id);
        EXPECT_EQ(got.nodes[i].name, want.nodes[i].name);
        EXPECT_EQ(got.nodes[i].parent_id, want.nodes[i].parent_id);
    }
    ASSERT_EQ(got.skeleton.size(), want.skeleton.size());
    for (std::size_t f = 0; f < got.skeleton.size(); ++f) {
        const auto& poses = got.skeleton[f].poses;
        const auto& expected = want.skeleton[f].poses;
        ASSERT_EQ(poses.size(), expected.size());
        for (std::size_t p = 0; p < poses.size(); ++p) {
            EXPECT_EQ(poses[p].node_id, expected[p].node_id);
            ASSERT_TRUE(nearly_equal(poses[p].position, expected[p].position))
                << "frame " << f << " pose " << p;
            // Within 0.001 of a quarter turn about y the angles are read back with the small
            // remainder dropped (the whole rotation goes to z), so allow for that much.
            Matrix3 a = euler_to_matrix(poses[p].rotation);
            Matrix3 b = euler_to_matrix(expected[p].rotation);
            for (std::size_t k = 0; k < 9; ++k) {
                ASSERT_NEAR(a[k], b[k], 2e-3f) << "frame " << f << " pose " << p;
            }
        }
    }
    ASSERT_EQ(got.triangles.size(), want.triangles.size());
    for (std::size_t t = 0; t < got.triangles.size(); ++t) {
        EXPECT_EQ(got.triangles[t].material, want.triangles[t].material);
        // Corners are compared in stored order, so b, c, a fails against a, b, c although the
        // winding is the same.
        for (std::size_t v = 0; v < 3; ++v) {
            const SmdVertex& a = got.triangles[t].vertices[v];
            const SmdVertex& b = want.triangles[t].vertices[v];
            EXPECT_EQ(a.parent_bone, b.parent_bone);
            ASSERT_TRUE(nearly_equal(a.position, b.position))
                << "triangle " << t << " vertex " << v;
            ASSERT_TRUE(nearly_equal(a.normal, b.normal)) << "triangle " << t << " vertex " << v;
            ASSERT_TRUE(nearly_equal(a.uv.u, b.uv.u) && nearly_equal(a.uv.v, b.uv.v));
            ASSERT_EQ(a.links.size(), b.links.size());
            for (std::size_t l = 0; l < a.links.size(); ++l) {
                EXPECT_EQ(a.links[l].bone, b.links[l].bone);
                // Weights must match exactly, without the tolerance given to positions.
                EXPECT_EQ(a.links[l].weight, b.links[l].weight);
            }
        }
    }
}

}  // namespace ambimod::testing
