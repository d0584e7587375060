// Writes the benchmark inputs: large meshes and animations, or a script with many tiny parts.
//
//   generate_smd mesh <megabytes> <output.smd> [--seed N] [--spacing single|double]
//   generate_smd animation <megabytes> <output.smd> [--seed N] [--spacing single|double]
//   generate_smd script <count> <directory>
//
// "script" writes <directory>/many_parts.qc naming <count> parts and each part as
// <directory>/parts/part<i>.smd.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "smd_generator.hpp"

namespace {

using ambimod::bench::GeneratorOptions;
using ambimod::bench::Spacing;

// Returns the exit code 2, so that main can leave with `return usage()`.
int usage() {
    std::fputs(
        "usage: generate_smd mesh|animation <megabytes> <output> [--seed N] "
        "[--spacing single|double]\n"
        "       generate_smd script <count> <directory>\n",
        stderr);
    return 2;
}

// Accepts plain decimal digits filling the whole text: "12x", "+5", " 5" and an empty text all
// fail. `out` may already have changed on failure, as "12x" stores 12 first.
bool parse_count(std::string_view text, std::uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the generated CRLF line ends as they are on every platform.
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.string().c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closes before looking at `written`, so the file is released on either outcome and a failed
    // final flush is reported.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// Writes the script first and then the parts, stopping at the first failure; files written up to
// then stay in place.
int write_script(std::uint64_t count, const std::filesystem::path& directory) {
    std::error_code error;
    // Creates `directory` as well where needed; directories that already exist are no error.
    std::filesystem::create_directories(directory / "parts", error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", directory.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    if (!write_file(directory / "many_parts.qc", ambimod::bench::generate_script(count))) {
        return 1;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string name = "part" + std::to_string(i) + ".smd";
        // A different seed for each part gives each its own geometry; part0 uses seed 1.
        if (!write_file(directory / "parts" / name, ambimod::bench::generate_tiny_mesh(i + 1))) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string_view kind = argv[1];
    std::uint64_t amount = 0;
    if (!parse_count(argv[2], amount)) return usage();
    // "script" takes no options, so any further argument is refused.
    if (kind == "script") return argc == 4 ? write_script(amount, argv[3]) : usage();
    if (kind != "mesh" && kind != "animation") return usage();

    GeneratorOptions options;
    options.target_bytes = static_cast<std::size_t>(amount) << 20;
    // The default spacing depends on the kind; a --spacing option further on overrides it.
    options.spacing = kind == "mesh" ? Spacing::double_blank : Spacing::single_blank;
    for (int i = 4; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Options come in pairs. An option without a value ends in the usage text, and the ++i
        // below steps over the value.
        if (i + 1 >= argc) return usage();
        const std::string_view value = argv[++i];
        if (option == "--seed") {
            if (!parse_count(value, options.seed)) return usage();
        } else if (option == "--spacing" && (value == "single" || value == "double")) {
            options.spacing = value == "single" ? Spacing::single_blank : Spacing::double_blank;
        } else {
            return usage();
        }
    }
    // The text is complete in memory before the output file is created.
    const std::string text = kind == "mesh" ? ambimod::bench::generate_mesh(options)
                                            : ambimod::bench::generate_animation(options);
    return write_file(argv[3], text) ? 0 : 1;
}
