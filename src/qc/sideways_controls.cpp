// Controls the game sets by meaning: pose parameters, blends and blend layers. The game sets
// `aim_yaw = +45` to aim left whichever model it drives; the copy's animations are the mirror
// images, so a control whose sign the mirror reverses (yaw, roll, a shift across the plane) must
// be reversed in the copy for the same value to keep its meaning. Other controls keep theirs.

#include <algorithm>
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

// What a control turns or moves, in the compiled model's axes (x forward, y left, z up): pitch
// turns about y, yaw about z, roll about x.
enum class Sense { pitch, yaw, roll, forward, lateral, up, none };

struct NamedSense {
    std::string_view name;
    Sense sense;
};

// Names the games give their pose parameters; names ending in "_yaw", "_roll" or "_pitch" are
// read by their ending. A suffix is not a safe guide for the others: "move_y" is lateral, a
// view model's "look_y" vertical.
constexpr NamedSense pose_senses[] = {
    {"move_y", Sense::lateral},        {"body_trans_y", Sense::lateral},
    {"gesture_width", Sense::lateral}, {"left_right", Sense::lateral},
    {"vehicle_steer", Sense::yaw},     {"turn", Sense::yaw},
    {"lean_lateral", Sense::roll},     {"vehicle_lean", Sense::roll},
    {"move_x", Sense::forward},        {"body_trans_x", Sense::forward},
    {"neck_trans", Sense::forward},    {"body_trans_z", Sense::up},
    {"body_height", Sense::up},        {"body_lift", Sense::up},
    {"gesture_height", Sense::up},     {"look_y", Sense::pitch},
    {"lean_vertical", Sense::pitch},   {"move_scale", Sense::none},
    {"ironsight", Sense::none},
};

std::optional<Sense> pose_sense(std::string_view name) {
    const std::string lower = lower_ascii(name);
    for (const NamedSense& named : pose_senses) {
        if (named.name == lower) return named.sense;
    }
    if (lower.ends_with("_yaw")) return Sense::yaw;
    if (lower.ends_with("_roll")) return Sense::roll;
    if (lower.ends_with("_pitch")) return Sense::pitch;
    return std::nullopt;
}

// A GoldSrc blend's letter, read as the engine reads its angles (XR pitch, YR yaw, ZR roll) and
// X, Y, Z as shifts along the compiled axes; none for a pose parameter's name.
std::optional<Sense> engine_letter(std::string_view word) {
    constexpr NamedSense letters[] = {
        {"x", Sense::forward}, {"y", Sense::lateral}, {"z", Sense::up},
        {"xr", Sense::pitch},  {"yr", Sense::yaw},    {"zr", Sense::roll},
    };
    const std::string lower = lower_ascii(word);
    for (const NamedSense& letter : letters) {
        if (letter.name == lower) return letter.sense;
    }
    return std::nullopt;
}

// Whether a reflection across the plane with normal `axis` reverses the sense: a shift along the
// normal, a turn about any other axis.
bool reversed_by(Sense sense, Axis axis) {
    switch (sense) {
        case Sense::forward:
            return axis == Axis::x;
        case Sense::lateral:
            return axis == Axis::y;
        case Sense::up:
            return axis == Axis::z;
        case Sense::roll:
            return axis != Axis::x;
        case Sense::pitch:
            return axis != Axis::y;
        case Sense::yaw:
            return axis != Axis::z;
        case Sense::none:
            return false;
    }
    return false;
}

// The engine wraps a looping parameter's stored value (0 to 1) once more with the loop window of
// its range in the parameter's own units: the value survives only when that window holds 0 to 1.
bool loop_holds_stored_values(float low, float high, float loop) {
    const float wrap = (low + high) / 2.0f + loop / 2.0f;
    return wrap > 1.0f && wrap <= loop;
}

// A blend layer's edge moved just past a value the parameter reaches: a ten-thousandth of the
// parameter's range, far above the rounding of the engine's decoding.
constexpr float nudge_fraction = 0.0001f;

// `N` numbers from word `first` on; `error`, with the number reader's message as its cause, when
// one does not read.
template <std::size_t N>
Result<std::array<float, N>> read_words(const std::vector<SequenceWord>& words, std::size_t first,
                                        std::string_view error) {
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        Result<float> value = read_argument(std::string(words[first + i].text), error);
        if (!value) return std::unexpected(std::move(value.error()));
        values[i] = *value;
    }
    return values;
}

constexpr std::string_view blend_error = "Could not parse blend in $sequence command";

std::string number_text(float value) {
    return float_text(positive_zero(value));
}

}  // namespace

void CommandMirror::warn_once(const std::string& key, const std::string& message) const {
    if (context_.warned_once != nullptr && !context_.warned_once->insert(key).second) return;
    log_warn(qc_module, message);
}

std::optional<bool> CommandMirror::pose_reversed(std::string_view name, bool warn_unknown) const {
    std::optional<Sense> sense = engine_letter(name);
    if (!sense) sense = pose_sense(name);
    if (!sense) {
        if (warn_unknown) {
            warn_once("pose " + lower_ascii(name),
                      "pose parameter " + std::string(name) +
                          " is kept as written: whether the mirror reverses it is not known");
        }
        return std::nullopt;
    }
    if (*sense == Sense::none) return false;
    const std::optional<Axis> axis = compiled_plane_axis();
    if (!axis) {
        warn_once("oblique plane",
                  "the mirror plane is oblique to the compiled model's axes: pose parameters and "
                  "blends are kept as written");
        return std::nullopt;
    }
    return reversed_by(*sense, *axis);
}

const PoseParameter* CommandMirror::pose_parameter_of(std::string_view name) const {
    if (model() == nullptr) return nullptr;
    const auto found = model()->pose_parameters.find(lower_ascii(name));
    return found != model()->pose_parameters.end() ? &found->second : nullptr;
}

bool CommandMirror::loop_keeps_range(std::string_view name) const {
    const PoseParameter* p = pose_parameter_of(name);
    if (p == nullptr || p->loop <= 0.0f) return false;
    const auto [low, high] = compiled_range(*p);
    return loop_holds_stored_values(low, high, p->loop) &&
           !loop_holds_stored_values(-high, -low, p->loop);
}

// "P min max [wrap | loop L]" → "P −max −min …" for a reversed P: the range the game reads (a
// head's clamps) becomes the mirror range, and min stays below max for `wrap`.
Result<void> CommandMirror::pose_parameter(QcCommand& command) {
    std::vector<std::string>& args = command.args;
    const std::optional<bool> reversed = pose_reversed(args[0], false);
    if (!reversed || !*reversed) return {};
    const std::string error = "Could not parse range in $poseparameter command";
    Result<float> low = read_argument(args[1], error);
    if (!low) return std::unexpected(std::move(low.error()));
    Result<float> high = read_argument(args[2], error);
    if (!high) return std::unexpected(std::move(high.error()));
    if (loop_keeps_range(args[0]) || (*low == 0.0f && *high == 0.0f)) return {};
    const std::string new_low = negated_text(args[2], *high);
    args[2] = negated_text(args[1], *low);
    args[1] = new_low;
    return {};
}

Result<void> CommandMirror::sequence_controls(const std::vector<SequenceWord>& words,
                                              const SequenceScan& scan,
                                              std::vector<SequenceEdit>& edits, std::size_t files) {
    std::vector<std::pair<std::size_t, bool>> letter_blends;  // the option, whether reversed
    for (std::size_t n = 0; n < scan.options.size(); ++n) {
        const SequenceOption& option = scan.options[n];
        const std::string keyword = lower_ascii(words[option.at].text);
        if (keyword == "blend") {
            if (option.arguments < 3) {
                log_warn(qc_module, "$sequence command is missing arguments");
                continue;
            }
            const std::string_view name = words[option.at + 1].text;
            const std::optional<bool> reversed = pose_reversed(name, true);
            if (engine_letter(name)) {
                letter_blends.emplace_back(option.at, reversed.value_or(false));
            } else if (reversed && *reversed) {
                Result<void> done = reverse_blend(words, option.at, edits);
                if (!done) return done;
            }
        } else if (keyword == "blendlayer" && option.arguments == 5) {
            Result<void> done = reverse_blend_layer(words, scan, n, edits);
            if (!done) return done;
        } else if (keyword == "posecycle" && option.arguments == 1) {
            const std::string_view name = words[option.at + 1].text;
            const std::optional<bool> reversed = pose_reversed(name, true);
            if (reversed && *reversed) {
                log_warn(qc_module, "$sequence option posecycle " + std::string(name) +
                                        " is kept as written: the copy plays its cycle the same "
                                        "way for the same value");
            }
        }
    }
    return engine_blends(words, letter_blends, edits, files);
}

// "blend P a b" → "blend P −a −b": the keys −k hold the mirrored animations in their order, so the
// copy at −v weighs them as the original at v. A loop whose range negation would move off the
// values it stores keeps its range, and the keys are shifted into it by a whole loop.
Result<void> CommandMirror::reverse_blend(const std::vector<SequenceWord>& words, std::size_t at,
                                          std::vector<SequenceEdit>& edits) {
    const SequenceWord& a = words[at + 2];
    const SequenceWord& b = words[at + 3];
    Result<std::array<float, 2>> ends = read_words<2>(words, at + 2, blend_error);
    if (!ends) return std::unexpected(std::move(ends.error()));
    const auto [first, last] = *ends;
    if (first == 0.0f && last == 0.0f) return {};  // zeros stay as written
    const std::string_view name = words[at + 1].text;
    if (loop_keeps_range(name)) {
        const PoseParameter& p = *pose_parameter_of(name);
        const auto [low, high] = compiled_range(p);
        const float loops = std::round(((low + high) / 2.0f + (first + last) / 2.0f) / p.loop);
        if (loops != 0.0f) {
            const float shift = loops * p.loop;
            edits.push_back({a, number_text(shift - first)});
            edits.push_back({b, number_text(shift - last)});
            return {};
        }
    }
    edits.push_back({a, negated_text(a.text, first)});
    edits.push_back({b, negated_text(b.text, last)});
    return {};
}

// "blendlayer S s p t e … poseparameter P" → "−e −t −p −s". The engine's window is [start, end):
// where the parameter can reach a step edge, that value must stay on its side, so an end that
// follows a full start (s = p) is raised just past −s, and a start that follows a full end
// (t = e) with its peak just past −e. A window fully on from the least value of the range ends
// past the mirrored greatest value instead.
Result<void> CommandMirror::reverse_blend_layer(const std::vector<SequenceWord>& words,
                                                const SequenceScan& scan, std::size_t n,
                                                std::vector<SequenceEdit>& edits) {
    const std::size_t at = scan.options[n].at;
    // The layer's flags stand between its numbers and "poseparameter P".
    std::size_t next = at + 6;
    while (next < words.size()) {
        const std::string flag = lower_ascii(words[next].text);
        if (flag != "xfade" && flag != "spline" && flag != "noblend" && flag != "local") break;
        ++next;
    }
    if (next + 1 >= words.size() || !equals_ignoring_case(words[next].text, "poseparameter")) {
        return {};  // a window in frames
    }
    const std::string_view name = words[next + 1].text;
    const std::optional<bool> reversed = pose_reversed(name, true);
    if (!reversed || !*reversed) return {};
    Result<std::array<float, 4>> window =
        read_words<4>(words, at + 2, "Could not parse blendlayer in $sequence command");
    if (!window) return std::unexpected(std::move(window.error()));
    const std::array<float, 4> v = *window;
    const auto [s, p, t, e] = v;
    if (s == 0.0f && p == 0.0f && t == 0.0f && e == 0.0f) return {};
    std::array<std::string, 4> out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = negated_text(words[at + 5 - i].text, v[3 - i]);
    const PoseParameter* known = pose_parameter_of(name);
    const auto [low, high] = known != nullptr ? compiled_range(*known) : std::array{0.0f, 0.0f};
    const float width = high > low ? high - low : 1.0f;
    // An empty window (start at or past its end) stays empty.
    const auto reached = [&](float value) { return s < e && low <= value && value <= high; };
    if (s == p && reached(s))
        out[3] = number_text(s == low ? -s + width : -s + width * nudge_fraction);
    if (t == e && reached(e)) out[0] = out[1] = number_text(-e + width * nudge_fraction);
    for (std::size_t i = 0; i < 4; ++i) edits.push_back({words[at + 2 + i], std::move(out[i])});
    return {};
}

// GoldSrc blends over two or four files: the first blend is axis 0 (files 1 2, or 1 2 and 3 4),
// the second axis 1 (pairs 1 2 against 3 4). A reversed axis takes the range (−e, −s), still
// ascending as the game code expects, and its files exchanged along that axis.
Result<void> CommandMirror::engine_blends(const std::vector<SequenceWord>& words,
                                          const std::vector<std::pair<std::size_t, bool>>& blends,
                                          std::vector<SequenceEdit>& edits, std::size_t files) {
    const auto first_reversed =
        std::find_if(blends.begin(), blends.end(), [](const auto& blend) { return blend.second; });
    if (first_reversed == blends.end()) return {};
    if (blends.size() > 2 || (files != 2 && files != 4) || (files == 2 && blends.size() > 1)) {
        log_warn(qc_module, "$sequence option blend " +
                                std::string(words[first_reversed->first + 1].text) +
                                " is kept as written: a sequence's files can be exchanged when "
                                "it blends 2 or 4, not " +
                                std::to_string(files));
        return {};
    }
    for (std::size_t axis = 0; axis < blends.size(); ++axis) {
        const auto [at, reversed] = blends[axis];
        if (!reversed) continue;
        const SequenceWord& s = words[at + 2];
        const SequenceWord& e = words[at + 3];
        Result<std::array<float, 2>> ends = read_words<2>(words, at + 2, blend_error);
        if (!ends) return std::unexpected(std::move(ends.error()));
        if ((*ends)[0] != 0.0f || (*ends)[1] != 0.0f) {
            edits.push_back({s, negated_text(e.text, (*ends)[1])});
            edits.push_back({e, negated_text(s.text, (*ends)[0])});
        }
        const std::size_t step = axis == 0 ? 1 : 2;
        for (std::size_t i = 0; i < files; ++i) {
            if ((i / step) % 2 == 0) std::swap(edits[i].text, edits[i + step].text);
        }
    }
    return {};
}

}  // namespace ambimod::qc_detail
