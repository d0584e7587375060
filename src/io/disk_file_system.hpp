#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::optional<std::vector<std::string>> list_folder(std::string_view path) override;
    void hold_outputs() override;
    Result<void> place_held_outputs(std::vector<std::string>& placed) override;
    void discard_held_outputs() override;
};

/// From now on an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break or a closed
/// console) removes the temporary file of every output not yet in place and, while outputs are
/// held, says on standard error that nothing was written; the process then ends as the
/// interrupt would have ended it.
void remove_outputs_on_interrupt();

}  // namespace ambimod
