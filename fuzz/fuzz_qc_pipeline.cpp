// Read a script, mirror every command into a list of references that only collects, and write
// it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "geometry/mirror_transform.hpp"
#include "geometry/model_context.hpp"
#include "io/log.hpp"
#include "qc/macros.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "run/model_gathering.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string log_lines;
    ambimod::capture_log(&log_lines);
    log_lines.clear();

    auto input = ambimod::fuzzing::split_input(data, size);
    if (!input) return 0;
    auto script = ambimod::parse_qc(input->text, input->mode);
    if (!script) return 0;
    auto plane = ambimod::parse_plane("1 0 0 -3");
    ambimod::QcReferences references;
    const ambimod::QcMirrorContext context{*plane, "models/base dir", input->mode};
    ambimod::AnimationNames names = ambimod::collect_animation_names(*script);
    // Extended mode rewrites more commands (bones, boxes, LOD and flex lines) on a copy, with
    // the model the script tells of and its macro calls expanded.
    ambimod::QcFile extended = *script;
    ambimod::ModelContext model;
    ambimod::gather_script(extended, model);
    ambimod::expand_macro_calls(extended, model.macros);
    ambimod::ModelFileDirectories directories;  // as $pushd, $popd and $addsearchdir leave them
    const ambimod::QcMirrorContext extended_context{
        *plane, "models/base dir", ambimod::Mode::extended, nullptr, &model, &directories};
    for (auto& command : extended.commands) {
        if (!ambimod::mirror_qc_command(command, extended_context, names, references)) break;
    }
    for (auto& command : script->commands) {
        if (!ambimod::mirror_qc_command(command, context, names, references)) return 0;
    }
    ambimod::StringSink sink;
    ambimod::OutputStream out(sink);
    if (!ambimod::write_qc(out, *script) || !out.finish()) std::abort();
    return 0;
}
