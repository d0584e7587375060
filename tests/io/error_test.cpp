/*
 * Pins the exact text format_error_report builds from a message and its list of causes.
 */
#include <gtest/gtest.h>

#include "io/error.hpp"

namespace ambimod {
namespace {

TEST(ErrorReport, Formats) {
    EXPECT_EQ(format_error_report({"missing file name", {}}), "Error: missing file name\n");
    EXPECT_EQ(format_error_report(
                  {"Could not parse offset in $attachment command", {"invalid float literal"}}),
              "Error: Could not parse offset in $attachment command\n\nCaused by:\n"
              "    invalid float literal\n");
    // Several causes are numbered, and a second line is indented seven spaces to start under the
    // text after "0: "; a lone cause has no number.
    EXPECT_EQ(format_error_report({"top", {"first\nsecond line", "third"}}),
              "Error: top\n\nCaused by:\n"
              "    0: first\n       second line\n"
              "    1: third\n");
    EXPECT_EQ(format_error_report({"top", {"one\ntwo"}}),
              "Error: top\n\nCaused by:\n    one\n    two\n");
}

}  // namespace
}  // namespace ambimod
