/*
 * Checks that float_text writes 1.0f without a decimal point.
 */
#include <gtest/gtest.h>

#include "numbers.hpp"

namespace ambimod {
namespace {

TEST(FormatFloat, Placeholder) { EXPECT_EQ(float_text(1.0f), "1"); }

}  // namespace
}  // namespace ambimod
