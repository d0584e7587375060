// What both DMX targets check of mirroring a file that reads: its own skeleton gathered as the
// model, the copy across a plane of the axes and across an oblique plane with an offset reads
// back with the same elements and attributes, and mirroring the copy again does not fail.
#pragma once

#include <cstdlib>
#include <string>

#include "dmx/dmx.hpp"
#include "dmx/mirror.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/model_context.hpp"
#include "io/log.hpp"

namespace ambimod::fuzzing {

inline void check_mirror(const std::string& bytes) {
    Result<DmxFile> file = parse_dmx(bytes);
    if (!file) return;
    LogSilence quiet;
    for (const MirrorPlane plane : {MirrorPlane{1, 0, 0, 0}, MirrorPlane{0.6f, 0, 0.8f, -3}}) {
        ModelContext model;
        std::string held = bytes;
        (void)gather_dmx(held, model);
        if (held != bytes) std::abort();  // gathering gives the bytes back as they were
        choose_bone_reflections(model, plane);
        Result<std::string> copy = mirror_dmx(std::move(held), plane, model);
        if (!copy) continue;  // a schema error, or a string table that cannot grow
        Result<DmxFile> back = parse_dmx(*copy);
        if (!back || back->elements.size() != file->elements.size() ||
            back->attributes.size() != file->attributes.size()) {
            std::abort();
        }
        for (std::size_t a = 0; a < file->attributes.size(); ++a) {
            if (back->attributes[a].type != file->attributes[a].type ||
                back->attributes[a].count != file->attributes[a].count) {
                std::abort();
            }
        }
        if (!mirror_dmx(*copy, plane, model)) std::abort();
    }
}

}  // namespace ambimod::fuzzing
