/*
 * Checks the arithmetic behind mirroring: a plane is read from text and turned into a 4×4
 * reflection matrix, which is inverted and applied to points, directions and poses; Euler angles
 * are converted to rotation matrices and back, and side prefixes in names are exchanged. The pose
 * tests join these steps, taking plane text through plane_of, from_plane and invert_matrix into
 * mirror_pose. Expected rotations come from plain matrix products computed here, not from the code
 * under test. Comparisons are exact, down to the sign of zero, where that sign reaches written
 * text, and use tolerances where rounding is expected. The tests share no mutable state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include "geometry/mirror_transform.hpp"
#include "geometry/numbers.hpp"
#include "support/test_values.hpp"

namespace ambimod {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
// As a float this is not exactly π/2, so its cosine is about -4e-8 rather than 0. That is still
// far below the 0.001 at which matrix_to_euler changes to its degenerate branch.
constexpr float half_pi = std::numbers::pi_v<float> / 2;

// Element (row r, column c) of a column-major matrix.
float el(const Matrix4& m, int r, int c) {
    // The translation is column 3: el(m, 0, 3) is m[12].
    return m[4 * c + r];
}

// Gives a·b, which applies b first. The sums are kept in double and rounded once per element, so
// the reference adds little error of its own.
Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a[4 * k + r]) * double(b[4 * c + k]);
            out[4 * c + r] = float(sum);
        }
    return out;
}

// A tolerance of 0 demands equal values but still lets -0 pass for 0; signs of zero need signbit
// or a comparison of text.
void expect_near_matrix(const Matrix3& actual, const Matrix3& expected, float tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

using testing::expect_near_vec;

// The upper-left 3×3 part of M·R·M for a reflection M: what a mirrored rotation must be.
Matrix3 reflected_rotation(const Matrix4& m, const Matrix3& r) {
    // The rotation is placed in a 4×4 matrix without translation. M's own translation affects only
    // the last column of the product, which is dropped, so the result is right for planes away
    // from the origin too. The two reflections cancel in the determinant, leaving a proper
    // rotation.
    Matrix4 r4 = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1};
    Matrix4 n = product(product(m, r4), m);
    return {n[0], n[1], n[2], n[4], n[5], n[6], n[8], n[9], n[10]};
}

// Text that does not parse is recorded as a failure and replaced by a default plane, so the
// calling test runs on instead of stopping.
MirrorPlane plane_of(std::string_view text) {
    auto plane = parse_plane(text);
    EXPECT_TRUE(plane.has_value()) << text;
    return plane.value_or(MirrorPlane{});
}

// ---------------------------------------------------------------------------------------------

struct PlaneCase {
    std::string_view text;
    float a, b, c, d;  // before the normal is scaled
};

class PlaneAccepted : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneAccepted, ReadsAndScalesTheNormal) {
    const PlaneCase& p = GetParam();
    auto plane = parse_plane(p.text);
    ASSERT_TRUE(plane.has_value()) << p.text;
    // The length is computed in double, so squaring very small or large components loses nothing.
    // "0 0 2 -10" has length 2 and gives the normal (0, 0, 1) with d still -10, which is the plane
    // z = 10 and not z = 5.
    const double length = std::sqrt(double(p.a) * p.a + double(p.b) * p.b + double(p.c) * p.c);
    EXPECT_FLOAT_EQ(plane->a, float(p.a / length));
    EXPECT_FLOAT_EQ(plane->b, float(p.b / length));
    EXPECT_FLOAT_EQ(plane->c, float(p.c / length));
    EXPECT_EQ(plane->d, p.d) << "d is never scaled";
}

// Numbers need no blank between them where a sign or a second point starts a new one: "1-1-1-1" is
// 1, -1, -1, -1 and "1.5.5 0 0" is 1.5, 0.5, 0, 0. Whatever follows the fourth number is ignored.
// 1e19 is near the upper end, as its square 1e38 still fits a float.
INSTANTIATE_TEST_SUITE_P(
    Plane, PlaneAccepted,
    ::testing::Values(PlaneCase{"0 0 1 0", 0, 0, 1, 0}, PlaneCase{"1 0 0 0", 1, 0, 0, 0},
                      PlaneCase{"0 0 2 -10", 0, 0, 2, -10}, PlaneCase{"0 0 -1 10", 0, 0, -1, 10},
                      PlaneCase{"1 1 0 0", 1, 1, 0, 0}, PlaneCase{"0\t0\t1\t0", 0, 0, 1, 0},
                      PlaneCase{"0   0 \t 1  0", 0, 0, 1, 0}, PlaneCase{"1-1-1-1", 1, -1, -1, -1},
                      PlaneCase{"1.5.5 0 0", 1.5f, 0.5f, 0, 0},
                      PlaneCase{"0 0 1 0 5 and more words", 0, 0, 1, 0},
                      PlaneCase{"0 0 1 0// comment", 0, 0, 1, 0},
                      PlaneCase{"0 0 1 1e1", 0, 0, 1, 10}, PlaneCase{"0 0 1 .5", 0, 0, 1, 0.5f},
                      PlaneCase{"0 0 1 5.", 0, 0, 1, 5}, PlaneCase{"+3 -4 0 2", 3, -4, 0, 2},
                      // The smallest squared length that is still a normal float.
                      PlaneCase{"2e-19 0 0 0", 2e-19f, 0, 0, 0},
                      PlaneCase{"0 0 1e19 0", 0, 0, 1e19f, 0}));

class PlaneRejected : public ::testing::TestWithParam<std::string_view> {};

TEST_P(PlaneRejected, WithTheOneMessage) {
    auto plane = parse_plane(GetParam());
    ASSERT_FALSE(plane.has_value()) << GetParam();
    // Each rejected text gives the same message and no causes, whether the syntax or the value is
    // at fault.
    EXPECT_EQ(plane.error().message, "Could not parse plane description");
    EXPECT_TRUE(plane.error().causes.empty());
}

// A leading blank is refused although blanks between numbers are fine, and an exponent without
// digits is an error, not trailing text. 1e39 overflows to infinity. The last group fails on the
// squared length as a float: 1e-19 squared is 1e-38, below the smallest normal value of about
// 1.18e-38, and 1e20 squared is 1e40, above the largest.
INSTANTIATE_TEST_SUITE_P(Plane, PlaneRejected,
                         ::testing::Values(" 0 0 1 0", "\t0 0 1 0", "0,0,1,0", "0 0 1", "",
                                           "0 0 1 1e", "0 0 1 1e+", "0 0 1 -inf", "infinity 0 1 0",
                                           "x 0 0 1 0",
                                           // No reflection: a number that is not finite ...
                                           "NaN 0 1 0", "0 0 1 INF", "0 0 1 infinity", "0 0 1 nan",
                                           "0 0 1 1e39",
                                           // ... or a normal that cannot be scaled.
                                           "0 0 0 0", "0 0 0 5", "1e-20 0 0 0", "1e-19 0 0 0",
                                           "1e20 0 0 0", "3e38 3e38 0 0"));

TEST(PlaneMatrix, ElementsAndSignsOfZeroForTheDefaultPlane) {
    const Matrix4 m = from_plane(MirrorPlane{0, 0, 1, 0});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float v = el(m, r, c);
            SCOPED_TRACE(::testing::Message() << "row " << r << " column " << c);
            if (r == c) {
                EXPECT_EQ(v, r == 2 ? -1.0f : 1.0f);
            } else {
                // This comparison holds for 0 and -0 alike, so the sign gets a check of its own.
                EXPECT_EQ(v, 0.0f);
                // Off the diagonal the upper rows hold -0 (products of -2a and the rest); the
                // bottom row is written as +0.
                EXPECT_EQ(std::signbit(v), r < 3);
            }
        }
    }
}

TEST(PlaneMatrix, ElementsOfAGeneralPlane) {
    const MirrorPlane p{0.6f, 0.0f, -0.8f, 2.5f};
    const Matrix4 m = from_plane(p);
    // The expected values repeat the float operations in order, (-2a)·a subtracted from 1 and so
    // on, because the comparison is exact. In round numbers the element is 1 - 0.72 = 0.28.
    EXPECT_EQ(el(m, 0, 0), 1.0f - 1.2f * 0.6f);
    EXPECT_EQ(el(m, 2, 2), 1.0f - (-1.6f) * -0.8f);
    EXPECT_EQ(el(m, 0, 2), -1.2f * -0.8f);
    EXPECT_EQ(el(m, 2, 0), el(m, 0, 2));
    // The translation is -2d times the normal and takes d as it stands: -1.2 · 2.5 = -3 for x and
    // 1.6 · 2.5 = 4 for z.
    EXPECT_EQ(el(m, 0, 3), -1.2f * 2.5f);
    EXPECT_EQ(el(m, 2, 3), 1.6f * 2.5f);
    // b = +0: (-2a)·b is -0 and (-2c)·b is +0.
    EXPECT_TRUE(std::signbit(el(m, 0, 1)));
    EXPECT_FALSE(std::signbit(el(m, 2, 1)));
    EXPECT_EQ(el(m, 1, 1), 1.0f);
    EXPECT_TRUE(std::signbit(el(m, 1, 3)));
}

TEST(PlaneMatrix, MapsPointsAcrossThePlane) {
    struct Case {
        std::string_view plane;
        Vec3 point, expected;
    };
    // The two planes with d = -10 and d = 10 are both z = 10, described with opposite normals, so
    // both carry the origin to z = 20.
    const Case cases[] = {
        {"0 0 1 0", {1, 2, 3}, {1, 2, -3}},   {"1 0 0 0", {1, 2, 3}, {-1, 2, 3}},
        {"0 0 2 -10", {0, 0, 0}, {0, 0, 20}}, {"0 0 -1 10", {0, 0, 0}, {0, 0, 20}},
        {"1 1 0 0", {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        const Matrix4 m = from_plane(plane_of(c.plane));
        const Vec3 image = transform_point(m, c.point);
        expect_near_vec(image, c.expected);
        expect_near_vec(transform_point(m, image), c.point);  // a reflection undoes itself
    }
}

// ---------------------------------------------------------------------------------------------

TEST(MatrixInvert, GeneralMatrixTimesInverseIsIdentity) {
    // Every element nonzero and a projective bottom row, so every term of every cofactor counts.
    const Matrix4 matrices[] = {
        {2, -1, 0.5f, 0.25f, 3, 4, -2, 0.5f, 1, 0.5f, 5, -0.75f, -3, 2, 1, 1.5f},
        {0.2f, 7, -3, 1, -4, 0.3f, 2, -1, 5, -6, 0.7f, 2, 1, 3, -2, 0.9f},
    };
    for (const Matrix4& m : matrices) {
        auto inverse = invert_matrix(m);
        ASSERT_TRUE(inverse.has_value());
        // The product is checked from both sides, with the inverse as right and as left factor.
        const Matrix4 left = product(m, *inverse);
        const Matrix4 right = product(*inverse, m);
        for (int i = 0; i < 16; ++i) {
            // In a flat 4×4 matrix the diagonal stands at 0, 5, 10 and 15, the multiples of 5.
            const float identity = i % 5 == 0 ? 1.0f : 0.0f;
            EXPECT_NEAR(left[i], identity, 1e-5f) << "element " << i;
            EXPECT_NEAR(right[i], identity, 1e-5f) << "element " << i;
        }
    }
}

TEST(MatrixInvert, ReflectionIsItsOwnInverse) {
    const Matrix4 m = from_plane(plane_of("1 2 -3 4"));
    auto inverse = invert_matrix(m);
    ASSERT_TRUE(inverse.has_value());
    // Reflecting twice changes nothing, so the inverse has to equal the matrix itself, translation
    // included.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((*inverse)[i], m[i], 1e-5f) << "element " << i;
}

TEST(MatrixInvert, DividesByTheDeterminant) {
    // x' = -7x + 3: the inverse is (x - 3) / -7. Multiplying by 1/det would round 3/7 otherwise.
    Matrix4 m = {-7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    auto inverse = invert_matrix(m);
    ASSERT_TRUE(inverse.has_value());
    // Exact equality is intended here: a tolerance would hide the rounding difference between the
    // two ways of dividing.
    EXPECT_EQ((*inverse)[0], 1.0f / -7.0f);
    EXPECT_EQ((*inverse)[12], 3.0f / 7.0f);
    EXPECT_EQ((*inverse)[15], 1.0f);
}

TEST(MatrixInvert, TwoEqualRowsGiveNone) {
    // Storage is by columns, so equal rows show as equal first and second numbers in each group of
    // four. Small whole numbers let the determinant come out as exactly 0, with no rounding
    // residue.
    const Matrix4 m = {1, 1, 3, 4, 2, 2, 7, 8, 5, 5, 1, 2, 9, 9, 4, 6};  // rows 0 and 1 equal
    EXPECT_FALSE(invert_matrix(m).has_value());
    EXPECT_FALSE(invert_matrix(Matrix4{}).has_value());
}

TEST(MatrixInvert, NanDeterminantGivesNanMatrixNotNone) {
    Matrix4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A NaN determinant is not equal to zero, so the matrix does not count as singular. Dividing
    // by it then turns each element into NaN, even those whose cofactor is an ordinary number.
    m[0] = nan_f;
    auto inverse = invert_matrix(m);
    ASSERT_TRUE(inverse.has_value());
    for (float v : *inverse) EXPECT_TRUE(std::isnan(v));
}

TEST(MatrixTransform, DividesByWOnlyWhenItIsNotZero) {
    // The point gives (2+4, 4+5, 6+6) = (6, 9, 12) with w = 2, hence (3, 4.5, 6). A direction
    // enters with w = 0, so neither the translation nor the 2 in the corner reaches it.
    Matrix4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 2};  // w = 2 for points
    expect_near_vec(transform_point(m, {2, 4, 6}), {3, 4.5f, 6});
    expect_near_vec(transform_direction(m, {2, 4, 6}), {2, 4, 6});  // w = 0: not divided
    // Now the direction's own x feeds w: w = 2, and (2, 4, 6) is divided to (1, 2, 3).
    m[3] = 1;                                                       // w = x for directions
    expect_near_vec(transform_direction(m, {2, 4, 6}), {1, 2, 3});
    m[15] = nan_f;  // a NaN w is divided by
    const Vec3 p = transform_point(m, {2, 4, 6});
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z));
}

// ---------------------------------------------------------------------------------------------

TEST(EulerMatrix, ZeroAnglesAndIdentity) {
    const Matrix3 r = euler_to_matrix({0, 0, 0});
    expect_near_matrix(r, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0f);
    const Vec3 angles = matrix_to_euler({1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(angles.z, 0.0f);
    // The signs are checked apart because the equalities above accept either zero.
    EXPECT_FALSE(std::signbit(angles.x));
    EXPECT_TRUE(std::signbit(angles.y)) << "atan2 of -0 keeps the sign";
    EXPECT_FALSE(std::signbit(angles.z));
}

TEST(EulerMatrix, AppliesXThenYThenZAboutFixedAxes) {
    // A quarter turn about x takes y to z; the quarter turn about z then leaves z alone.
    const Matrix3 r = euler_to_matrix({half_pi, 0, half_pi});
    // Column 1 is the image of the y axis.
    EXPECT_NEAR(r[3], 0, 1e-6f);
    EXPECT_NEAR(r[4], 0, 1e-6f);
    EXPECT_NEAR(r[5], 1, 1e-6f);
    // Column 0, the image of x, is turned by z only: onto y.
    EXPECT_NEAR(r[0], 0, 1e-6f);
    EXPECT_NEAR(r[1], 1, 1e-6f);
    EXPECT_NEAR(r[2], 0, 1e-6f);
}

TEST(EulerMatrix, RoundTripsAnglesAwayFromTheDegenerateBranch) {
    const Vec3 cases[] = {{0.1f, 0.2f, 0.3f},
                          {-3.0f, 1.5f, 3.0f},
                          {2.5f, -1.4f, -0.7f},
                          {-0.5f, 0.0f, -2.9f},
                          {1.0f, -0.9f, 0.0f}};
    for (const Vec3& angles : cases) {
        // The round trip returns the same angles only while y stays strictly between -π/2 and π/2
        // and clear of the degenerate branch. The closest case is y = 1.5, where the cosine is
        // about 0.07, well above 0.001.
        expect_near_vec(matrix_to_euler(euler_to_matrix(angles)), angles, 2e-5f);
    }
}

TEST(EulerMatrix, DegenerateBranchGivesEverythingToZ) {
    for (float y : {half_pi, -half_pi}) {
        const Matrix3 r = euler_to_matrix({0.4f, y, 0.3f});
        const Vec3 angles = matrix_to_euler(r);
        // At y = ±π/2 the x and z turns act about the same line, and only their difference or sum
        // survives in the matrix. With x fixed at 0, z becomes 0.3 - 0.4 = -0.1 for the positive
        // quarter turn and 0.3 + 0.4 = 0.7 for the negative one.
        EXPECT_EQ(angles.x, 0.0f);
        EXPECT_NEAR(angles.y, y, 1e-6f);
        EXPECT_NEAR(angles.z, y > 0 ? 0.3f - 0.4f : 0.3f + 0.4f, 1e-5f);
        // The angles differ from the ones put in, but they must still describe the same rotation.
        expect_near_matrix(euler_to_matrix(angles), r, 1e-5f);
    }
    // The branch is taken up to s = 0.001 inclusive.
    EXPECT_EQ(matrix_to_euler({0.001f, 0, -1, 0, 1, 0.5f, 1, 0, 0.3f}).x, 0.0f);
    // The value of x shows which branch ran: the regular one computes atan2(0.5, 0.3), about 1.03,
    // from elements 5 and 8, while the degenerate one gives 0.
    EXPECT_NE(matrix_to_euler({0.0011f, 0, -1, 0, 1, 0.5f, 1, 0, 0.3f}).x, 0.0f);
    // A NaN s takes the same branch.
    EXPECT_EQ(matrix_to_euler({nan_f, 0, 0, 0, 1, 0, 0, 0, 1}).x, 0.0f);
}

// ---------------------------------------------------------------------------------------------

TEST(MirrorPose, DefaultPlaneAndPlaneX) {
    struct Case {
        std::string_view plane;
        Pose expected;
    };
    const Pose pose{{1, 2, 3}, {0.1f, 0.2f, 0.3f}};
    // Reflection keeps the turn about the plane's normal and reverses the turns about the two axes
    // lying in the plane: across z = 0 the angle about z stays, across x = 0 the one about x.
    const Case cases[] = {
        {"0 0 1 0", {{1, 2, -3}, {-0.1f, -0.2f, 0.3f}}},
        {"1 0 0 0", {{-1, 2, 3}, {0.1f, -0.2f, -0.3f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        const Matrix4 m = from_plane(plane_of(c.plane));
        const Pose mirrored = mirror_pose(pose, m, *invert_matrix(m));
        expect_near_vec(mirrored.position, c.expected.position);
        expect_near_vec(mirrored.angles, c.expected.angles);
    }
}

TEST(MirrorPose, SignsOfZeroFollowTheArithmetic) {
    // Zeros reach the files as "0" or "-0"; they depend on the order of every sum and on the
    // signs of zero in M and in M⁻¹ as the cofactor expansion gives them.
    struct Case {
        std::string_view plane;
        Vec3 position;
        std::string_view expected;  // position and angles as written
    };
    const Case cases[] = {
        {"0 0 1 0", {0, 0, 0}, "0 0 0 0 -0 0"},   {"0 0 1 0", {1, 0, 2}, "1 0 -2 0 -0 0"},
        {"1 0 0 0", {0, 0, 0}, "0 0 0 0 -0 -0"},  {"1 0 0 0", {1, 0, 2}, "-1 0 2 0 -0 -0"},
        {"0 1 0 0", {1, 0, 2}, "1 0 2 0 0 0"},    {"-1 0 0 0", {0, 0, 0}, "0 0 0 0 0 -0"},
        {"0 0 -1 0", {1, 0, 2}, "1 0 -2 0 -0 0"},
    };
    for (const Case& c : cases) {
        const Matrix4 m = from_plane(plane_of(c.plane));
        const Pose p = mirror_pose({c.position, {0, 0, 0}}, m, *invert_matrix(m));
        std::string text;
        // The values are compared as written text because == cannot tell "-0" from "0". The zero
        // angles change sign with the plane: "1 0 0 0" gives 0 -0 -0, but "-1 0 0 0" gives 0 0 -0.
        for (float v :
             {p.position.x, p.position.y, p.position.z, p.angles.x, p.angles.y, p.angles.z}) {
            text += (text.empty() ? "" : " ") + float_text(v);
        }
        EXPECT_EQ(text, c.expected) << c.plane;
    }
}

TEST(MirrorPose, GivesTheReflectedRotationForAnyPlane) {
    const std::string_view planes[] = {"1 2 -3 0", "0.3 -0.1 0.9 4", "0 1 0 -2"};
    const Pose poses[] = {{{1, -2, 3}, {0.7f, -1.2f, 2.9f}}, {{0, 0, 0}, {-2.0f, 0.4f, -0.1f}}};
    for (std::string_view text : planes) {
        const Matrix4 m = from_plane(plane_of(text));
        for (const Pose& pose : poses) {
            const Pose mirrored = mirror_pose(pose, m, *invert_matrix(m));
            expect_near_matrix(euler_to_matrix(mirrored.angles),
                               reflected_rotation(m, euler_to_matrix(pose.angles)), 2e-5f);
            // N = M·L·M carries the origin to M·L·(M·origin); for a plane through the origin
            // that is the mirror image of the position.
            const Vec3 q = transform_point(m, {0, 0, 0});
            const Matrix3 r = euler_to_matrix(pose.angles);
            const Vec3 moved = {r[0] * q.x + r[3] * q.y + r[6] * q.z + pose.position.x,
                                r[1] * q.x + r[4] * q.y + r[7] * q.z + pose.position.y,
                                r[2] * q.x + r[5] * q.y + r[8] * q.z + pose.position.z};
            expect_near_vec(mirrored.position, transform_point(m, moved), 5e-5f);
        }
    }
}

TEST(MirrorPose, QuarterTurnAboutYComesBackWithZeroX) {
    const Matrix4 m = from_plane(MirrorPlane{0, 0, 1, 0});
    for (float y : {half_pi, -half_pi}) {
        const Pose pose{{0, 0, 0}, {0.5f, y, 0.25f}};
        const Pose mirrored = mirror_pose(pose, m, *invert_matrix(m));
        // Reflection across z = 0 turns (0.5, y, 0.25) into (-0.5, -y, 0.25), and the degenerate
        // branch then folds x into z: -0.25 for y = π/2 and 0.75 for y = -π/2. The exact 0 shows
        // that this branch was taken.
        EXPECT_EQ(mirrored.angles.x, 0.0f);
        // The sign of y flips in the mirror, so only its size is compared here; the matrix check
        // below covers the direction.
        EXPECT_NEAR(std::abs(mirrored.angles.y), half_pi, 1e-6f);
        expect_near_matrix(euler_to_matrix(mirrored.angles),
                           reflected_rotation(m, euler_to_matrix(pose.angles)), 1e-5f);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(SwapSideName, ExchangesTheSidePrefixes) {
    struct Case {
        std::string_view name, expected;
    };
    // The cases fit one rule: a name that begins with the left prefix has each left prefix made
    // right, and any other name has each right prefix made left. A left prefix further in is thus
    // left alone, while a right one there is changed. The match is case-sensitive. Swapping twice
    // need not restore a name holding both prefixes: left-right becomes right-right, then
    // left-left.
    const Case cases[] = {
        {"ValveBiped.Bip01_L_Hand", "ValveBiped.Bip01_R_Hand"},
        {"ValveBiped.Bip01_R_Hand", "ValveBiped.Bip01_L_Hand"},
        {"ValveBiped.Bip01_L", "ValveBiped.Bip01_R"},
        {"ValveBiped.Bip01_R", "ValveBiped.Bip01_L"},
        {"ValveBiped.Bip01_Spine", "ValveBiped.Bip01_Spine"},
        {"ValveBiped.Bip01_l_hand", "ValveBiped.Bip01_l_hand"},
        {"x_ValveBiped.Bip01_L_Hand", "x_ValveBiped.Bip01_L_Hand"},
        {"x_ValveBiped.Bip01_R_Hand", "x_ValveBiped.Bip01_L_Hand"},
        {"ValveBiped.Bip01_L_ValveBiped.Bip01_R", "ValveBiped.Bip01_R_ValveBiped.Bip01_R"},
        {"ValveBiped.Bip01_L_ValveBiped.Bip01_L", "ValveBiped.Bip01_R_ValveBiped.Bip01_R"},
        {"ValveBiped.Bip01_R_ValveBiped.Bip01_R", "ValveBiped.Bip01_L_ValveBiped.Bip01_L"},
        {"ValveBiped.Bip01_", "ValveBiped.Bip01_"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(swap_side_name(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace ambimod
