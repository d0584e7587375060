#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/huge_pages.hpp"
#include "smd/reservation.hpp"
#include "smd/smd.hpp"

namespace ambimod {
namespace {

// Real files end their last line without CR LF, so the end of the text closes a line too.
constexpr TextEnd text_end = TextEnd::ends_line;

// A rule that does not match gives this instead of the position after it.
constexpr std::size_t none = std::string_view::npos;

Error parse_error(std::string_view check, std::size_t line) {
    return Error{"Could not parse SMD file: " + std::string(check), {}, line};
}

// One pass over the text. Every rule takes the position where it starts and gives the position
// after what it matched, or `none`; a rule that fails has moved nothing, so an attempt is undone
// by keeping the position it started from. A malformed exponent is no plain mismatch: it ends the
// whole read, so it is latched in `bad_float_` and checked wherever a failed attempt would
// otherwise lead on to another rule.
class Reader {
  public:
    // A flex file has a fourth block, looked for only when `flex` is set.
    Reader(std::string_view text, Mode mode, bool flex = false)
        : text_(text), material_is_line_(mode == Mode::extended), flex_(flex) {}

    // Only the nodes and the first skeleton frame: the rest of the text is not looked at.
    Result<SmdFile> read_rest_pose() {
        first_frame_only_ = true;
        std::size_t pos = version_line(skip_empty_lines(0));
        if (pos == none) return std::unexpected(std::move(error_));
        for (BlockKind kind : {BlockKind::nodes, BlockKind::skeleton}) {
            pos = block(kind, pos);
            if (pos == none) return std::unexpected(std::move(error_));
            if (pos == first_frame_read) break;
        }
        return std::move(model_);
    }

    // Extended mode keeps what follows the number of a flex file's "time" lines.
    void keep_time_rests() { keep_time_rests_ = material_is_line_; }

    Result<SmdFile> read() {
        std::size_t pos = version_line(skip_empty_lines(0));
        if (pos == none) return std::unexpected(std::move(error_));
        std::vector<SmdFrame> skeleton;
        if (flex_) keep_time_rests();
        for (BlockKind kind : {BlockKind::nodes, BlockKind::skeleton, BlockKind::triangles,
                               BlockKind::vertex_animation}) {
            if (kind == BlockKind::vertex_animation) {
                if (!flex_) break;
                // The lines of a flex block have the skeleton's shapes ("time N", then a number
                // and two triples): it is read by the skeleton's rules, the skeleton set aside.
                skeleton = std::exchange(model_.skeleton, {});
                model_.skeleton_rests = std::exchange(time_rests_, {});
            }
            pos = block(kind, pos);
            if (pos == none) return std::unexpected(std::move(error_));
        }
        if (flex_) move_flex_frames(std::exchange(model_.skeleton, std::move(skeleton)));
        return std::move(model_);
    }

  private:
    enum class BlockKind { nodes, skeleton, triangles, vertex_animation };

    void move_flex_frames(const std::vector<SmdFrame>& frames) {
        for (const SmdFrame& frame : frames) {
            SmdFlexFrame& flex = model_.vertex_animation.emplace_back();
            flex.time = frame.time;
            if (model_.vertex_animation.size() <= time_rests_.size()) {
                flex.rest_of_line = std::move(time_rests_[model_.vertex_animation.size() - 1]);
            }
            flex.vertices.reserve(frame.poses.size());
            for (const SmdBonePose& line : frame.poses) {
                flex.vertices.push_back({line.node_id, line.position, line.rotation});
            }
        }
    }

    // Ends the read with `check`, found on `line`. Out of line, so that the loops that may end
    // here keep their registers for reading.
    [[gnu::cold, gnu::noinline]] std::size_t fatal(std::string_view check, std::size_t line) {
        error_ = parse_error(check, line);
        return none;
    }

    std::size_t fatal_at(std::string_view check, std::size_t at) {
        return fatal(check, line_number(text_, at));
    }

    std::size_t blanks(std::size_t pos) const { return skip_blanks(text_, pos); }

    std::size_t skip_empty_lines(std::size_t pos) {
        return empty_lines(text_, pos, text_end, &comments_);
    }

    std::size_t line_end(std::size_t pos) {
        if (pos == none) return none;
        auto after = empty_line(text_, pos, text_end, &comments_);
        return after ? *after : none;
    }

    std::size_t integer(std::size_t pos, std::int32_t& out) const {
        IntegerToken token = match_int32(text_.substr(pos));
        if (!token.ok) return none;
        out = static_cast<std::int32_t>(token.value);
        return pos + token.length;
    }

    // Blanks, then a number.
    std::size_t number(std::size_t pos, float& out) {
        pos = blanks(pos);
        NumberToken token = match_number(text_.substr(pos));
        if (token.match == NumberMatch::ok) {
            out = token.value;
            return pos + token.length;
        }
        if (token.match == NumberMatch::bad_exponent && !bad_float_) {
            bad_float_ = true;
            bad_float_at_ = pos;
        }
        return none;
    }

    std::size_t vec3(std::size_t pos, Vec3& out) {
        pos = number(pos, out.x);
        if (pos != none) pos = number(pos, out.y);
        if (pos != none) pos = number(pos, out.z);
        return pos;
    }

    std::size_t keyword_line(std::size_t pos, std::string_view keyword) {
        pos = blanks(pos);
        if (!starts_with_ignoring_case(text_.substr(pos), keyword)) return none;
        return line_end(pos + keyword.size());
    }

    std::size_t version_line(std::size_t pos) {
        const std::size_t start = blanks(pos);
        if (!starts_with_ignoring_case(text_.substr(start), "version")) {
            return fatal_at("Tag", start);
        }
        pos = start + 7;
        if (pos == text_.size() || !is_blank(text_[pos])) return fatal_at("Space", start);
        pos = blanks(pos);
        IntegerToken version = match_uint32(text_.substr(pos));
        if (!version.ok) return fatal_at("Digit", start);
        model_.version = static_cast<std::uint32_t>(version.value);
        pos = line_end(pos + version.length);
        if (pos == none) return fatal_at("CrLf", start);
        return pos;
    }

    // The entry rules below start after the entry's leading empty lines: the block loop skips
    // those once and, when the entry does not match, looks for the closing "end" at that point.

    std::size_t node_line(std::size_t pos) {
        std::int32_t id = 0;
        std::int32_t parent_id = 0;
        pos = integer(blanks(pos), id);
        if (pos == none) return none;
        auto name = word(text_, blanks(pos));
        if (!name) return none;
        pos = line_end(integer(blanks(name->end), parent_id));
        if (pos == none) return none;
        model_.nodes.push_back(SmdNode{id, std::string(name->word), parent_id});
        return pos;
    }

    std::size_t time_line(std::size_t pos) {
        pos = blanks(pos);
        if (!starts_with_ignoring_case(text_.substr(pos), "time")) return none;
        pos += 4;
        if (pos == text_.size() || !is_blank(text_[pos])) return none;
        std::int32_t time = 0;
        const std::size_t number_end = integer(blanks(pos), time);
        pos = line_end(number_end);
        if (pos == none) return none;
        if (keep_time_rests_) time_rests_.push_back(time_rest(number_end, pos));
        SmdFrame frame{time, {}};
        if (!model_.skeleton.empty()) {
            // The frames of an animation nearly always pose the same bones: each takes the room
            // its predecessor needed, and one that ends up shorter gives the rest back. Lists
            // then hold no slack and grow in no steps.
            std::vector<SmdBonePose>& previous = model_.skeleton.back().poses;
            if (previous.capacity() != previous.size()) previous.shrink_to_fit();
            frame.poses.reserve(previous.size());
        }
        model_.skeleton.push_back(std::move(frame));
        return pos;
    }

    // The text between a time line's number and its line end; empty when only blanks.
    [[gnu::noinline]] std::string time_rest(std::size_t from, std::size_t line_end) const {
        std::string_view rest = text_.substr(from, line_end - from);
        if (rest.ends_with("\r\n")) rest.remove_suffix(2);
        if (skip_blanks(rest, 0) == rest.size()) return {};
        return std::string(rest);
    }

    std::size_t pose_line(std::size_t pos, SmdFrame& frame) {
        SmdBonePose pose;
        pos = integer(blanks(pos), pose.node_id);
        if (pos != none) pos = vec3(pos, pose.position);
        if (pos != none) pos = vec3(pos, pose.rotation);
        pos = line_end(pos);
        if (pos == none) return none;
        frame.poses.push_back(pose);
        return pos;
    }

    std::size_t vertex_line(std::size_t pos, SmdVertex& vertex) {
        pos = integer(blanks(pos), vertex.parent_bone);
        if (pos != none) pos = vec3(pos, vertex.position);
        if (pos != none) pos = vec3(pos, vertex.normal);
        if (pos != none) pos = number(pos, vertex.uv.u);
        if (pos != none) pos = number(pos, vertex.uv.v);
        if (pos == none) return none;
        // The link part is there when an integer follows; from then on its pairs must all be.
        // Links are added as their pairs are read, whatever count the line claims.
        vertex.links.clear();
        pos = blanks(pos);
        IntegerToken count = match_int32(text_.substr(pos));
        if (count.ok) {
            if (count.value < 0) return none;
            pos += count.length;
            for (std::int64_t i = 0; i < count.value; ++i) {
                SmdLink link;
                pos = integer(blanks(pos), link.bone);
                if (pos != none) pos = number(pos, link.weight);
                if (pos == none) return none;
                vertex.links.push_back(link);
            }
        }
        pos = line_end(pos);
        if (pos == none) return none;
        return pos;
    }

    // A material line and exactly three vertex lines. The closing "end" is itself a valid
    // material line, so that attempt fails only at the vertex lines after it.
    std::size_t triangle(std::size_t pos) {
        auto material = material_is_line_ ? material_line(blanks(pos)) : word(text_, blanks(pos));
        if (!material) return none;
        pos = line_end(material->end);
        if (pos == none) return none;
        // Built aside and added whole: the attempt at the closing "end" line must not make the
        // list grow.
        SmdTriangle added;
        for (SmdVertex& vertex : added.vertices) {
            pos = vertex_line(skip_empty_lines(pos), vertex);
            if (pos == none) return none;
        }
        added.material = material->word;
        model_.triangles.push_back(std::move(added));
        return pos;
    }

    // Extended mode: the whole line without the blanks around it, so that unquoted names with
    // blanks or '#' keep all of it; the quotes go when they enclose the whole line. Out of line,
    // so that classic reading pays only for the test that passes it by.
    [[gnu::noinline]] std::optional<WordMatch> material_line(std::size_t pos) const {
        std::size_t end = std::min(text_.find("\r\n", pos), text_.size());
        while (end > pos && is_blank(text_[end - 1])) --end;
        if (end == pos) return std::nullopt;
        std::string_view line = text_.substr(pos, end - pos);
        if (line.size() >= 2 && line.front() == '"' && line.find('"', 1) == line.size() - 1) {
            line = line.substr(1, line.size() - 2);
        }
        return WordMatch{line, end};
    }

    // One entry of the block at `pos` (after its leading empty lines), or `none`.
    std::size_t entry(BlockKind kind, std::size_t pos) {
        switch (kind) {
            case BlockKind::nodes:
                return node_line(pos);
            case BlockKind::skeleton:
            case BlockKind::vertex_animation: {
                // Poses belong to the frame before them; a line that is no pose may start a frame.
                if (!model_.skeleton.empty()) {
                    std::size_t after = pose_line(pos, model_.skeleton.back());
                    if (after != none || bad_float_) return after;
                }
                return time_line(pos);
            }
            case BlockKind::triangles:
                return triangle(pos);
        }
        return none;
    }

    // Once the first triangles show how much text one takes, the list is reserved for the rest
    // of the text at that density (see reservation.hpp for why and by how much).
    void reserve_triangles(std::size_t sample_bytes, std::size_t rest_bytes) {
        model_.triangles.reserve(
            expected_triangle_count(model_.triangles.size(), sample_bytes, rest_bytes));
        advise_huge_pages(model_.triangles.data(),
                          model_.triangles.capacity() * sizeof(SmdTriangle));
    }

    // A block whose keyword line is missing is absent and leaves the position where it was; once
    // the keyword line is read, the block must read through to its "end" line.
    std::size_t block(BlockKind kind, std::size_t pos) {
        static constexpr std::string_view keywords[] = {"nodes", "skeleton", "triangles",
                                                        "vertexanimation"};
        std::string_view keyword = keywords[static_cast<int>(kind)];
        std::size_t after = keyword_line(skip_empty_lines(pos), keyword);
        if (after == none) return pos;
        const std::size_t body = after;
        for (;;) {
            std::size_t start = skip_empty_lines(after);
            std::size_t next = entry(kind, start);
            if (bad_float_) return fatal_at("Float", bad_float_at_);
            if (next != none) {
                if (first_frame_only_ && kind == BlockKind::skeleton &&
                    model_.skeleton.size() > 1) {
                    model_.skeleton.pop_back();
                    return first_frame_read;
                }
                after = next;
                if (kind == BlockKind::triangles && model_.triangles.size() == density_sample) {
                    reserve_triangles(next - body, text_.size() - next);
                }
                continue;
            }
            if ((kind == BlockKind::skeleton || kind == BlockKind::vertex_animation) &&
                !model_.skeleton.empty()) {
                model_.skeleton.back().poses.shrink_to_fit();
            }
            std::size_t end = keyword_line(start, "end");
            if (end != none) return end;
            // At the end of a text whose last line has no CR LF, "end" was due on the line after.
            std::size_t line = line_number(text_, start);
            if (start == text_.size() && !text_.ends_with("\r\n")) ++line;
            // The message names the line itself; the report need not name it again.
            return fatal(
                std::string(keyword) + " block is incomplete at line " + std::to_string(line), 0);
        }
    }

    std::string_view text_;
    SmdFile model_;
    CommentCloseMemo comments_;
    Error error_;
    // Tested once per triangle, never in the loops over numbers and lines.
    const bool material_is_line_;
    bool bad_float_ = false;
    std::size_t bad_float_at_ = 0;
    const bool flex_;
    bool first_frame_only_ = false;
    // What `block` returns once the first frame is read and the second begins.
    static constexpr std::size_t first_frame_read = none - 1;
    bool keep_time_rests_ = false;
    std::vector<std::string> time_rests_;  // one per frame read while keeping them
};

}  // namespace

Result<SmdFile> parse_smd(std::string_view text, Mode mode) {
    return Reader(text, mode).read();
}

Result<SmdFile> parse_vta(std::string_view text, Mode mode) {
    return Reader(text, mode, true).read();
}

Result<SmdFile> parse_smd_rest_pose(std::string_view text, Mode mode) {
    return Reader(text, mode).read_rest_pose();
}

}  // namespace ambimod
