#include "geometry/mirror_transform.hpp"

#include <cfloat>
#include <cmath>

#include "geometry/numbers.hpp"
#include "io/ascii.hpp"

namespace ambimod {

namespace {

constexpr std::string_view plane_error = "Could not parse plane description";

// Element (row r, column c) of a column-major 4×4 matrix.
constexpr std::size_t at(std::size_t r, std::size_t c) {
    return 4 * c + r;
}

// Sums start from the first product, never from a 0 accumulator: +0 + -0 would lose a -0.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t r = 0; r < 4; ++r) {
            out[at(r, c)] = ((a[at(r, 0)] * b[at(0, c)] + a[at(r, 1)] * b[at(1, c)]) +
                             a[at(r, 2)] * b[at(2, c)]) +
                            a[at(r, 3)] * b[at(3, c)];
        }
    }
    return out;
}

struct Projected {
    Vec3 v;
    float w;
};

Vec3 divide_unless_zero(Projected p) {
    // A NaN w compares unequal to zero and is divided by, as any other w.
    if (p.w != 0.0f) return {p.v.x / p.w, p.v.y / p.w, p.v.z / p.w};
    return p.v;
}

}  // namespace

Result<MirrorPlane> parse_plane(std::string_view text) {
    float values[4] = {};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            while (pos < text.size() && is_blank(text[pos])) ++pos;
        }
        NumberToken token = match_number(text.substr(pos));
        if (token.match != NumberMatch::ok) return fail(std::string(plane_error));
        values[i] = token.value;
        pos += token.length;
    }
    for (float v : values) {
        if (!std::isfinite(v)) return fail(std::string(plane_error));
    }
    const float a = values[0], b = values[1], c = values[2], d = values[3];
    const float length_squared = (a * a + b * b) + c * c;
    // Below FLT_MIN the square root and the divisions lose the normal's direction; zero or an
    // overflowed sum cannot give a unit normal at all.
    if (!(length_squared >= FLT_MIN) || std::isinf(length_squared)) {
        return fail(std::string(plane_error));
    }
    const float length = std::sqrt(length_squared);
    const MirrorPlane plane{a / length, b / length, c / length, d};
    // A large d overflows in the translation column: outputs would hold infinities and NaN.
    for (float entry : from_plane(plane)) {
        if (!std::isfinite(entry)) return fail(std::string(plane_error));
    }
    return plane;
}

Matrix4 from_plane(const MirrorPlane& plane) {
    const float a = plane.a, b = plane.b, c = plane.c, d = plane.d;
    // Negating the doubled component (instead of computing 0 - 2ab) keeps the signs of zero
    // that the products give: the default plane yields -0 off the diagonal.
    const float na = -(a + a), nb = -(b + b), nc = -(c + c);
    Matrix4 m;
    m[at(0, 0)] = 1.0f - (a + a) * a;
    m[at(1, 1)] = 1.0f - (b + b) * b;
    m[at(2, 2)] = 1.0f - (c + c) * c;
    m[at(0, 1)] = m[at(1, 0)] = na * b;
    m[at(0, 2)] = m[at(2, 0)] = na * c;
    m[at(1, 2)] = m[at(2, 1)] = nb * c;
    m[at(0, 3)] = na * d;
    m[at(1, 3)] = nb * d;
    m[at(2, 3)] = nc * d;
    m[at(3, 0)] = 0.0f;
    m[at(3, 1)] = 0.0f;
    m[at(3, 2)] = 0.0f;
    m[at(3, 3)] = 1.0f;
    return m;
}

std::optional<Matrix4> invert_matrix(const Matrix4& m) {
    // The closed-form cofactor expansion, term for term: other expansions round differently and
    // give other signs of zero, which turn mirrored angles by ±π on the axis planes.
    Matrix4 inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Exactly ±0 only; a NaN determinant inverts into NaN elements.
    if (det == 0.0f) return std::nullopt;
    for (float& v : inv) v = v / det;
    return inv;
}

Matrix4 inverse_or_self(const Matrix4& m) {
    std::optional<Matrix4> inverse = invert_matrix(m);
    return inverse ? *inverse : m;
}

Reflection reflection(const MirrorPlane& plane) {
    Reflection r;
    r.m = from_plane(plane);
    r.m_inverse = inverse_or_self(r.m);
    if (plane.d == 0.0f) {
        // Built from the plane as given, so the signs of its zeros stay as they are.
        r.m0 = r.m;
        r.m0_inverse = r.m_inverse;
    } else {
        r.m0 = from_plane({plane.a, plane.b, plane.c, 0.0f});
        r.m0_inverse = inverse_or_self(r.m0);
    }
    return r;
}

Matrix3 euler_to_matrix(Vec3 angles) {
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    Matrix3 r;
    r[0] = cy * cz;                 // row 0, column 0
    r[1] = cy * sz;                 // row 1
    r[2] = -sy;                     // row 2
    r[3] = sx * sy * cz - cx * sz;  // row 0, column 1
    r[4] = sx * sy * sz + cx * cz;  // row 1
    r[5] = sx * cy;                 // row 2
    r[6] = cx * sy * cz + sx * sz;  // row 0, column 2
    r[7] = cx * sy * sz - sx * cz;  // row 1
    r[8] = cx * cy;                 // row 2
    return r;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            out[3 * c + r] = (a[r] * b[3 * c] + a[3 + r] * b[3 * c + 1]) + a[6 + r] * b[3 * c + 2];
        }
    }
    return out;
}

Vec3 rotate(const Matrix3& r, Vec3 v) {
    return {(r[0] * v.x + r[3] * v.y) + r[6] * v.z, (r[1] * v.x + r[4] * v.y) + r[7] * v.z,
            (r[2] * v.x + r[5] * v.y) + r[8] * v.z};
}

Vec3 matrix_to_euler(const Matrix3& r) {
    const float r00 = r[0], r10 = r[1], r20 = r[2];
    const float r01 = r[3], r11 = r[4], r21 = r[5];
    const float r22 = r[8];
    const float s = std::sqrt(r00 * r00 + r10 * r10);
    if (s > 0.001f) {
        return {std::atan2(r21, r22), std::atan2(-r20, s), std::atan2(r10, r00)};
    }
    // Near y = ±π/2 the rotations about x and z fall together; z takes all of it.
    return {0.0f, std::atan2(-r20, s), std::atan2(-r01, r11)};
}

Vec3 transform_point(const Matrix4& m, Vec3 p) {
    Projected out;
    out.v.x = ((m[at(0, 0)] * p.x + m[at(0, 1)] * p.y) + m[at(0, 2)] * p.z) + m[at(0, 3)];
    out.v.y = ((m[at(1, 0)] * p.x + m[at(1, 1)] * p.y) + m[at(1, 2)] * p.z) + m[at(1, 3)];
    out.v.z = ((m[at(2, 0)] * p.x + m[at(2, 1)] * p.y) + m[at(2, 2)] * p.z) + m[at(2, 3)];
    out.w = ((m[at(3, 0)] * p.x + m[at(3, 1)] * p.y) + m[at(3, 2)] * p.z) + m[at(3, 3)];
    return divide_unless_zero(out);
}

Vec3 transform_direction(const Matrix4& m, Vec3 v) {
    Projected out;
    out.v.x = (m[at(0, 0)] * v.x + m[at(0, 1)] * v.y) + m[at(0, 2)] * v.z;
    out.v.y = (m[at(1, 0)] * v.x + m[at(1, 1)] * v.y) + m[at(1, 2)] * v.z;
    out.v.z = (m[at(2, 0)] * v.x + m[at(2, 1)] * v.y) + m[at(2, 2)] * v.z;
    out.w = (m[at(3, 0)] * v.x + m[at(3, 1)] * v.y) + m[at(3, 2)] * v.z;
    return divide_unless_zero(out);
}

Pose mirror_pose(const Pose& pose, const Matrix4& m, const Matrix4& m_inverse) {
    const Matrix3 r = euler_to_matrix(pose.angles);
    const Matrix4 local = {
        r[0],
        r[1],
        r[2],
        0.0f,  // column 0
        r[3],
        r[4],
        r[5],
        0.0f,  // column 1
        r[6],
        r[7],
        r[8],
        0.0f,  // column 2
        pose.position.x,
        pose.position.y,
        pose.position.z,
        1.0f,
    };
    const Matrix4 n = multiply(multiply(m, local), m_inverse);
    const Matrix3 rotation = {
        n[at(0, 0)], n[at(1, 0)], n[at(2, 0)],  //
        n[at(0, 1)], n[at(1, 1)], n[at(2, 1)],  //
        n[at(0, 2)], n[at(1, 2)], n[at(2, 2)],
    };
    return {{n[at(0, 3)], n[at(1, 3)], n[at(2, 3)]}, matrix_to_euler(rotation)};
}

std::string swap_side_name(std::string_view name) {
    constexpr std::string_view left = "ValveBiped.Bip01_L";
    constexpr std::string_view right = "ValveBiped.Bip01_R";
    const bool to_right = name.starts_with(left);
    const std::string_view from = to_right ? left : right;
    const char side = to_right ? 'R' : 'L';
    // Both forms have the same length and differ in the last letter only, so every match is
    // rewritten in place by that one letter.
    std::string out(name);
    for (std::size_t pos = out.find(from); pos != std::string::npos;
         pos = out.find(from, pos + from.size())) {
        out[pos + from.size() - 1] = side;
    }
    return out;
}

}  // namespace ambimod
