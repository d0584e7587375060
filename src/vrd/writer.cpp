// The helper bone file's writer: comments as read, every other line as its keyword and words
// with single blanks.

#include <string>

#include "vrd/vrd.hpp"

namespace ambimod {

Result<void> write_vrd(OutputStream& out, const VrdFile& file) {
    const LineEnds& ends = file.line_ends;
    if (ends.byte_order_mark) {
        if (Result<void> r = out.write(byte_order_mark); !r) return r;
    }
    for (const VrdLine& line : file.lines) {
        if (line.kind == VrdKind::comment) {
            if (Result<void> r = out.write(line.words.front()); !r) return r;
        } else if (line.kind != VrdKind::blank) {
            if (Result<void> r = out.write(vrd_keyword(line.kind)); !r) return r;
            for (const std::string& word : line.words) {
                if (Result<void> r = out.write(" "); !r) return r;
                if (Result<void> r = out.write(word); !r) return r;
            }
        }
        if (&line == &file.lines.back() && !ends.last_line_ended) break;
        if (Result<void> r = out.write(ends.line_end()); !r) return r;
    }
    return {};
}

}  // namespace ambimod
