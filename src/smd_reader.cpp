#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "line_rules.hpp"
#include "numbers.hpp"
#include "smd.hpp"

namespace ambimod {
namespace {

// Real files end their last line without CR LF, so the end of the text closes a line too.
constexpr TextEnd text_end = TextEnd::ends_line;

// A rule that does not match gives this instead of the position after it.
constexpr std::size_t none = std::string_view::npos;

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

/// `keyword` (lower case) at `pos`, in any letter case.
bool keyword_at(std::string_view text, std::size_t pos, std::string_view keyword) {
    if (text.size() - pos < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (lower_ascii(text[pos + i]) != keyword[i]) return false;
    }
    return true;
}

Error parse_error(std::string_view check) {
    return Error{"Could not parse SMD file: " + std::string(check), {}};
}

// One pass over the text. Every rule takes the position where it starts and gives the position
// after what it matched, or `none`; a rule that fails has moved nothing, so an attempt is undone
// by keeping the position it started from. A malformed exponent is no plain mismatch: it ends the
// whole read, so it is latched in `bad_float_` and checked wherever a failed attempt would
// otherwise lead on to another rule.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    Result<SmdFile> read() {
        std::size_t pos = version_line(empty_lines(text_, 0, text_end));
        if (pos == none) return std::unexpected(std::move(error_));
        for (BlockKind kind : {BlockKind::nodes, BlockKind::skeleton, BlockKind::triangles}) {
            pos = block(kind, pos);
            if (pos == none) return std::unexpected(std::move(error_));
        }
        return std::move(model_);
    }

  private:
    enum class BlockKind { nodes, skeleton, triangles };

    std::size_t fatal(std::string_view check) {
        error_ = parse_error(check);
        return none;
    }

    std::size_t blanks(std::size_t pos) const { return skip_blanks(text_, pos); }

    std::size_t line_end(std::size_t pos) const {
        if (pos == none) return none;
        auto after = empty_line(text_, pos, text_end);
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
        if (token.match == NumberMatch::bad_exponent) bad_float_ = true;
        return none;
    }

    std::size_t vec3(std::size_t pos, Vec3& out) {
        pos = number(pos, out.x);
        if (pos != none) pos = number(pos, out.y);
        if (pos != none) pos = number(pos, out.z);
        return pos;
    }

    std::size_t keyword_line(std::size_t pos, std::string_view keyword) const {
        pos = blanks(pos);
        if (!keyword_at(text_, pos, keyword)) return none;
        return line_end(pos + keyword.size());
    }

    std::size_t version_line(std::size_t pos) {
        pos = blanks(pos);
        if (!keyword_at(text_, pos, "version")) return fatal("Tag");
        pos += 7;
        if (pos == text_.size() || !is_blank(text_[pos])) return fatal("Space");
        pos = blanks(pos);
        IntegerToken version = match_uint32(text_.substr(pos));
        if (!version.ok) return fatal("Digit");
        model_.version = static_cast<std::uint32_t>(version.value);
        pos = line_end(pos + version.length);
        if (pos == none) return fatal("CrLf");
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
        if (!keyword_at(text_, pos, "time")) return none;
        pos += 4;
        if (pos == text_.size() || !is_blank(text_[pos])) return none;
        std::int32_t time = 0;
        pos = line_end(integer(blanks(pos), time));
        if (pos == none) return none;
        model_.skeleton.push_back(SmdFrame{time, {}});
        return pos;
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
        // Pairs collect in a scratch list so that a vertex gets one allocation of its own size,
        // whatever count the line claims.
        links_.clear();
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
                links_.push_back(link);
            }
        }
        pos = line_end(pos);
        if (pos == none) return none;
        vertex.links.assign(links_.begin(), links_.end());
        return pos;
    }

    // A material line and exactly three vertex lines. The closing "end" is itself a valid
    // material line, so that attempt fails only at the vertex lines after it.
    std::size_t triangle(std::size_t pos) {
        auto material = word(text_, blanks(pos));
        if (!material) return none;
        pos = line_end(material->end);
        if (pos == none) return none;
        SmdTriangle& added = model_.triangles.emplace_back();
        for (SmdVertex& vertex : added.vertices) {
            pos = vertex_line(empty_lines(text_, pos, text_end), vertex);
            if (pos == none) {
                model_.triangles.pop_back();
                return none;
            }
        }
        added.material = material->word;
        return pos;
    }

    // One entry of the block at `pos` (after its leading empty lines), or `none`.
    std::size_t entry(BlockKind kind, std::size_t pos) {
        switch (kind) {
            case BlockKind::nodes:
                return node_line(pos);
            case BlockKind::skeleton: {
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

    // A block whose keyword line is missing is absent and leaves the position where it was; once
    // the keyword line is read, the block must read through to its "end" line.
    std::size_t block(BlockKind kind, std::size_t pos) {
        static constexpr std::string_view keywords[] = {"nodes", "skeleton", "triangles"};
        std::string_view keyword = keywords[static_cast<int>(kind)];
        std::size_t after = keyword_line(empty_lines(text_, pos, text_end), keyword);
        if (after == none) return pos;
        for (;;) {
            std::size_t start = empty_lines(text_, after, text_end);
            std::size_t next = entry(kind, start);
            if (bad_float_) return fatal("Float");
            if (next != none) {
                after = next;
                continue;
            }
            std::size_t end = keyword_line(start, "end");
            if (end != none) return end;
            // At the end of a text whose last line has no CR LF, "end" was due on the line after.
            std::size_t line = line_number(text_, start);
            if (start == text_.size() && !text_.ends_with("\r\n")) ++line;
            return fatal(std::string(keyword) + " block is incomplete at line " +
                         std::to_string(line));
        }
    }

    std::string_view text_;
    SmdFile model_;
    SmdLinks links_;
    Error error_;
    bool bad_float_ = false;
};

}  // namespace

Result<SmdFile> parse_smd(std::string_view text) {
    return Reader(text).read();
}

}  // namespace ambimod
