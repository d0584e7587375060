// Numbers the compiler reads in the compiled model's own space. The compiler turns the model
// about z by 90° plus the $origin angle θ, scales it by s and moves it by the $origin offset o:
// the plane n̂·p + d = 0 of the SMD files is, in the compiled model, (R·n̂)·y + c = 0.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/argument_numbers.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod::qc_detail {
namespace {

constexpr float radians_per_degree = 0.017453292f;

float dot(Vec3 a, Vec3 b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// Rz(θ)·n, or Rz(90° + θ)·n when `quarter`; exact when θ is 0.
Vec3 turned(Vec3 n, float degrees, bool quarter) {
    if (degrees == 0.0f) return quarter ? Vec3{-n.y, n.x, n.z} : n;
    const float t = degrees * radians_per_degree;
    const float s = std::sin(t);
    const float c = std::cos(t);
    if (quarter) return {c * -n.y - s * n.x, s * -n.y + c * n.x, n.z};
    return {c * n.x - s * n.y, s * n.x + c * n.y, n.z};
}

// The mirror plane where the compiled model has it: for boxes (R·n̂, c) and for the eyes and
// the illumination point, which the compiler only turns by 90°, (Rz(θ)·n̂, c).
struct CompiledPlanes {
    MirrorPlane model;
    MirrorPlane eyes;
};

CompiledPlanes compiled_planes(const MirrorPlane& plane, const CompileTransform& t) {
    const Vec3 n{plane.a, plane.b, plane.c};
    const Vec3 r = turned(n, t.angle, true);
    const float c =
        t.static_prop ? t.scale * plane.d - dot(r, t.origin) : dot(n, t.origin) + t.scale * plane.d;
    const Vec3 e = turned(n, t.angle, false);
    return {{r.x, r.y, r.z, c}, {e.x, e.y, e.z, c}};
}

// The axis k when the plane is n̂ = ±e_k through the origin: reflecting across it only
// negates coordinate k.
std::optional<std::size_t> axis_of(const MirrorPlane& plane) {
    if (plane.d != 0.0f) return std::nullopt;
    const float n[3] = {plane.a, plane.b, plane.c};
    std::optional<std::size_t> axis;
    for (std::size_t k = 0; k < 3; ++k) {
        if (n[k] == 0.0f) continue;
        if (axis) return std::nullopt;
        axis = k;
    }
    return axis;
}

// A number negated as written: its sign added or removed, the digits kept, a zero unsigned.
// A number kept as written, except that a zero shows no sign.
std::string kept_text(std::string_view text, float value) {
    if (value == 0.0f && (text.starts_with('-') || text.starts_with('+'))) text.remove_prefix(1);
    return std::string(text);
}

template <std::size_t N>
Result<std::array<float, N>> read_texts(const std::array<std::string_view, N>& texts,
                                        std::string_view error) {
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        Result<float> value = read_argument(std::string(texts[i]), error);
        if (!value) return std::unexpected(std::move(value.error()));
        values[i] = *value;
    }
    return values;
}

template <std::size_t N>
bool all_zero(const std::array<float, N>& values) {
    for (float value : values) {
        if (value != 0.0f) return false;
    }
    return true;
}

template <std::size_t N>
bool all_finite(const std::array<float, N>& values) {
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

}  // namespace

std::array<std::string, 3> reflected_point(const std::array<std::string_view, 3>& texts,
                                           const std::array<float, 3>& v,
                                           const MirrorPlane& plane) {
    std::array<std::string, 3> out{std::string(texts[0]), std::string(texts[1]),
                                   std::string(texts[2])};
    if (all_zero(v)) return out;
    if (const std::optional<std::size_t> axis = axis_of(plane); axis && all_finite(v)) {
        for (std::size_t i = 0; i < 3; ++i) {
            out[i] = i == *axis ? negated_text(texts[i], v[i]) : kept_text(texts[i], v[i]);
        }
        return out;
    }
    const Vec3 p = transform_point(from_plane(plane), {v[0], v[1], v[2]});
    out = {float_text(positive_zero(p.x)), float_text(positive_zero(p.y)),
           float_text(positive_zero(p.z))};
    return out;
}

const CompileTransform& CommandMirror::transform() const {
    static const CompileTransform none;
    return model() != nullptr ? model()->transform : none;
}

bool CommandMirror::space_unknown(std::string_view what) const {
    const std::string& reason = transform().kept_by;
    if (reason.empty()) return false;
    log_warn(qc_module, std::string(what) + " is kept as written: " + reason);
    return true;
}

std::optional<Axis> CommandMirror::compiled_plane_axis() const {
    const MirrorPlane plane = compiled_planes(context_.plane, transform()).model;
    // An $origin angle leaves rounding in the components that should be zero.
    constexpr float along = 0.99999f;
    if (std::fabs(plane.a) >= along) return Axis::x;
    if (std::fabs(plane.b) >= along) return Axis::y;
    if (std::fabs(plane.c) >= along) return Axis::z;
    return std::nullopt;
}

// The corners reflected, then the least and greatest per axis. Under a plane of an axis through
// the compiled model's origin that axis's two ends are negated and exchanged as written.
Result<void> CommandMirror::model_box(QcCommand& command) {
    const std::string name = lower_ascii(command.name);
    const std::string error = "Could not parse box in $" + name + " command";
    std::vector<std::string>& args = command.args;
    Result<std::array<float, 6>> v =
        read_texts<6>({args[0], args[1], args[2], args[3], args[4], args[5]}, error);
    if (!v) return std::unexpected(std::move(v.error()));
    if (all_zero(*v) || space_unknown("$" + name + " command")) return {};

    const MirrorPlane plane = compiled_planes(context_.plane, transform()).model;
    const std::optional<std::size_t> axis = axis_of(plane);
    bool ordered = all_finite(*v);
    for (std::size_t k = 0; k < 3; ++k) ordered = ordered && (*v)[k] <= (*v)[k + 3];
    if (!axis || !ordered) return mirror_box_arguments(args, 0, from_plane(plane), error);
    const std::string low = args[*axis];
    for (std::size_t k = 0; k < 3; ++k) {
        if (k == *axis) {
            args[k] = negated_text(args[k + 3], (*v)[k + 3]);
            args[k + 3] = negated_text(low, (*v)[k]);
        } else {
            args[k] = kept_text(args[k], (*v)[k]);
            args[k + 3] = kept_text(args[k + 3], (*v)[k + 3]);
        }
    }
    return {};
}

// "$eyeposition x y z", "$illumposition x y z": the compiler turns them by 90° only. With a
// bone, $illumposition lies in the bone's frame instead.
Result<void> CommandMirror::eye_position(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    const std::string name = lower_ascii(command.name);
    if (name == "illumposition" && args.size() >= 4) return {};
    const std::array<std::string_view, 3> texts{args[0], args[1], args[2]};
    Result<std::array<float, 3>> v =
        read_texts<3>(texts, "Could not parse position in $" + name + " command");
    if (!v) return std::unexpected(std::move(v.error()));
    if (all_zero(*v) || space_unknown("$" + name + " command")) return {};
    std::array<std::string, 3> out =
        reflected_point(texts, *v, compiled_planes(context_.plane, transform()).eyes);
    for (std::size_t i = 0; i < 3; ++i) args[i] = std::move(out[i]);
    return {};
}

// $origin stays: the compiled copy is then the mirror image of the compiled original across the
// plane as the compiled model has it. When that plane misses the compiled model's origin, the
// user may want the plane that passes through it. An $origin after the first mesh still moves
// every sequence read after it: the warning holds for them.
Result<void> CommandMirror::origin(QcCommand&) {
    const CompileTransform& t = transform();
    const Vec3& o = t.origin;
    const bool known = t.kept_by.empty() || t.origin_moves_sequences;
    if (!known || (o.x == 0.0f && o.y == 0.0f && o.z == 0.0f)) return {};
    const MirrorPlane& p = context_.plane;
    const float c = compiled_planes(p, t).model.d;
    if (c == 0.0f) return {};
    const float d = positive_zero(p.d - c / t.scale);
    log_warn(qc_module, "$origin puts the mirror plane " + float_text(std::fabs(c)) +
                            " units from the compiled model's origin; -p \"" +
                            float_text(positive_zero(p.a)) + " " + float_text(positive_zero(p.b)) +
                            " " + float_text(positive_zero(p.c)) + " " + float_text(d) +
                            "\" mirrors across the origin");
    return {};
}

// "rotate θ" turns the sequence about the compiled model's z axis instead of $origin's θ₀:
// mirrored across a vertical plane through the compiled model's origin it becomes 2θ₀ − θ.
// "origin x y z" moves the sequence's files in SMD axes before the compiler turns them.
Result<void> CommandMirror::sequence_space_options(std::string_view command,
                                                   const std::vector<SequenceWord>& words,
                                                   const SequenceScan& scan,
                                                   std::vector<SequenceEdit>& edits) {
    const std::string name = lower_ascii(command);
    const MirrorPlane& p = context_.plane;
    const CompileTransform& t = transform();
    for (const SequenceOption& option : scan.options) {
        const std::string_view word = words[option.at].text;
        const bool rotate = equals_ignoring_case(word, "rotate");
        if (!rotate && !equals_ignoring_case(word, "origin")) continue;
        const std::string option_name = rotate ? "rotate" : "origin";
        if (option.arguments < (rotate ? 1u : 3u)) {
            log_warn(qc_module, "$" + name + " command is missing arguments");
            continue;
        }
        const std::string error = "Could not parse " + option_name + " in $" + name + " command";
        const std::string what = "$" + name + " option " + option_name;
        const std::size_t first = option.at + 1;
        if (rotate) {
            Result<std::array<float, 1>> theta = read_texts<1>({words[first].text}, error);
            if (!theta) return std::unexpected(std::move(theta.error()));
            if (space_unknown(what)) continue;
            const float angle = (*theta)[0];
            if ((p.a == 0.0f && p.b == 0.0f) || angle == t.angle) continue;
            if (p.c != 0.0f || compiled_planes(p, t).model.d != 0.0f) {
                log_warn(qc_module, what +
                                        " is kept as written: the mirror plane is not "
                                        "vertical through the compiled model's origin");
                continue;
            }
            edits.push_back({words[first],
                             t.angle == 0.0f ? negated_text(words[first].text, angle)
                                             : float_text(positive_zero(2.0f * t.angle - angle))});
            continue;
        }
        const std::array<std::string_view, 3> texts{words[first].text, words[first + 1].text,
                                                    words[first + 2].text};
        Result<std::array<float, 3>> v = read_texts<3>(texts, error);
        if (!v) return std::unexpected(std::move(v.error()));
        if (space_unknown(what)) continue;
        if (p.d != 0.0f || dot({p.a, p.b, p.c}, t.origin) != 0.0f) {
            log_warn(qc_module, what +
                                    " is kept as written: the mirror plane does not pass "
                                    "through the model's origin");
            continue;
        }
        std::array<std::string, 3> out = reflected_point(texts, *v, {p.a, p.b, p.c, 0.0f});
        for (std::size_t i = 0; i < 3; ++i) edits.push_back({words[first + i], std::move(out[i])});
    }
    return {};
}

}  // namespace ambimod::qc_detail
