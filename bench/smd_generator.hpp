#pragma once

// Large SMD texts of realistic shape for the benchmarks: a biped skeleton, numbers written as
// exporters write them (six decimals), CR LF line ends. The same seed gives the same bytes on
// every machine: the generator uses its own random numbers and integer-only formatting.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambimod::bench {

/// How the groups of a data line (position, normal, uv, links) are set apart.
enum class Spacing {
    single_blank,  ///< one blank everywhere
    double_blank,  ///< two blanks between groups, as some exporters write
};

struct GeneratorOptions {
    std::size_t target_bytes = 50u << 20;  ///< the text stops at the first entry past this size
    std::uint64_t seed = 1;
    Spacing spacing = Spacing::double_blank;
};

/// A mesh: nodes, one frame of rest poses, then triangles whose vertices carry 1 to 4 links.
std::string generate_mesh(const GeneratorOptions& options);

/// An animation: nodes, then frame after frame of poses for every bone; no triangles.
std::string generate_animation(const GeneratorOptions& options);

/// A tiny mesh (a few triangles), as many small parts of one model are.
std::string generate_tiny_mesh(std::uint64_t seed);

/// A script that names `count` distinct parts, "parts/part<i>.smd", each in its own $body.
std::string generate_script(std::size_t count);

}  // namespace ambimod::bench
