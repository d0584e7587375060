/*
 * Turns an SmdFile into text on an OutputStream: an optional byte order mark, the version line,
 * then the nodes, skeleton, triangles and vertex animation blocks, with empty ones left out. The
 * put functions format into raw memory and return the position after what they wrote, so calls can
 * be nested. Writer reserves room in the stream for a bounded piece, formats into it and commits
 * the bytes used, while text of unbounded length is passed to the stream's write. A failed step
 * returns false up to write_smd, which returns the stored error.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "geometry/numbers.hpp"
#include "smd/smd.hpp"

namespace ambimod {
namespace {

// Room that format_integer asks for, and a float with the space in front of it.
constexpr std::size_t integer_room = 24;
constexpr std::size_t float_room = 1 + max_float_text;
constexpr std::size_t crlf_room = 2;

// Copies without a bounds check or a terminating null; the caller must have reserved room for
// everything the chain of put calls will write.
char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* put_integer(char* p, std::int64_t value) {
    return p + format_integer(value, p);
}

char* put_float(char* p, float value) {
    *p++ = ' ';
    return p + format_float(value, p);
}

char* put_vec3(char* p, const Vec3& v) {
    p = put_float(p, v.x);
    p = put_float(p, v.y);
    return put_float(p, v.z);
}

// CR LF, or LF alone when `bare_lf`.
char* put_line_end(char* p, bool bare_lf) {
    *p = '\r';
    // For a bare LF the position stays, so the next store overwrites the CR and one byte results;
    // otherwise the LF follows it and two bytes result. Reserving crlf_room covers both cases.
    p += bare_lf ? 0 : 1;
    *p = '\n';
    return p + 1;
}

// A bone pose or a flex vertex: a number, two triples, the line end.
constexpr std::size_t numbered_line_room = integer_room + 6 * float_room + crlf_room;

// The nested calls run from the inside out: number, first triple, second triple, line end. The
// caller must have reserved numbered_line_room bytes at `p`.
char* put_numbered_line(char* p, std::int32_t number, const Vec3& first, const Vec3& second,
                        bool bare_lf) {
    return put_line_end(put_vec3(put_vec3(put_integer(p, number), first), second), bare_lf);
}

// Formats each line, or each piece of one, straight into the stream's buffer. Every step gives
// false once a write has failed, and the first error is kept.
class Writer {
  public:
    Writer(OutputStream& out, const LineEnds& ends)
        : out_(out), ends_(ends), bare_lf_(ends.bare_lf) {}

    bool file(const SmdFile& model) {
        if (ends_.byte_order_mark && !text(byte_order_mark)) return false;
        // The line that ends the file: the last block's "end", or the version line alone.
        last_ = model.vertex_animation.empty() ? Block::triangles : Block::vertex_animation;
        // Falls back block by block until one has content: with nodes and a skeleton but no
        // triangles or flex frames, it stops at skeleton. This must be settled before the first
        // line goes out, since the version line and end_block both consult it.
        if (last_ == Block::triangles && model.triangles.empty()) last_ = Block::skeleton;
        if (last_ == Block::skeleton && model.skeleton.empty()) last_ = Block::nodes;
        if (last_ == Block::nodes && model.nodes.empty()) last_ = Block::none;
        char* p = room(8 + integer_room + crlf_room);
        if (!p) return false;
        // The version is unsigned 32-bit and widens to 64 bits here, so values above 2147483647
        // are not printed as negative.
        char* end = put_integer(put(p, "version "), model.version);
        if (last_ != Block::none || ends_.last_line_ended) end = crlf(end);
        return commit(p, end) && nodes(model) && skeleton(model) && triangles(model) &&
               vertex_animation(model);
    }

    Error& error() { return error_; }

  private:
    enum class Block { none, nodes, skeleton, triangles, vertex_animation };

    char* crlf(char* p) const { return put_line_end(p, bare_lf_); }

    bool line_end() { return text(ends_.line_end()); }

    // A block's keyword line.
    bool begin_block(std::string_view keyword) { return text(keyword) && line_end(); }

    // A block's "end" line; the file's last line keeps the line end the file read had.
    bool end_block(Block block) {
        return text("end") && ((block == last_ && !ends_.last_line_ended) || line_end());
    }

    // Gives a place for up to `size` bytes, or null with the error stored. What is formatted there
    // counts only once commit is told where it ends, so each successful call is paired with one
    // commit before more output.
    char* room(std::size_t size) {
        char* p = out_.reserve(size);
        if (!p) error_ = out_.last_error();
        return p;
    }

    bool commit(char* start, char* end) {
        if (out_.commit(static_cast<std::size_t>(end - start))) return true;
        error_ = out_.last_error();
        return false;
    }

    bool text(std::string_view piece) {
        Result<void> written = out_.write(piece);
        if (!written) error_ = std::move(written.error());
        return written.has_value();
    }

    bool nodes(const SmdFile& model) {
        if (model.nodes.empty()) return true;
        if (!begin_block("nodes")) return false;
        for (const SmdNode& node : model.nodes) {
            // The name can have any length, so it goes out through text() between two pieces of
            // fixed size: the id with the opening quote, then the closing quote with the parent
            // id.
            char* p = room(integer_room + 2);
            if (!p) return false;
            if (!commit(p, put(put_integer(p, node.id), " \""))) return false;
            if (!text(node.name)) return false;
            p = room(2 + integer_room + crlf_room);
            if (!p) return false;
            if (!commit(p, crlf(put_integer(put(p, "\" "), node.parent_id)))) return false;
        }
        return end_block(Block::nodes);
    }

    bool time_line(std::int32_t time, std::string_view rest = {}) {
        char* p = room(5 + integer_room + crlf_room);
        if (!p) return false;
        // Without a rest the whole line fits one reservation. Otherwise the rest follows the
        // number directly, with no space added, because it carries its own leading blanks, as in "
        // # Key 1".
        if (rest.empty()) return commit(p, crlf(put_integer(put(p, "time "), time)));
        return commit(p, put_integer(put(p, "time "), time)) && text(rest) && line_end();
    }

    bool skeleton(const SmdFile& model) {
        if (model.skeleton.empty()) return true;
        if (!begin_block("skeleton")) return false;
        for (std::size_t i = 0; i < model.skeleton.size(); ++i) {
            const SmdFrame& frame = model.skeleton[i];
            // The list of rests may be shorter than the skeleton, or empty; frames beyond its end
            // get a plain time line. The view points into the model's string, so nothing is
            // copied.
            const std::string_view rest =
                i < model.skeleton_rests.size() ? model.skeleton_rests[i] : std::string_view();
            if (!time_line(frame.time, rest)) return false;
            for (const SmdBonePose& pose : frame.poses) {
                char* p = room(numbered_line_room);
                if (!p) return false;
                if (!commit(p, put_numbered_line(p, pose.node_id, pose.position, pose.rotation,
                                                 bare_lf_))) {
                    return false;
                }
            }
        }
        return end_block(Block::skeleton);
    }

    bool vertex(const SmdVertex& v) {
        // The fixed fields, the link count and, without links, the line end.
        char* p = room(integer_room + 8 * float_room + 1 + integer_room + crlf_room);
        if (!p) return false;
        char* end = put_integer(p, v.parent_bone);
        end = put_vec3(end, v.position);
        end = put_vec3(end, v.normal);
        end = put_float(end, v.uv.u);
        end = put_float(end, v.uv.v);
        // A vertex without links ends here and no count of 0 is written.
        if (v.links.empty()) return commit(p, crlf(end));
        *end++ = ' ';
        if (!commit(p, put_integer(end, static_cast<std::int64_t>(v.links.size())))) return false;
        for (std::size_t i = 0; i < v.links.size(); ++i) {
            // The number of links has no fixed bound, so each pair reserves its own room rather
            // than sharing the vertex's. The last pair also closes the line: with two links, only
            // the one at index 1 adds the line end.
            p = room(1 + integer_room + float_room + crlf_room);
            if (!p) return false;
            *p = ' ';
            end = put_float(put_integer(p + 1, v.links[i].bone), v.links[i].weight);
            if (i + 1 == v.links.size()) end = crlf(end);
            if (!commit(p, end)) return false;
        }
        return true;
    }

    bool triangles(const SmdFile& model) {
        if (model.triangles.empty()) return true;
        if (!begin_block("triangles")) return false;
        for (const SmdTriangle& triangle : model.triangles) {
            if (!text(triangle.material) || !line_end()) return false;
            for (const SmdVertex& v : triangle.vertices) {
                if (!vertex(v)) return false;
            }
        }
        return end_block(Block::triangles);
    }

    bool vertex_animation(const SmdFile& model) {
        if (model.vertex_animation.empty()) return true;
        if (!begin_block("vertexanimation")) return false;
        for (const SmdFlexFrame& frame : model.vertex_animation) {
            if (!time_line(frame.time, frame.rest_of_line)) return false;
            for (const SmdFlexVertex& v : frame.vertices) {
                char* p = room(numbered_line_room);
                if (!p) return false;
                if (!commit(p, put_numbered_line(p, v.vertex, v.position, v.normal, bare_lf_))) {
                    return false;
                }
            }
        }
        return end_block(Block::vertex_animation);
    }

    OutputStream& out_;
    // Refers to the line ends inside the model given to write_smd, so that model must outlive the
    // writer.
    const LineEnds& ends_;
    const bool bare_lf_;  // read in every line
    Block last_ = Block::none;
    Error error_;
};

}  // namespace

Result<void> write_smd(OutputStream& out, const SmdFile& model) {
    Writer writer(out, model.line_ends);
    if (writer.file(model)) return {};
    return std::unexpected(std::move(writer.error()));
}

}  // namespace ambimod
