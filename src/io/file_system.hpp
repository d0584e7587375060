#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.hpp"
#include "io/output_stream.hpp"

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

    /// The start of the file as text: the whole file when it has at most `bytes` bytes, else its
    /// first `bytes` bytes less a character that the cut splits (at most three bytes fewer).
    /// Errors as for `read_text`.
    virtual Result<std::string> read_text_start(std::string_view path, std::size_t bytes) {
        Result<std::string> text = read_text(path);
        if (text) cut_text(*text, bytes);
        return text;
    }

    /// The whole file as it is stored, for binary formats: no check of its encoding. Errors as
    /// for `read_text`, but for the one about UTF-8.
    virtual Result<std::string> read_bytes(std::string_view path) = 0;

  protected:
    /// Cuts a text to `bytes`, and then before a character that the cut splits.
    static void cut_text(std::string& text, std::size_t bytes) {
        if (text.size() <= bytes) return;
        text.resize(bytes);
        std::size_t lead = text.size();
        while (lead > 0 && text.size() - lead < 4 &&
               (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead == 0) return;
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (lead - 1 + length > text.size()) text.resize(lead - 1);
    }

  public:
    /// An 8192-byte buffered stream whose bytes become the file at `path` only when `finish`
    /// succeeds; until then an earlier file of that name stays as it was. A stream dropped
    /// without a successful `finish` leaves nothing behind.
    virtual Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) = 0;

    /// The identity of an existing file; none when it cannot be looked up.
    virtual std::optional<FileIdentity> identity(std::string_view path) = 0;

    /// The names in a folder ("" is the current one), "." and ".." left out; none when it
    /// cannot be listed.
    virtual std::optional<std::vector<std::string>> list_folder(std::string_view path) = 0;

    /// From now on a finished output waits as its temporary file instead of taking its place:
    /// the run decides at its end whether its copies are kept at all.
    virtual void hold_outputs() = 0;

    /// Puts every held output in its place, in the order they were finished; `placed` gets
    /// the path of each one that took its place. After a failure the outputs not yet placed
    /// are removed; the error names the output that failed.
    virtual Result<void> place_held_outputs(std::vector<std::string>& placed) = 0;

    /// Removes every held output: the run leaves nothing new behind.
    virtual void discard_held_outputs() = 0;
};

}  // namespace ambimod
