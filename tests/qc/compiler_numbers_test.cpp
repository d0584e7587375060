// Extended mode reads a script number with characters after it ("7.006ff000") as the compilers
// do, by the number it begins with: in every command family that reads numbers, with a warning
// naming the file, the line and the word. A word the mirror does not change stays as written; a
// changed one is written as a number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/log.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"

namespace ambimod {
namespace {

const std::string hands =
    "version 1\r\nnodes\r\n0 \"root\" -1\r\n1 \"ValveBiped.Bip01_L_Hand\" 0\r\n"
    "2 \"ValveBiped.Bip01_R_Hand\" 0\r\nend\r\nskeleton\r\ntime 0\r\n0 0 0 0 0 0 0\r\n"
    "1 1 0 0 0 0 0\r\n2 -1 0 0 0 0 0\r\nend\r\n";

// A script of the mesh and `line`, mirrored across x = 0.
Result<void> run_line(const char* line, Mode mode, testing::MemoryFileSystem& files,
                      std::string& log) {
    files.add("m.qc", "$body a a\r\n" + std::string(line) + "\r\n");
    files.add("a.smd", hands);
    capture_log(&log);
    Result<void> done = run({MirrorPlane{1, 0, 0, 0}, "m.qc", "", mode}, files);
    capture_log(nullptr);
    return done;
}

TEST(CompilerNumbers, AreReadByTheNumberTheyBeginWith) {
    struct Case {
        const char* line;  // after "$body a a"
        const char* copy;  // its line in the copy
        const char* word;  // warned about
        int at_line = 2;
    };
    const Case cases[] = {
        {"$definebone \"root\" \"\" 7.006ff000 0 0 0 0 0",
         "$definebone \"root\" \"\" -7.006 0 0 0 0 0", "7.006ff000"},
        {"$definebone \"root\" \"\" 1 7.006ff000 0 0 0 0",
         "$definebone \"root\" \"\" -1 7.006ff000 0 0 0 0", "7.006ff000"},
        {"$bbox -1.5f -2 -3 4 5 6x", "$bbox -1.5f -5 -3 4 2 6x", "6x"},
        {"$hbox 0 \"ValveBiped.Bip01_L_Hand\" -1f 0 0 1 1 2.5q",
         "$hbox 0 \"ValveBiped.Bip01_R_Hand\" -1f 0 0 1 1 2.5q", "-1f"},
        {"$attachment \"x\" \"root\" 1.5f 2 3", "$attachment \"x\" \"root\" -1.5 2 3", "1.5f"},
        {"$eyeposition 2f 0 64", "$eyeposition -2 0 64", "2f"},
        {"$boneflexdriver \"ValveBiped.Bip01_L_Hand\" tx ctl -1f 1",
         "$boneflexdriver \"ValveBiped.Bip01_R_Hand\" tx ctl 1 -1", "-1f"},
        {"$sequence s \"a\" rotate 90f", "$sequence s \"a_l\" rotate -90", "90f"},
        {"$sequence s \"a\" rotate 2e", "$sequence s \"a_l\" rotate -2", "2e"},
        {"$jigglebone \"root\" {\r\nis_flexible {\r\nyaw_constraint -10f 20\r\n}\r\n}",
         "$jigglebone \"root\" {\r\nis_flexible {\r\nyaw_constraint -20 10\r\n}\r\n}", "-10f", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::MemoryFileSystem files;
        std::string log;
        Result<void> done = run_line(c.line, Mode::extended, files, log);
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_EQ(files.contents("m_l.qc"), "$body a a_l\r\n" + std::string(c.copy) + "\r\n");
        EXPECT_NE(log.find("WARN [ambimod::qc] m.qc, line " + std::to_string(c.at_line) + ": \"" +
                           std::string(c.word) + "\" is read as the number "),
                  std::string::npos)
            << log;
    }
}

// Words that do not begin with a decimal numeral, and classic runs, keep the reader's error.
TEST(CompilerNumbers, OtherWordsAndClassicRunsKeepTheError) {
    struct Case {
        const char* line;
        Mode mode;
    };
    const Case cases[] = {
        {"$bbox x1 -2 -3 4 5 6", Mode::extended},
        {"$bbox inf5 -2 -3 4 5 6", Mode::extended},
        {"$bbox -.f -2 -3 4 5 6", Mode::extended},
        {"$attachment \"x\" \"root\" 1.5f 2 3", Mode::classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::MemoryFileSystem files;
        std::string log;
        Result<void> done = run_line(c.line, c.mode, files, log);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().message.find("Could not parse"), std::string::npos)
            << done.error().message;
        EXPECT_EQ(done.error().causes, std::vector<std::string>{"invalid float literal"});
    }
}

}  // namespace
}  // namespace ambimod
