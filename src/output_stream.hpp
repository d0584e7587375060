#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ambimod {

/// Where the bytes of an output stream end up: a file, or memory in tests and fuzzers.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(const char* data, std::size_t size) = 0;
    /// Ends the sink; a file is closed here and a failure to close is reported.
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

/// An output stream with an 8192-byte buffer in front of its sink. A piece that does not fit into
/// the room left sends the buffer on first; a piece of 8192 bytes or more goes to the sink
/// directly. The writers format numbers straight into the buffer through `reserve`/`commit`.
class OutputStream {
public:
    static constexpr std::size_t buffer_size = 8192;

    explicit OutputStream(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
    explicit OutputStream(ByteSink& sink) : borrowed_(&sink) {}

    Result<void> write(std::string_view piece) {
        if (piece.size() <= buffer_size - used_) {
            std::memcpy(buffer_ + used_, piece.data(), piece.size());
            used_ += piece.size();
            return {};
        }
        return write_slow(piece);
    }

    /// A pointer to at least `size` (< buffer_size) free bytes of the buffer, sending the
    /// buffered bytes on first when the room left is too small; nullptr after a failed send,
    /// whose error `last_error` then holds.
    char* reserve(std::size_t size) {
        if (size > buffer_size - used_ && !flush_buffer()) return nullptr;
        return buffer_ + used_;
    }
    void commit(std::size_t size) { used_ += size; }
    const Error& last_error() const { return error_; }

    /// Sends the bytes left in the buffer and closes the sink; both are checked.
    Result<void> finish();

private:
    ByteSink& sink() { return borrowed_ ? *borrowed_ : *sink_; }
    Result<void> write_slow(std::string_view piece);
    bool flush_buffer();

    std::unique_ptr<ByteSink> sink_;
    ByteSink* borrowed_ = nullptr;
    std::size_t used_ = 0;
    Error error_;
    char buffer_[buffer_size];
};

/// The error of a failed `reserve`, as a Result.
inline std::unexpected<Error> stream_failure(const OutputStream& out) {
    return std::unexpected(out.last_error());
}

}  // namespace ambimod
