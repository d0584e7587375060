#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "output_stream.hpp"

namespace ambimod {

/// What tells two spellings of one existing file apart from two files.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return static_cast<std::size_t>(id.inode * 1000003u ^ id.device);
    }
};

/// The file operations a run needs: the disk in the tool, memory in tests.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    /// The whole file as text; it must be valid UTF-8. Errors are the operating system's text
    /// ("No such file or directory (os error 2)"), "<path> is not a regular file" or "stream
    /// did not contain valid UTF-8".
    virtual Result<std::string> read_text(std::string_view path) = 0;

    /// An 8192-byte buffered stream whose bytes become the file at `path` only when `finish`
    /// succeeds; until then an earlier file of that name stays as it was. A stream dropped
    /// without a successful `finish` leaves nothing behind.
    virtual Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) = 0;

    /// The identity of an existing file; none when it cannot be looked up.
    virtual std::optional<FileIdentity> identity(std::string_view path) = 0;
};

}  // namespace ambimod
