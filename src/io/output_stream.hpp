#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "io/error.hpp"

namespace ambimod {

/// Where the bytes of an output stream end up: a file, or memory in tests and fuzzers.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(const char* data, std::size_t size) = 0;
    /// Ends the sink after every byte was taken: a file is closed and put in place here, and a
    /// failure to do so is reported. A sink that is dropped without it keeps nothing.
    virtual Result<void> close() = 0;
};

/// Collects everything in a string.
class StringSink final : public ByteSink {
  public:
    Result<void> write(const char* data, std::size_t size) override {
        text.append(data, size);
        return {};
    }
    Result<void> close() override { return {}; }
    std::string text;
};

/// An output stream with an 8192-byte buffer in front of its sink: the sink receives the bytes
/// in writes of whole buffers, and the rest when the stream is finished. Pieces fill the buffer
/// up to its end and continue in the next one; of a large piece, as many whole buffers as it
/// holds go to the sink in one write, straight from the piece. The writers format numbers straight
/// into the buffer through `reserve`/`commit`; the buffer has room beyond its 8192 bytes for one
/// such reservation, which `commit` carries over into the next buffer.
class OutputStream {
  public:
    static constexpr std::size_t buffer_size = 8192;
    /// The largest size `reserve` grants.
    static constexpr std::size_t max_reservation = 1024;

    explicit OutputStream(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
    explicit OutputStream(ByteSink& sink) : borrowed_(&sink) {}

    Result<void> write(std::string_view piece) {
        if (piece.size() < buffer_size - used_) {
            std::memcpy(buffer_ + used_, piece.data(), piece.size());
            used_ += piece.size();
            return {};
        }
        return write_slow(piece);
    }

    /// A pointer to `size` free bytes of the buffer, to be followed by `commit`; nullptr when
    /// `size` is above `max_reservation` or an earlier send failed (`last_error` tells why).
    char* reserve(std::size_t size) {
        if (size > max_reservation) return refuse_reservation();
        if (failed_) return nullptr;
        return buffer_ + used_;
    }

    /// Takes `size` bytes written at the reserved pointer; false when sending a full buffer
    /// failed (`last_error` tells why).
    bool commit(std::size_t size) {
        used_ += size;
        return used_ < buffer_size || send_full_buffer();
    }

    const Error& last_error() const { return error_; }

    /// Sends the bytes left in the buffer and closes the sink; both are checked. After a failed
    /// send the sink is not closed.
    Result<void> finish();

  private:
    ByteSink& sink() { return borrowed_ ? *borrowed_ : *sink_; }
    Result<void> write_slow(std::string_view piece);
    bool send(std::size_t size);
    bool send_full_buffer();
    char* refuse_reservation();

    std::unique_ptr<ByteSink> sink_;
    ByteSink* borrowed_ = nullptr;
    std::size_t used_ = 0;  // below buffer_size between calls
    bool failed_ = false;
    Error error_;
    char buffer_[buffer_size + max_reservation];
};

}  // namespace ambimod
