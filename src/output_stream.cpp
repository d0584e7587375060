/*
 * Holds the slower paths of OutputStream, where the buffer is emptied into the sink before
 * anything else is sent, so that bytes arrive in the order written.
 */
#include "output_stream.hpp"

namespace ambimod {

bool OutputStream::flush_buffer() {
    if (used_ == 0) return true;
    Result<void> sent = sink().write(buffer_, used_);
    used_ = 0;
    if (!sent) {
        error_ = sent.error();
        return false;
    }
    return true;
}

Result<void> OutputStream::write_slow(std::string_view piece) {
    if (!flush_buffer()) return std::unexpected(error_);
    if (piece.size() >= buffer_size) return sink().write(piece.data(), piece.size());
    std::memcpy(buffer_, piece.data(), piece.size());
    used_ = piece.size();
    return {};
}

Result<void> OutputStream::finish() {
    bool flushed = flush_buffer();
    // The sink is closed even after a failed flush, whose error then takes precedence.
    Result<void> closed = sink().close();
    if (!flushed) return std::unexpected(error_);
    return closed;
}

}  // namespace ambimod
