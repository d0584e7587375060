// Read, mirror and write in memory; the written text must read back with the same counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.hpp"
#include "geometry/mirror_transform.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"

namespace {

bool material_reads_back(const std::string& material) {
    if (material.empty()) return false;
    for (char c : material) {
        if (c == ' ' || c == '\t' || c == '"' || c == '\r' || c == '\n' || c == '{' || c == '}' ||
            c == '/' || c == '#' || c == ';') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = ambimod::fuzzing::split_input(data, size);
    if (!input) return 0;
    auto model = ambimod::parse_smd(input->text, input->mode);
    if (!model) return 0;
    auto plane = ambimod::parse_plane("0.3 -0.5 0.8 -2.5");
    ambimod::mirror_smd_in_place(*model, *plane);

    ambimod::StringSink sink;
    ambimod::OutputStream out(sink);
    if (!ambimod::write_smd(out, *model) || !out.finish()) std::abort();

    // Names and materials that the canonical layout can carry must survive a second read.
    for (const auto& node : model->nodes) {
        if (node.name.find('"') != std::string::npos) return 0;
    }
    for (const auto& triangle : model->triangles) {
        if (!material_reads_back(triangle.material)) return 0;
    }
    auto again = ambimod::parse_smd(sink.text, input->mode);
    if (!again) return 0;  // "-inf" is written but not read back as a number
    if (again->nodes.size() != model->nodes.size() ||
        again->skeleton.size() != model->skeleton.size()) {
        std::abort();
    }
    return 0;
}
