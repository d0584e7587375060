// The start of a file: what the model context reads of every mesh before the run, so that a
// long animation is not read twice over.
#include <gtest/gtest.h>

#include <string>

#include "io/disk_file_system.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_support.hpp"

namespace ambimod {
namespace {

TEST(FileSystem, TheStartOfATextEndsBeforeACharacterTheCutSplits) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t bytes;
        std::string start;
    };
    const std::string e_acute = "\xC3\xA9";       // two bytes
    const std::string euro = "\xE2\x82\xAC";      // three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
    const Case cases[] = {
        {"shorter than asked", "abc", 8, "abc"},
        {"as long as asked", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"two-byte character whole", "ab" + e_acute + "x", 4, "ab" + e_acute},
        {"two-byte character split", "abc" + e_acute, 4, "abc"},
        {"three-byte character split after one byte", "a" + euro, 2, "a"},
        {"three-byte character split after two bytes", "a" + euro, 3, "a"},
        {"three-byte character whole", "a" + euro + "b", 4, "a" + euro},
        {"four-byte character split after three bytes", "a" + clef, 4, "a"},
        {"four-byte character whole", clef + "b", 4, clef},
        {"nothing left", euro, 2, ""},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem memory;
        memory.add("f", c.text);
        EXPECT_EQ(memory.read_text_start("f", c.bytes).value_or("?"), c.start) << c.name;

        testing::TempDir dir;
        testing::write_file(dir / "f", c.text);
        DiskFileSystem disk;
        EXPECT_EQ(disk.read_text_start((dir / "f").string(), c.bytes).value_or("?"), c.start)
            << c.name << " (disk)";
    }
}

// A first frame that lies past the start the look-ahead reads still gives the rest pose: the
// twin of a bone is found from the nodes, and the frames follow it.
TEST(FileSystem, ARestPoseBeyondTheStartIsReadFromTheWholeFile) {
    std::string mesh =
        "version 1\nnodes\n0 \"Bip01 Spine\" -1\n1 \"Bip01 L Hand\" 0\n"
        "2 \"Bip01 R Hand\" 0\n";
    for (int i = 3; mesh.size() < 70000; ++i) {
        mesh += std::to_string(i) + " \"filler bone " + std::to_string(i) + "\" 0\n";
    }
    mesh += "end\nskeleton\ntime 0\n0 0 0 0 0 0 0\n1 1 0 0 0 0 0\n2 -1 0 0 0 0 0\nend\n";
    testing::MemoryFileSystem files;
    files.add("m.smd", mesh);
    const Result<void> done = run({MirrorPlane{1, 0, 0, 0}, "m.smd", "", Mode::extended}, files);
    ASSERT_TRUE(done) << done.error().message;
    const std::string copy = files.contents("m_l.smd").value_or("");
    // The spine on the plane reverses its x: its rotation stays, its position is reflected.
    EXPECT_NE(copy.find("\n0 0 0 0 0 0 0\n"), std::string::npos) << copy.substr(copy.size() - 200);
}

}  // namespace
}  // namespace ambimod
