// Flex files in extended mode keep the rest of each frame's "time" line: editors name a shape
// key after the comment there ("time 1 # Key 1"), so the mirrored file keeps its names.
#include <gtest/gtest.h>

#include <string>

#include "io/log.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::crlf;
using testing::MemoryFileSystem;

TEST(FlexShapeNames, TheMirroredFlexFileKeepsEveryName) {
    MemoryFileSystem files;
    files.add("face.vta", crlf("version 1\nnodes\n0 \"root\" -1\nend\n"
                               "vertexanimation\n"
                               "time 0 # basis\n0 1 0 0 1 0 0\n"
                               "  time   1 # Key 1\n0 2 0 0 1 0 0\n"
                               "time 2\t#  Smile_L \"quoted\" ; more  \n0 3 0 0 1 0 0\n"
                               "time 3 /* a name */\n0 4 0 0 1 0 0\n"
                               "time 4\n0 5 0 0 1 0 0\n"
                               "time 5   \n0 6 0 0 1 0 0\n"
                               "end"));
    std::string log;
    capture_log(&log);
    const Result<void> result =
        run({MirrorPlane{1, 0, 0, 0}, "face.vta", "", Mode::extended}, files);
    capture_log(nullptr);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(files.contents("face_l.vta"),
              "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\n"
              "vertexanimation\r\n"
              "time 0 # basis\r\n0 -1 0 0 -1 0 0\r\n"
              "time 1 # Key 1\r\n0 -2 0 0 -1 0 0\r\n"
              "time 2\t#  Smile_L \"quoted\" ; more  \r\n0 -3 0 0 -1 0 0\r\n"
              "time 3 /* a name */\r\n0 -4 0 0 -1 0 0\r\n"
              "time 4\r\n0 -5 0 0 -1 0 0\r\n"
              "time 5\r\n0 -6 0 0 -1 0 0\r\n"
              "end");  // as the file, without a line end after the last line
}

}  // namespace
}  // namespace ambimod
