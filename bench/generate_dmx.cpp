// Writes the generated binary DMX model of the benchmarks to a file, for measuring whole runs.
//
//   generate_dmx <megabytes> <output.dmx>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dmx_generator.hpp"

int main(int argc, char** argv) {
    std::uint64_t megabytes = 0;
    // argv[1] is touched only when the argument count is right.
    const std::string_view amount = argc == 3 ? argv[1] : "";
    const auto [end, ec] = std::from_chars(amount.data(), amount.data() + amount.size(), megabytes);
    // The end check refuses trailing characters: for "50MB" the conversion succeeds but stops at
    // the M.
    if (argc != 3 || ec != std::errc() || end != amount.data() + amount.size()) {
        std::fputs("usage: generate_dmx <megabytes> <output.dmx>\n", stderr);
        return 2;
    }
    // Megabytes are units of 2^20 bytes, so 50 asks for 52428800.
    const std::string bytes =
        ambimod::bench::generate_dmx_model(static_cast<std::size_t>(megabytes) << 20);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // because buffered data may fail only then.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
