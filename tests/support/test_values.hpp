#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "geometry/vectors.hpp"

namespace ambimod::testing {

/// The bits of a float, so that comparisons tell -0 from 0 and see every last bit.
inline std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

inline void expect_near_vec(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace ambimod::testing
