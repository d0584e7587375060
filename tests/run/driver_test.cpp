// The run loop on files in memory: the order of the queue, the guards that keep a run from
// destroying its inputs or reading its outputs, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/log.hpp"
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

// A DMX file is read as bytes: by the look-ahead once, whatever names it how often, then by the
// run. A model without DMX files reads none that way, and classic mode leaves them alone.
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
