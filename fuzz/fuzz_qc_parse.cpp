// Any text: the QC reader must return a script or its error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto script = ambimod::parse_qc(text);
    (void)script;
    auto words = ambimod::word_list(text);
    (void)words;
    return 0;
}
