// Any bytes as a binary DMX file: read, written back, edited and read again, and mirrored. An
// input that does not begin with a header gets one, its first byte choosing the version (1 to 5),
// so the fuzzer spends its time in the layout rather than in the header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dmx_fuzz_checks.hpp"
#include "dmx_mirror_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.starts_with("<!--") && !bytes.empty()) {
        const int version = 1 + data[0] % 5;
        bytes = "<!-- dmx encoding binary " + std::to_string(version) + " format model 1 -->\n" +
                std::string(1, '\0') + bytes.substr(1);
    }
    ambimod::fuzzing::check_file(bytes);
    ambimod::fuzzing::check_mirror(bytes);
    return 0;
}
