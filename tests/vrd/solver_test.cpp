// Mirrored helper bones, solved as the engine solves them, must sit where the mirror image of the
// original helpers sits: for every pose, the mirrored helper's world frame is M·W_h·F_h. The
// solver here is written apart from the mirror, in doubles: a quaternion-interpolated helper
// weighs each trigger by the angle between its control rotation and the control's pose, blends
// the triggers' rotations (rotate axis · angles · joint orient) and positions (plus the position
// in force when the trigger was read); an aim constraint turns its aim vector toward the target
// and its up vector toward the up of its rest frame. The rig's bones reverse different axes: the
// pelvis on the plane x, the arm and twist pairs z, the hand pair y.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_text.hpp"
#include "vrd/mirror.hpp"
#include "vrd/vrd.hpp"

namespace ambimod {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;  // rows

constexpr double pi = 3.14159265358979323846;

Mat mul(const Mat& a, const Mat& b) {
    Mat m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

Vec apply(const Mat& a, const Vec& v) {
    Vec out{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r] += a[r][k] * v[k];
    return out;
}

Mat transpose(const Mat& a) {
    Mat t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] = a[c][r];
    return t;
}

Vec add(const Vec& a, const Vec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec scale(const Vec& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec normalised(const Vec& a) {
    return scale(a, 1.0 / std::sqrt(dot(a, a)));
}

// The reflection of one axis of a frame.
Mat reversing(int axis) {
    Mat m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m[axis][axis] = -1;
    return m;
}

// Angles x y z in degrees, composed Rz·Ry·Rx.
Mat euler(double x, double y, double z) {
    x *= pi / 180;
    y *= pi / 180;
    z *= pi / 180;
    const Mat rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
    const Mat ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
    const Mat rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    return mul(mul(rz, ry), rx);
}

using Quat = std::array<double, 4>;  // w x y z

Quat quat(const Mat& m) {
    const double trace = m[0][0] + m[1][1] + m[2][2];
    Quat q{};
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q = {s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {(m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s};
    } else {
        const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4};
    }
    return q;
}

Mat matrix(Quat q) {
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= n;
    const auto [w, x, y, z] = q;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

double quat_dot(const Quat& a, const Quat& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The helpers of a file as the compiler stores them.
struct Trigger {
    double tolerance;  // radians
    Quat control;
    Quat rotation;  // rotate axis · angles · joint orient
    Vec position;   // with the position in force added
};

struct Helper {
    std::string name, parent, control_parent, control;
    std::vector<Trigger> triggers;
};

struct Aim {
    std::string bone, parent, target;
    Vec aim{}, up{}, position{};
};

struct Compiled {
    std::map<std::string, Helper> helpers;
    std::map<std::string, Aim> aims;
};

Compiled compile(const std::string& text) {
    Compiled out;
    Vec position{}, rotate{}, joint{};
    Helper* helper = nullptr;
    Aim* aim = nullptr;
    bool aim_positioned = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        const auto vec = [&] {
            Vec v{};
            words >> v[0] >> v[1] >> v[2];
            return v;
        };
        if (keyword == "<helper>") {
            Helper h;
            words >> h.name >> h.parent >> h.control_parent >> h.control;
            helper = &(out.helpers[h.name] = h);
            aim = nullptr;
        } else if (keyword == "<aimconstraint>") {
            Aim a;
            words >> a.bone >> a.parent >> a.target;
            aim = &(out.aims[a.bone] = a);
            aim_positioned = false;
        } else if (keyword == "<basepos>" && aim != nullptr && !aim_positioned) {
            aim->position = vec();
            aim_positioned = true;
        } else if (keyword == "<basepos>") {
            position = vec();
        } else if (keyword == "<rotateaxis>") {
            rotate = vec();
        } else if (keyword == "<jointorient>") {
            joint = vec();
        } else if (keyword == "<aimvector>") {
            aim->aim = normalised(vec());
        } else if (keyword == "<upvector>") {
            aim->up = normalised(vec());
        } else if (keyword == "<trigger>") {
            double tolerance = 0;
            words >> tolerance;
            const Vec t = vec(), a = vec(), p = vec();
            const Mat q = mul(mul(euler(rotate[0], rotate[1], rotate[2]), euler(a[0], a[1], a[2])),
                              euler(joint[0], joint[1], joint[2]));
            helper->triggers.push_back(
                {tolerance * pi / 180, quat(euler(t[0], t[1], t[2])), quat(q), add(p, position)});
        }
    }
    return out;
}

// The helper's rotation and position relative to its parent, for the control's rotation
// relative to its own parent.
std::pair<Mat, Vec> solve(const Helper& helper, const Mat& control) {
    const Quat source = quat(control);
    std::vector<double> weights;
    double sum = 0;
    for (const Trigger& t : helper.triggers) {
        const double d = std::min(1.0, std::fabs(quat_dot(t.control, source)));
        weights.push_back(std::max(0.0, 1 - 2 * std::acos(d) / t.tolerance));
        sum += weights.back();
    }
    if (sum <= 0.001) {
        return {matrix(helper.triggers[0].rotation), helper.triggers[0].position};
    }
    Quat blend{};
    Vec position{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0) continue;
        const double s = weights[i] / sum;
        Quat q = helper.triggers[i].rotation;
        if (quat_dot(blend, q) < 0) {
            for (double& c : q) c = -c;
        }
        for (int k = 0; k < 4; ++k) blend[k] += s * q[k];
        position = add(position, scale(helper.triggers[i].position, s));
    }
    return {matrix(blend), position};
}

// The rotation taking `aim` to `target` and `up` into the half plane of `target` and `world_up`.
Mat aim_at(const Vec& aim, const Vec& up, const Vec& target, const Vec& world_up) {
    const auto frame = [](const Vec& x, const Vec& towards) {
        const Vec y = normalised(sub(towards, scale(x, dot(towards, x))));
        const Vec z = cross(x, y);
        return Mat{{{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}}};
    };
    return mul(frame(normalised(target), world_up), transpose(frame(aim, up)));
}

struct Frame {
    Mat rotation;
    Vec position;
};

// The original rig at rest: world frames, and the axis each bone reverses.
const std::map<std::string, Frame> rest = {
    {"pelvis", {euler(3, -8, 90), {0.2, 0.5, 40}}},
    {"Bip01_L_Arm", {euler(20, 30, -60), {10, 2, 45}}},
    {"Bip01_L_Hand", {euler(-40, 15, 100), {22, 3, 43}}},
    {"Bip01_L_Aim", {euler(10, 45, 30), {5, 1, 42}}},
};

const std::map<std::string, int> reflections = {
    {"pelvis", 0},        {"Bip01_L_Arm", 2},   {"Bip01_R_Arm", 2},   {"Bip01_L_Twist", 2},
    {"Bip01_R_Twist", 2}, {"Bip01_L_Elbow", 2}, {"Bip01_R_Elbow", 2}, {"Bip01_L_Hand", 1},
    {"Bip01_R_Hand", 1},  {"Bip01_L_Aim", 2},   {"Bip01_R_Aim", 2},
};

std::string other_side(const std::string& name) {
    std::string twin = name;
    if (const std::size_t at = twin.find("_L_"); at != std::string::npos) twin[at + 1] = 'R';
    return twin;
}

ModelContext rig_context() {
    ModelContext model;
    for (const auto& [name, axis] : reflections) {
        std::string full = "rig." + name;
        for (char& c : full) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        model.bone_names.insert(full);
        model.reflections[full] = static_cast<Axis>(axis);
    }
    return model;
}

const std::string helpers =
    "<basepos> 0.5 -1 2\n"
    "<rotateaxis> 10 -20 5\n"
    "<jointorient> -15 25 40\n"
    "<helper> Bip01_L_Twist pelvis pelvis Bip01_L_Arm\n"
    "<trigger> 90 0 0 0 5 -10 20 1 2 3\n"
    "<trigger> 90 100 -30 20 30 -40 60 2 -1 0.5\n"
    "<trigger> 90 -60 70 -150 -80 10 -20 0 3 -2\n"
    "<helper> Bip01_L_Elbow Bip01_L_Arm Bip01_L_Arm Bip01_L_Hand\n"
    "<basepos> 3 0 -1\n"
    "<trigger> 120 0 0 0 0 0 0 10 0 0\n"
    "<trigger> 120 -45 60 90 50 -25 -70 9 1 -2\n"
    "<aimconstraint> Bip01_L_Aim pelvis Bip01_L_Hand\n"
    "<aimvector> 0.6 0.8 0\n"
    "<upvector> 0 0.28 0.96\n"
    "<basepos> 4 -2 1.5\n";

std::string mirrored_helpers() {
    Result<VrdFile> file = parse_vrd(testing::crlf(helpers));
    EXPECT_TRUE(file);
    StringSink sink;
    OutputStream out(sink);
    EXPECT_TRUE(write_vrd(out, mirror_vrd(*file, rig_context())));
    EXPECT_TRUE(out.finish());
    std::erase(sink.text, '\r');
    return sink.text;
}

const Mat m = reversing(0);  // the plane x = 0

// The world frame M·W·F_b of a bone of the mirrored rig, named by the original's name.
Frame mirrored_frame(const std::string& name, const Frame& frame) {
    return {mul(mul(m, frame.rotation), reversing(reflections.at(name))), apply(m, frame.position)};
}

void expect_near(const Mat& a, const Mat& b, const std::string& what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[r][c], b[r][c], 2e-5) << what;
}

void expect_near(const Vec& a, const Vec& b, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 2e-4) << what;
}

// Whether every other trigger is beyond its tolerance from trigger i's control rotation.
bool isolated(const Helper& helper, std::size_t i) {
    for (std::size_t j = 0; j < helper.triggers.size(); ++j) {
        const double d =
            std::fabs(quat_dot(helper.triggers[i].control, helper.triggers[j].control));
        if (j != i && 2 * std::acos(std::min(1.0, d)) < helper.triggers[j].tolerance) return false;
    }
    return true;
}

TEST(VrdSolver, MirroredHelpersFollowTheMirroredControls) {
    const Compiled original = compile(helpers);
    const Compiled copy = compile(mirrored_helpers());
    for (const auto& [name, helper] : original.helpers) {
        SCOPED_TRACE(name);
        const Helper& twin = copy.helpers.at(other_side(name));
        ASSERT_EQ(twin.parent, other_side(helper.parent));
        ASSERT_EQ(twin.control, other_side(helper.control));
        // Each trigger's control rotation exactly, and poses between and away from them.
        std::vector<Mat> poses;
        for (const Trigger& t : helper.triggers) poses.push_back(matrix(t.control));
        poses.push_back(euler(40, -20, 10));
        poses.push_back(euler(-10, 30, 60));
        poses.push_back(euler(170, 80, -100));
        const Frame& p = rest.at(helper.parent);
        const Frame& q = rest.at(helper.control_parent);
        for (std::size_t i = 0; i < poses.size(); ++i) {
            const std::string what = "pose " + std::to_string(i);
            const auto [rotation, position] = solve(helper, poses[i]);
            if (i < helper.triggers.size() && isolated(helper, i)) {
                // Far from the other triggers: the helper takes this trigger's values.
                expect_near(rotation, matrix(helper.triggers[i].rotation), what);
                expect_near(position, helper.triggers[i].position, what);
            }
            const Frame world{mul(p.rotation, rotation),
                              add(apply(p.rotation, position), p.position)};

            // The mirrored control's pose relative to its mirrored parent.
            const Frame control{mul(q.rotation, poses[i]), {}};
            const Mat mirrored_control =
                mul(transpose(mirrored_frame(helper.control_parent, q).rotation),
                    mirrored_frame(helper.control, control).rotation);
            const auto [rotation2, position2] = solve(twin, mirrored_control);
            const Frame p2 = mirrored_frame(helper.parent, p);
            const Frame solved{mul(p2.rotation, rotation2),
                               add(apply(p2.rotation, position2), p2.position)};

            const Frame want = mirrored_frame(name, world);
            expect_near(solved.rotation, want.rotation, what);
            expect_near(solved.position, want.position, what);
        }
    }
}

TEST(VrdSolver, MirroredAimConstraintsAimAtTheMirroredTarget) {
    const Compiled original = compile(helpers);
    const Compiled copy = compile(mirrored_helpers());
    ASSERT_EQ(original.aims.size(), 1u);
    const Aim& aim = original.aims.begin()->second;
    const Aim& twin = copy.aims.at(other_side(aim.bone));
    EXPECT_EQ(twin.parent, "pelvis");
    EXPECT_EQ(twin.target, other_side(aim.target));
    const Frame& p = rest.at(aim.parent);
    const Frame& b = rest.at(aim.bone);
    const Frame p2 = mirrored_frame(aim.parent, p);
    const Frame b2 = mirrored_frame(aim.bone, b);
    // The target where the rest pose has it, and moved.
    for (const Vec& target : {rest.at(aim.target).position, Vec{-3, 8, 50}, Vec{12, -6, 30}}) {
        const Vec base = add(apply(p.rotation, aim.position), p.position);
        const Mat rotation = aim_at(aim.aim, aim.up, sub(target, base), apply(b.rotation, aim.up));

        const Vec base2 = add(apply(p2.rotation, twin.position), p2.position);
        const Mat rotation2 =
            aim_at(twin.aim, twin.up, sub(apply(m, target), base2), apply(b2.rotation, twin.up));

        const Frame want = mirrored_frame(aim.bone, {rotation, base});
        expect_near(rotation2, want.rotation, "aim rotation");
        expect_near(base2, want.position, "aim position");
    }
}

}  // namespace
}  // namespace ambimod
