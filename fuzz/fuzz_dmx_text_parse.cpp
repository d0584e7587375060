// Any text as a keyvalues2 DMX file: read, written back, edited and read again, and mirrored. A
// text that does not begin with a header gets one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dmx_fuzz_checks.hpp"
#include "dmx_mirror_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.starts_with("<!--")) {
        text = "<!-- dmx encoding keyvalues2 1 format model 1 -->\n" + text;
    }
    ambimod::fuzzing::check_file(text);
    ambimod::fuzzing::check_mirror(text);
    return 0;
}
