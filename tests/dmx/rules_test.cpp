// The rules that DMX mirroring applies to plain values: a transform's quaternion and position,
// polygons, and names within a set. Rotations are checked as matrices against the frame rule
// they implement (F_p·R·F_b under a dag, H·R·F_b under the model).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/frames.hpp"
#include "dmx/mesh.hpp"
#include "dmx/names.hpp"
#include "support/dmx_builder.hpp"
#include "support/test_values.hpp"

namespace ambimod {
namespace {

using testing::bits;

constexpr Axis axes[] = {Axis::x, Axis::y, Axis::z};

Quaternion normalized(Quaternion q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// A few rotations with no symmetry of their own.
const Quaternion samples[] = {
    normalized({0.1f, -0.7f, 0.3f, 0.6f}),
    normalized({-0.5f, 0.2f, 0.8f, -0.1f}),
    normalized({0.9f, 0.05f, -0.2f, 0.4f}),
};

Matrix3 reflection_of(Axis axis) {
    Matrix3 f{1, 0, 0, 0, 1, 0, 0, 0, 1};
    f[4 * static_cast<std::size_t>(axis)] = -1;
    return f;
}

Matrix3 linear(const Matrix4& m) {
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

void expect_near_matrix(const Matrix3& actual, const Matrix3& expected) {
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], 2e-6f) << "entry " << i;
}

float dot(Quaternion a, Quaternion b) {
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

TEST(DmxFrames, QuaternionMatrixTurnsAsEulerAngles) {
    const float half = 0.35f;
    expect_near_matrix(quaternion_matrix({0, 0, std::sin(half), std::cos(half)}),
                       euler_to_matrix({0, 0, 2 * half}));
    expect_near_matrix(quaternion_matrix({std::sin(half), 0, 0, std::cos(half)}),
                       euler_to_matrix({2 * half, 0, 0}));
}

TEST(DmxFrames, UnderADagTheRotationIsParentReflectionTimesRotationTimesOwn) {
    const DmxPlane plane = dmx_plane({1, 0, 0, 0});
    for (Axis parent : axes) {
        for (Axis own : axes) {
            for (const Quaternion& q : samples) {
                const Quaternion mirrored = mirrored_orientation(q, {parent, own}, plane);
                expect_near_matrix(quaternion_matrix(mirrored),
                                   multiply(multiply(reflection_of(parent), quaternion_matrix(q)),
                                            reflection_of(own)));
            }
        }
    }
}

TEST(DmxFrames, UnderTheModelTheRotationIsPlaneReflectionTimesRotationTimesOwn) {
    for (MirrorPlane p : {MirrorPlane{0, 1, 0, 0}, MirrorPlane{0, 0, 1, 5},
                          MirrorPlane{0.6f, 0, 0.8f, 0}, MirrorPlane{0.48f, 0.6f, 0.64f, -2}}) {
        const DmxPlane plane = dmx_plane(p);
        const Matrix3 h = linear(plane.reflection.m);
        for (Axis own : axes) {
            for (const Quaternion& q : samples) {
                const Quaternion mirrored = mirrored_orientation(q, {std::nullopt, own}, plane);
                expect_near_matrix(quaternion_matrix(mirrored),
                                   multiply(multiply(h, quaternion_matrix(q)), reflection_of(own)));
            }
        }
    }
}

TEST(DmxFrames, OneSignForEveryKeyKeepsTheInterpolationBetweenKeys) {
    // Slerp follows the dot product of neighbouring keys: a rule that chose each key's sign
    // (say w ≥ 0) would send some interpolations the long way round.
    const DmxPlane oblique = dmx_plane({0.6f, 0, 0.8f, 0});
    const TransformRule rules[] = {{Axis::z, Axis::x}, {std::nullopt, Axis::y}};
    for (const TransformRule& rule : rules) {
        for (const DmxPlane& plane : {dmx_plane({1, 0, 0, 0}), oblique}) {
            for (const Quaternion& a : samples) {
                for (const Quaternion& b : samples) {
                    EXPECT_NEAR(dot(mirrored_orientation(a, rule, plane),
                                    mirrored_orientation(b, rule, plane)),
                                dot(a, b), 1e-6f);
                }
            }
        }
    }
    // An identity under a dag that reverses the same axis stays the identity.
    const Quaternion identity = mirrored_orientation({}, {Axis::y, Axis::y}, oblique);
    EXPECT_EQ(bits(identity.w), bits(1.0f));
}

TEST(DmxFrames, AxisPlanesMoveBitsOnlyAndTwiceGiveThemBack) {
    const Quaternion q{-0.0f, 0.25f, 0.0f, -0.968245837f};
    const Vec3 t{-0.0f, 7.5f, 0.0f};
    for (Axis plane_axis : axes) {
        MirrorPlane p{0, 0, 0, 0};
        (plane_axis == Axis::x ? p.a : plane_axis == Axis::y ? p.b : p.c) = 1;
        const DmxPlane plane = dmx_plane(p);
        for (std::optional<Axis> parent :
             {std::optional<Axis>{}, std::optional<Axis>{Axis::x}, std::optional<Axis>{Axis::z}}) {
            for (Axis own : axes) {
                const TransformRule rule{parent, own};
                const Quaternion twice =
                    mirrored_orientation(mirrored_orientation(q, rule, plane), rule, plane);
                EXPECT_EQ(bits(twice.x), bits(q.x));
                EXPECT_EQ(bits(twice.y), bits(q.y));
                EXPECT_EQ(bits(twice.z), bits(q.z));
                EXPECT_EQ(bits(twice.w), bits(q.w));
                const Vec3 once = mirrored_position(t, rule, plane);
                const Axis reversed = parent ? *parent : plane_axis;
                // One component negated, the others (−0 included) as read.
                for (Axis k : axes) {
                    const auto at = [k](Vec3 v) {
                        return k == Axis::x ? v.x : k == Axis::y ? v.y : v.z;
                    };
                    EXPECT_EQ(bits(at(once)), bits(k == reversed ? -at(t) : at(t)));
                }
            }
        }
    }
}

TEST(DmxFrames, PositionsUnderTheModelTakeThePlanesOffset) {
    // x = 2: the reflected component is 4 − x, the others keep their bits.
    const Vec3 axis =
        mirrored_position({1, -0.0f, 3}, {std::nullopt, Axis::z}, dmx_plane({1, 0, 0, -2}));
    EXPECT_EQ(axis.x, 3.0f);
    EXPECT_EQ(bits(axis.y), bits(-0.0f));
    EXPECT_EQ(axis.z, 3.0f);
    const DmxPlane oblique = dmx_plane({0.6f, 0.8f, 0, 0});
    testing::expect_near_vec(mirrored_position({5, 0, 1}, {std::nullopt, Axis::x}, oblique),
                             transform_point(oblique.reflection.m, {5, 0, 1}));
    // Under a dag the parent's axis is negated whatever the plane.
    const Vec3 child = mirrored_position({1, 2, 3}, {Axis::y, Axis::x}, oblique);
    EXPECT_EQ(child.y, -2.0f);
    EXPECT_EQ(child.x, 1.0f);
}

TEST(DmxFrames, TheModelsOwnTransformIsConjugated) {
    // L′ = M·L·M: a point p placed by L′ lands where the mirror of L·(M·p) lies.
    for (MirrorPlane p :
         {MirrorPlane{1, 0, 0, 0}, MirrorPlane{0, 0, 1, 3}, MirrorPlane{0.48f, 0.6f, 0.64f, -2}}) {
        const DmxPlane plane = dmx_plane(p);
        const Quaternion q = samples[1];
        const Vec3 t{1, -2, 0.5f};
        const Matrix3 r = quaternion_matrix(conjugated_orientation(q, plane));
        const Vec3 t2 = conjugated_position(t, q, plane);
        const Vec3 point{0.3f, 4, -1};
        const Vec3 placed = rotate(r, point);
        const Vec3 inner = rotate(quaternion_matrix(q), transform_point(plane.reflection.m, point));
        testing::expect_near_vec(
            {placed.x + t2.x, placed.y + t2.y, placed.z + t2.z},
            transform_point(plane.reflection.m, {inner.x + t.x, inner.y + t.y, inner.z + t.z}),
            2e-5f);
    }
}

// The faces of a face set, reversed in the file and read back.
std::vector<std::int32_t> reversed(const std::vector<std::int32_t>& faces) {
    std::string items;
    for (std::int32_t index : faces) items += testing::le32(static_cast<std::uint32_t>(index));
    const std::string bytes = testing::binary_dmx(
        2, {{"DmeFaceSet",
             "f",
             {{"faces", DmxType::int32_array,
               testing::array(static_cast<std::uint32_t>(faces.size()), items)}}}});
    Result<DmxFile> file = parse_dmx(bytes);
    EXPECT_TRUE(file);
    if (!file) return {};
    const DmxAttribute& attribute = file->attributes.front();
    reverse_polygons(*file, attribute);
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < attribute.count; ++i) out.push_back(dmx_int(*file, attribute, i));
    return out;
}

TEST(DmxMesh, PolygonsAreReversedAfterTheirFirstIndex) {
    struct Case {
        std::vector<std::int32_t> faces, expected;
    };
    const Case cases[] = {
        {{0, 1, 2, -1, 3, 4, 5, 6, -1}, {0, 2, 1, -1, 3, 6, 5, 4, -1}},
        {{0, 1, 2, 3}, {0, 3, 2, 1}},                    // the last terminator missing
        {{7, 8, -1, 9, -1, -1}, {7, 8, -1, 9, -1, -1}},  // too short for a polygon, empty runs
        {{-1, 0, 1, 2, 3, 4, -1}, {-1, 0, 4, 3, 2, 1, -1}},
        {{5, 6, 6, 7}, {5, 7, 6, 6}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(reversed(c.faces), c.expected);

    // In text, an index that keeps its value keeps its digits.
    const std::string text =
        "<!-- dmx encoding keyvalues2 1 format model 1 -->\n"
        "\"DmeFaceSet\" { \"faces\" \"int_array\" [\"0\", \"+5\", \"+5\", \"-1\"] }\n";
    Result<DmxFile> file = parse_dmx(text);
    ASSERT_TRUE(file);
    reverse_polygons(*file, file->attributes.front());
    EXPECT_EQ(*write_dmx(*file), text);
}

TEST(DmxNames, ANameBecomesItsTwinOnlyWhenTheTwinIsInTheSet) {
    NameSet set;
    for (const char* name : {"smile_L", "Smile_R", "blink_L", "jaw", "lip_up_left", "lip_up_right"})
        set.add(name);
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"smile_L", "smile_R"},                          // the twin in another letter case counts
        {"Smile_R", "Smile_L"}, {"blink_L", "blink_L"},  // no twin
        {"jaw", "jaw"},         {"lip_up_left", "lip_up_right"},
    };
    for (const Case& c : cases) EXPECT_EQ(set.mirrored(c.name), c.expected) << c.name;
}

TEST(DmxNames, ADeltaStatesNameStaysAJoinOfRawControlNames) {
    NameSet raw;
    for (const char* name :
         {"smile_L", "smile_R", "blink_L", "jaw_open", "L", "R", "brow_L", "brow_R"})
        raw.add(name);
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"smile_L", "smile_R"},
        {"smile_L_jaw_open", "smile_R_jaw_open"},
        {"blink_L_smile_R", "blink_L_smile_L"},  // each part by itself
        {"brow_L_brow_R", "brow_R_brow_L"},
        {"jaw_open_L", "jaw_open_R"},  // "L" is a raw name of its own
        {"nose_L", "nose_L"},          // not a join, and no twin as a whole
        {"nothing", "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(raw.mirrored_join(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace ambimod
