#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/error.hpp"
#include "io/file_system.hpp"
#include "io/output_stream.hpp"

namespace ambimod {

/// The real file system. An output is written to a temporary file beside it
/// (".m_l.smd.ambimod-tmp") and moved over the output's name when it is complete, so a failed
/// write never replaces a good earlier copy with a truncated one.
class DiskFileSystem final : public FileSystem {
  public:
    Result<std::string> read_text(std::string_view path) override;
    Result<std::string> read_text_start(std::string_view path, std::size_t bytes) override;
    Result<std::string> read_bytes(std::string_view path) override;
    Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) override;
    std::optional<FileIdentity> identity(std::string_view path) override;
};

}  // namespace ambimod
