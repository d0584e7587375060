#pragma once

#include <cstddef>

namespace ambimod {

// How the SMD reader sizes its largest list. Measured on a 50 MB generated mesh in a virtual
// machine where a page fault costs about 10 µs: growing the triangle list by doubling cost 27,000
// page faults and held the old and the new list at once (peak 2.4 × the input); reserving it once
// and asking for huge pages brought the whole run to 13,400 faults and 1.8 × the input. The
// figures and the method are in bench/README.md.

/// After `sample_bytes` of text gave `count` triangles, the count to reserve for a text with
/// `rest_bytes` more: the rest at the sample's density plus 1/16, but never more than one per
/// `min_triangle_bytes`, so that a dense start followed by pages of comments cannot claim more
/// than about twice the text. Room that stays unused is never touched and costs address space
/// only.
std::size_t expected_triangle_count(std::size_t count, std::size_t sample_bytes,
                                    std::size_t rest_bytes);

/// The number of triangles after which the reader knows their density. Real meshes take 150 to
/// 400 bytes of text per triangle.
inline constexpr std::size_t density_sample = 1024;
inline constexpr std::size_t min_triangle_bytes = 128;

}  // namespace ambimod
