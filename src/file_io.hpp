#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "output_stream.hpp"

namespace ambimod {

/// The whole file as text; it must be valid UTF-8. Errors are the operating system's text
/// ("No such file or directory (os error 2)") or "stream did not contain valid UTF-8".
Result<std::string> read_text(std::string_view path);

/// Creates (or empties) the file and puts an 8192-byte buffered stream in front of it.
Result<std::unique_ptr<OutputStream>> create_output(std::string_view path);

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

/// The identity of an existing file; none when it cannot be looked up.
std::optional<FileIdentity> file_identity(std::string_view path);

}  // namespace ambimod
