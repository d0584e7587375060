#include "qc_mirror.hpp"

namespace ambimod {

AnimationNames collect_animation_names(const QcFile&) { return {}; }
Result<void> mirror_qc_command(QcCommand&, const MirrorPlane&, std::string_view, WorkQueue&,
                               const AnimationNames&) {
    return fail("QC mirroring is not supported yet");
}
Result<std::string> rewrite_file_reference(std::string_view, std::string_view, std::string_view,
                                           WorkQueue&) {
    return fail("QC mirroring is not supported yet");
}

}  // namespace ambimod
