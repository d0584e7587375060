// Any text: the SMD and flex file readers must return a model or an error, never crash or
// hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "smd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto model = ambimod::parse_smd(text);
    (void)model;
    auto flex = ambimod::parse_vta(text, ambimod::Mode::extended);
    (void)flex;
    return 0;
}
