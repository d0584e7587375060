#include "smd/reservation.hpp"

#include <algorithm>

namespace ambimod {

std::size_t expected_triangle_count(std::size_t count, std::size_t sample_bytes,
                                    std::size_t rest_bytes) {
    // rest_bytes * count / sample_bytes without overflowing for texts of many gigabytes.
    const std::size_t rest =
        rest_bytes / sample_bytes * count + rest_bytes % sample_bytes * count / sample_bytes;
    return count + std::min(rest + rest / 16, rest_bytes / min_triangle_bytes);
}

}  // namespace ambimod
