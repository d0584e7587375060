#include "io/output_stream.hpp"

namespace ambimod {

bool OutputStream::send(std::size_t size) {
    if (failed_) return false;
    Result<void> sent = sink().write(buffer_, size);
    if (!sent) {
        error_ = std::move(sent.error());
        failed_ = true;
        return false;
    }
    return true;
}

// Sends the first 8192 bytes and moves what a reservation wrote beyond them to the front.
bool OutputStream::send_full_buffer() {
    if (!send(buffer_size)) return false;
    used_ -= buffer_size;
    std::memmove(buffer_, buffer_ + buffer_size, used_);
    return true;
}

char* OutputStream::refuse_reservation() {
    error_ = Error{"output reservation larger than the stream's buffer", {}};
    failed_ = true;
    return nullptr;
}

// Fills the buffer and sends it, sends the whole buffers' worth of what is left straight from
// the piece, and keeps the rest: a large piece costs one write, not one per buffer.
Result<void> OutputStream::write_slow(std::string_view piece) {
    if (failed_) return std::unexpected(error_);
    const std::size_t room = buffer_size - used_;
    if (used_ > 0) {
        std::memcpy(buffer_ + used_, piece.data(), room);
        used_ = buffer_size;
        if (!send_full_buffer()) return std::unexpected(error_);
        piece.remove_prefix(room);
    }
    const std::size_t whole = piece.size() - piece.size() % buffer_size;
    if (whole > 0) {
        Result<void> sent = sink().write(piece.data(), whole);
        if (!sent) {
            error_ = std::move(sent.error());
            failed_ = true;
            used_ = buffer_size;  // a failed stream takes nothing more, as after a failed send
            return std::unexpected(error_);
        }
        piece.remove_prefix(whole);
    }
    std::memcpy(buffer_, piece.data(), piece.size());
    used_ = piece.size();
    return {};
}

Result<void> OutputStream::finish() {
    const bool sent = used_ == 0 ? !failed_ : send(used_);
    used_ = 0;
    // A sink that missed bytes is not closed: a file sink then leaves the earlier file as it was.
    if (!sent) return std::unexpected(error_);
    return sink().close();
}

}  // namespace ambimod
