// Any text in either mode: the SMD and flex file readers must return a model or an error, never
// crash or hang.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "smd/smd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = ambimod::fuzzing::split_input(data, size);
    if (!input) return 0;
    auto model = ambimod::parse_smd(input->text, input->mode);
    (void)model;
    auto flex = ambimod::parse_vta(input->text, ambimod::Mode::extended);
    (void)flex;
    return 0;
}
