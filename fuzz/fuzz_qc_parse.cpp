// Any text in either mode: the QC reader must return a script or its error, never crash or
// hang; in extended mode also when it reads the text as the lines a block includes.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "geometry/line_rules.hpp"
#include "qc/qc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = ambimod::fuzzing::split_input(data, size);
    if (!input) return 0;
    auto script = ambimod::parse_qc(input->text, input->mode);
    (void)script;
    if (input->mode == ambimod::Mode::extended) {
        auto lines = ambimod::parse_qc_block_lines(input->text);
        (void)lines;
    }
    auto words = ambimod::word_list(input->text);
    (void)words;
    return 0;
}
