#include "dmx_mirror.hpp"

namespace ambimod {

// Placeholder until the DMX mirror lands: every DMX file is refused, nothing is written.
Result<std::string> mirror_dmx(std::string_view, const MirrorPlane&, const ModelContext&) {
    return fail("DMX files are not mirrored yet");
}

Result<void> gather_dmx(std::string_view, ModelContext&) {
    return fail("DMX files are not mirrored yet");
}

}  // namespace ambimod
