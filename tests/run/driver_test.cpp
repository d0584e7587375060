// The run loop on files in memory: the order of the queue, the guards that keep a run from
// destroying its inputs or reading its outputs, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "io/log.hpp"
#include "io/os_error.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"

namespace ambimod {
namespace {

using testing::MemoryFileSystem;

const std::string mesh = "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\n";

struct Outcome {
    Result<void> result;
    std::string log;
};

Outcome run_on(MemoryFileSystem& files, const std::string& input, Mode mode = Mode::classic) {
    Outcome out;
    capture_log(&out.log);
    out.result = run({MirrorPlane{1, 0, 0, 0}, input, "", mode}, files);
    capture_log(nullptr);
    return out;
}

std::string processing(const std::vector<std::string>& paths) {
    std::string lines;
    for (const std::string& path : paths) lines += "INFO [ambimod] Processing " + path + "\n";
    return lines;
}

TEST(Driver, TakesEveryFileOnceBreadthFirst) {
    MemoryFileSystem files;
    files.add("m.qc", "$body a arm\r\n$include part.qci\r\n$body b arm.smd\r\n");
    files.add("part.qci", "$body c hand\r\n$body d arm\r\n");
    files.add("arm.smd", mesh);
    files.add("hand.smd", mesh);
    Outcome out = run_on(files, "m.qc");
    ASSERT_TRUE(out.result) << out.result.error().message;
    EXPECT_EQ(out.log, processing({"m.qc", "arm.smd", "part.qci", "hand.smd"}));
    for (const char* copy : {"m_l.qc", "part_l.qci", "arm_l.smd", "hand_l.smd"}) {
        EXPECT_TRUE(files.contents(copy)) << copy;
    }
}

TEST(Driver, NeverOverwritesAFileTheRunReads) {
    struct Case {
        const char* name;
        const char* script;
        const char* part;  // included by the script as part.qci
    };
    const Case cases[] = {
        {"named in the same script", "$body a glove\r\n$body b glove_l\r\n", ""},
        {"named by another spelling", "$body a glove\r\n$body b sub/../glove_l\r\n", ""},
        {"named through a second name of the file", "$body a glove\r\n$body b alias\r\n", ""},
        {"named late, by a part read after the output would be made",
         "$body a glove\r\n$include part.qci\r\n", "$body b glove_l\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.add("m.qc", c.script);
        files.add("part.qci", c.part);
        files.add("glove.smd", mesh);
        files.add("glove_l.smd", "the user's own left glove");
        files.link("alias.smd", "glove_l.smd");
        Outcome out = run_on(files, "m.qc");
        ASSERT_FALSE(out.result);
        EXPECT_EQ(out.result.error().message,
                  "Refusing to overwrite glove_l.smd, which this run reads as input");
        EXPECT_EQ(files.contents("glove_l.smd"), "the user's own left glove");
    }
}

TEST(Driver, ALateInputIsKnownBeforeAnythingIsWritten) {
    MemoryFileSystem files;
    files.add("m.qc", "$body a glove\r\n$include late.qci\r\n");
    files.add("late.qci", "$body b glove_l\r\n");
    files.add("glove.smd", mesh);
    Outcome out = run_on(files, "m.qc");
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.log, processing({"m.qc", "glove.smd"}));
    // The script's own copy came first and stays; the mesh's copy would have replaced an input.
    EXPECT_TRUE(files.contents("m_l.qc"));
    EXPECT_FALSE(files.contents("glove_l.smd"));
}

TEST(Driver, NeverReadsAFileItWrote) {
    MemoryFileSystem files;
    // The part names the script's own copy in a spelling that is only known to be the same
    // file once the copy exists.
    files.add("m.qc", "$include part.qci\r\n");
    files.add("part.qci", "$include sub/../m_l.qc\r\n");
    Outcome out = run_on(files, "m.qc");
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().message, "Refusing to read sub/../m_l.qc, which this run wrote");
    EXPECT_EQ(out.log, processing({"m.qc", "part.qci", "sub/../m_l.qc"}));
}

TEST(Driver, AFailedWriteKeepsTheEarlierCopy) {
    MemoryFileSystem files;
    std::string big = "version 1\r\nnodes\r\n";
    for (int i = 0; i < 2000; ++i) big += std::to_string(i) + " \"bone\" -1\r\n";
    files.add("m.smd", big + "end\r\n");
    files.add("m_l.smd", "an earlier copy");
    files.fail_writes_after = 8192;
    Outcome out = run_on(files, "m.smd");
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error().message, "No space left on device (os error 28)");
    EXPECT_EQ(files.contents("m_l.smd"), "an earlier copy");
}

TEST(Driver, ExtendedModeNamesTheFileOfAnError) {
    MemoryFileSystem files;
    files.add("m.qc", "$body a anims/idle\r\n");
    Outcome classic = run_on(files, "m.qc");
    ASSERT_FALSE(classic.result);
    EXPECT_EQ(classic.result.error().message, "No such file or directory (os error 2)");
    Outcome extended = run_on(files, "m.qc", Mode::extended);
    ASSERT_FALSE(extended.result);
    EXPECT_EQ(extended.result.error().message,
              "anims/idle.smd: No such file or directory (os error 2)");
}

// Extended mode: copies take their places only after the whole run; one that cannot is
// reported with the copies placed before it, and those after it are dropped.
TEST(Driver, ExtendedModePlacesCopiesAtTheEndAndNamesThosePlacedBeforeAFailure) {
    struct Case {
        std::size_t fail_at;
        const char* log;  // after the processing lines
        std::vector<std::string> placed;
    };
    const Case cases[] = {
        {0, "WARN [ambimod] Nothing was written\n", {}},
        {2, "WARN [ambimod] Written before the failure: m_l.qc, a_l.smd\n", {"m_l.qc", "a_l.smd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        MemoryFileSystem files;
        files.add("m.qc", "$body a a\r\n$body b b\r\n$body c c\r\n");
        for (const char* part : {"a.smd", "b.smd", "c.smd"}) files.add(part, mesh);
        files.fail_place_at = c.fail_at;
        Outcome out = run_on(files, "m.qc", Mode::extended);
        ASSERT_FALSE(out.result);
        EXPECT_EQ(out.result.error().message, c.placed.empty()
                                                  ? "m_l.qc: Permission denied (os error 13)"
                                                  : "b_l.smd: Permission denied (os error 13)");
        EXPECT_EQ(out.log, processing({"m.qc", "a.smd", "b.smd", "c.smd"}) + c.log);
        for (const char* copy : {"m_l.qc", "a_l.smd", "b_l.smd", "c_l.smd"}) {
            const bool placed = std::find(c.placed.begin(), c.placed.end(), copy) != c.placed.end();
            EXPECT_EQ(files.contents(copy).has_value(), placed) << copy;
        }
        EXPECT_EQ(files.held(), 0u);
    }
}

// Extended mode: a file named in another case than it is stored in is that file when it is the
// only one; its copy is named after it, the script keeps its own spelling.
TEST(Driver, ExtendedModeFindsAFileNamedInAnotherCase) {
    const std::string vta = "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\n";
    struct Case {
        const char* script;
        std::vector<std::string> stored;  // files beside m.qc
        const char* copy;                 // or, when the run fails, its error
        const char* log;                  // the line that names the file taken, if any
        const char* script_copy = nullptr;
    };
    const Case cases[] = {
        {"$body a ragdoll.smd\r\n",
         {"Ragdoll.smd"},
         "Ragdoll_l.smd",
         "Taking Ragdoll.smd for ragdoll.smd, whose name differs only in case",
         "$body a ragdoll_l.smd\r\n"},
        {"$sequence s \"anims/idle\"\r\n",
         {"Anims/IDLE.smd"},
         "Anims/IDLE_l.smd",
         "Taking Anims/IDLE.smd for anims/idle.smd"},
        {"$include \"Part\"\r\n",
         {"part.qci"},
         "part_l.qci",
         "Taking part.qci for Part.qci",
         "$include \"Part_l.qci\"\r\n"},
        {"$model a arm {\r\nflexfile \"FACE.vta\"\r\n}\r\n",
         {"arm.smd", "face.vta"},
         "face_l.vta",
         "Taking face.vta for FACE.vta"},
        {"$proceduralbones Helpers.VRD\r\n",
         {"helpers.vrd"},
         "helpers_l.vrd",
         "Taking helpers.vrd for Helpers.VRD",
         "$proceduralbones Helpers_l.VRD\r\n"},
        {"$body a ragdoll.smd\r\n", {"ragdoll.smd", "Ragdoll.smd"}, "ragdoll_l.smd", nullptr},
        {"$body a Glove\r\n$body b glove_l\r\n",
         {"glove.smd", "glove_l.smd"},
         "Refusing to overwrite glove_l.smd, which this run reads as input",
         nullptr},
        {"$body a ragdoll.smd\r\n",
         {"Ragdoll.smd", "RAGDOLL.smd"},
         "ragdoll.smd: No such file or directory (os error 2), and more than one name differs "
         "from it only in case: RAGDOLL.smd, Ragdoll.smd",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MemoryFileSystem files;
        files.add("m.qc", c.script);
        for (const std::string& stored : c.stored) {
            files.add(stored, stored.ends_with(".vta")   ? vta
                              : stored.ends_with(".vrd") ? "<helper> a b c d\r\n"
                              : stored.ends_with(".qci") ? ""
                                                         : mesh);
        }
        Outcome out = run_on(files, "m.qc", Mode::extended);
        if (std::string_view(c.copy).find(' ') != std::string_view::npos) {
            ASSERT_FALSE(out.result);
            // The system's own text for a missing file.
            std::string expected = c.copy;
            const std::string posix = "No such file or directory (os error 2)";
            if (const std::size_t at = expected.find(posix); at != std::string::npos) {
                expected.replace(at, posix.size(), os_error(ENOENT).message);
            }
            EXPECT_EQ(out.result.error().message, expected);
            EXPECT_FALSE(files.contents("m_l.qc"));
            continue;
        }
        ASSERT_TRUE(out.result) << out.result.error().message;
        EXPECT_TRUE(files.contents(c.copy)) << out.log;
        EXPECT_EQ(out.log.find("Taking") != std::string::npos, c.log != nullptr) << out.log;
        if (c.log) {
            EXPECT_NE(out.log.find(c.log), std::string::npos) << out.log;
        }
        if (c.script_copy) {
            EXPECT_EQ(files.contents("m_l.qc"), c.script_copy);
        }
    }
}

// A DMX file is read as bytes: by the look-ahead once, whatever names it how often, then by the
// run; one given on the command line only once. A model without DMX files reads none that way,
// and classic mode leaves them alone.
TEST(Driver, ReadsDmxFilesAsBytesOnceAhead) {
    MemoryFileSystem files;
    files.add("m.qc",
              "$body a arm\r\n$body b head\r\n$sequence s anims/idle.dmx\r\n"
              "$sequence t \"anims/idle\"\r\n");
    files.add("arm.smd", mesh);
    files.add("head.dmx", "not DMX \xc0");
    files.add("anims/idle.dmx", "not DMX \xc0");
    files.add("smd.qc", "$body a arm\r\n");
    const Outcome classic = run_on(files, "head.dmx");
    EXPECT_TRUE(classic.result);
    EXPECT_TRUE(files.byte_reads.empty());
    const Outcome smd = run_on(files, "smd.qc", Mode::extended);
    EXPECT_TRUE(smd.result);
    EXPECT_TRUE(files.byte_reads.empty());
    const Outcome extended = run_on(files, "m.qc", Mode::extended);
    ASSERT_FALSE(extended.result);
    // Not refused as text: the bytes reached the DMX reader.
    EXPECT_TRUE(extended.result.error().message.starts_with("head.dmx: "))
        << extended.result.error().message;
    EXPECT_EQ(extended.result.error().message.find("UTF-8"), std::string::npos);
    EXPECT_EQ(files.byte_reads,
              (std::vector<std::string>{"head.dmx", "anims/idle.dmx", "head.dmx"}));
    EXPECT_FALSE(files.contents("head_l.dmx"));
    files.byte_reads.clear();
    const Outcome alone = run_on(files, "head.dmx", Mode::extended);
    ASSERT_FALSE(alone.result);
    EXPECT_EQ(alone.result.error().message, extended.result.error().message);
    EXPECT_EQ(files.byte_reads, std::vector<std::string>{"head.dmx"});
}

// An included script looks up model files where its $include stands, as the compiler does.
TEST(Driver, IncludedScriptsStartInTheDirectoryOfTheirInclude) {
    MemoryFileSystem files;
    files.add("m.qc", "$pushd anims\r\n$include part.qci\r\n$popd\r\n$include other.qci\r\n");
    files.add("part.qci", "$sequence s walk\r\n");
    files.add("other.qci", "$sequence s walk\r\n");
    files.add("anims/walk.smd", mesh);
    files.add("walk.smd", mesh);
    const Outcome out = run_on(files, "m.qc", Mode::extended);
    ASSERT_TRUE(out.result) << out.result.error().message;
    EXPECT_EQ(out.log,
              processing({"m.qc", "part.qci", "other.qci",
                          std::string("anims") + native_separator + "walk.smd", "walk.smd"}));
}

TEST(Driver, ExtendedModeReportsFilesLeftUnmirrored) {
    MemoryFileSystem files;
    files.add("m.qc", "$body a arm\r\n$body b head.obj\r\n$body c face.vrm\r\n");
    files.add("arm.smd", mesh);
    Outcome classic = run_on(files, "m.qc");
    EXPECT_TRUE(classic.result);
    Outcome extended = run_on(files, "m.qc", Mode::extended);
    ASSERT_FALSE(extended.result);
    EXPECT_EQ(extended.result.error().message, "2 file(s) were not mirrored, the first: head.obj");
    // Everything else was done, and the script keeps the references as they were.
    EXPECT_EQ(files.contents("m_l.qc"),
              "$body a arm_l\r\n$body b head.obj\r\n$body c face.vrm\r\n");
    EXPECT_TRUE(files.contents("arm_l.smd"));
    // An input of a kind that is not mirrored counts as well.
    files.add("notes.txt", "");
    Outcome unknown = run_on(files, "notes.txt", Mode::extended);
    ASSERT_FALSE(unknown.result);
    EXPECT_EQ(unknown.result.error().message, "1 file(s) were not mirrored, the first: notes.txt");
}

}  // namespace
}  // namespace ambimod
