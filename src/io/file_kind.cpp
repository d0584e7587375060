/*
 * Classifies a path by its extension alone, never opening the file; outside extended mode, "a.vta"
 * counts as unrecognised.
 */
#include "io/file_kind.hpp"

#include <optional>
#include <string>

#include "io/ascii.hpp"
#include "io/path.hpp"
#include "io/utf8.hpp"

namespace ambimod {

FileKind file_kind(std::string_view path, Mode mode) {
    const std::optional<std::string_view> extension = file_extension(path);
    // No extension and one that is not valid UTF-8 end alike, before any comparison.
    if (!extension || !is_valid_utf8(*extension)) return FileKind::unrecognised;
    const std::string lower = lower_ascii(*extension);
    if (lower == "smd") return FileKind::smd;
    if (lower == "qc" || lower == "qci") return FileKind::qc;
    if (mode == Mode::extended) {
        if (lower == "vta") return FileKind::vta;
        if (lower == "vrd") return FileKind::vrd;
        if (lower == "dmx") return FileKind::dmx;
    }
    return FileKind::unrecognised;
}

}  // namespace ambimod
