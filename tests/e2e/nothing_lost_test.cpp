// Runs of the built binary in situations that used to lose a user's data or report a failure as
// success: a late input, a failed write over an earlier copy, a link at the output's name, a
// plane that overflows, output that cannot be written, signals, inputs that are not files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_support.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ambimod::e2e {
namespace {

using namespace testing;

const std::string mesh = "version 1\r\nnodes\r\n0 \"root\" -1\r\nend\r\n";

// A mesh of `nodes` bones, large enough that writing its copy takes many writes.
std::string big_mesh(int nodes) {
    std::string text = "version 1\r\nnodes\r\n";
    for (int i = 0; i < nodes; ++i) text += std::to_string(i) + " \"bone\" -1\r\n";
    return text + "end\r\n";
}

TEST(NothingLost, AnInputNamedLateKeepsItsBytes) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a x\r\n$include late.qci\r\n");
    write_file(dir / "late.qci", "$body b x_l\r\n");
    write_file(dir / "x.smd", mesh);
    write_file(dir / "x_l.smd", "a separate input");
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with(
        "Error: Refusing to overwrite x_l.smd, which this run reads as input\n"))
        << result.err;
    EXPECT_EQ(read_file(dir / "x_l.smd"), "a separate input");
}

TEST(NothingLost, AFailedWriteLeavesTheEarlierCopy) {
    AMBIMOD_NEEDS_POSIX_SHELL();
    TempDir dir;
    write_file(dir / "big.smd", big_mesh(4000));
    write_file(dir / "big_l.smd", "an earlier copy");
    // A 64 KiB file size limit; the program itself ignores the signal it would send.
    auto result = run_ambimod(dir.path(), {"big.smd"}, "ulimit -f 64;");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "INFO [ambimod] Processing big.smd\nError: File too large (os error 27)\n");
    EXPECT_EQ(read_file(dir / "big_l.smd"), "an earlier copy");
    EXPECT_FALSE(fs::exists(dir / ".big_l.smd.ambimod-tmp"));
}

TEST(NothingLost, ALinkAtTheOutputIsReplacedNotWrittenThrough) {
    AMBIMOD_NEEDS_POSIX_SHELL();
    TempDir dir;
    write_file(dir / "m.smd", mesh);
    write_file(dir / "elsewhere.smd", "another file");
    fs::create_symlink("elsewhere.smd", dir / "m_l.smd");
    auto result = run_ambimod(dir.path(), {"m.smd"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "elsewhere.smd"), "another file");
    EXPECT_FALSE(fs::is_symlink(dir / "m_l.smd"));
    EXPECT_EQ(read_file(dir / "m_l.smd"), mesh);
}

TEST(NothingLost, APlaneWhoseTranslationOverflowsIsRejected) {
    TempDir dir;
    write_file(dir / "m.smd", mesh);
    auto result = run_ambimod(dir.path(), {"-p", "0 0 1 3e38", "m.smd"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "error: Invalid value for '--mirror-plane <mirror-plane>': Could not parse plane "
              "description\n");
    EXPECT_FALSE(fs::exists(dir / "m_l.smd"));
}

#ifndef _WIN32

// Runs a shell command in `dir`; the exit status.
int shell(const fs::path& dir, const std::string& command) {
    int raw = std::system(("cd " + shell_quote(dir.string()) + " && " + command).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(NothingLost, HelpOrVersionThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    for (const char* option : {"--version", "--help"}) {
        int status = shell(dir.path(),
                           shell_quote(AMBIMOD_BINARY) + " " + option + " > /dev/full 2> err.txt");
        EXPECT_EQ(status, 1) << option;
        EXPECT_EQ(read_file(dir / "err.txt"), "Error: No space left on device (os error 28)\n");
    }
}

TEST(NothingLost, AClosedLogPipeDoesNotStopTheWork) {
    TempDir dir;
    std::string script;
    for (int i = 0; i < 200; ++i) {
        script += "$body b part" + std::to_string(i) + "\r\n";
        write_file(dir / ("part" + std::to_string(i) + ".smd"), mesh);
    }
    write_file(dir / "m.qc", script);
    int status = shell(dir.path(), "(" + shell_quote(AMBIMOD_BINARY) +
                                       " m.qc; echo $? > status.txt) 2>&1 | head -c1 > /dev/null");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "status.txt"), "0\n");
    EXPECT_TRUE(fs::exists(dir / "part199_l.smd"));
}

TEST(NothingLost, InputsThatAreNotFilesAreRefusedAtOnce) {
    TempDir dir;
    fs::create_symlink("/dev/zero", dir / "zero.smd");
    ASSERT_EQ(::mkfifo((dir / "fifo.smd").c_str(), 0600), 0);
    for (const char* name : {"zero.smd", "fifo.smd"}) {
        auto result = run_ambimod(dir.path(), {name});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, "INFO [ambimod] Processing " + std::string(name) +
                                  "\nError: " + name + " is not a regular file\n");
    }
}

TEST(NothingLost, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    TempDir dir;
    // A gigabyte that takes no room on disk, read under a limit of 256 MB of address space.
    {
        std::ofstream(dir / "huge.smd", std::ios::binary);
    }
    fs::resize_file(dir / "huge.smd", std::uintmax_t{1} << 30);
    auto result = run_ambimod(dir.path(), {"huge.smd"}, "ulimit -v 262144;");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "INFO [ambimod] Processing huge.smd\n"
              "Error: out of memory while reading huge.smd\n");
    EXPECT_FALSE(fs::exists(dir / "huge_l.smd"));
}

TEST(NothingLost, AKilledRunLeavesTheOldCopyOrNoneAndOneTemporaryFile) {
    TempDir dir;
    write_file(dir / "big.smd", big_mesh(500000));
    write_file(dir / "big_l.smd", "an earlier copy");
    const fs::path temporary = dir / ".big_l.smd.ambimod-tmp";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(AMBIMOD_BINARY, AMBIMOD_BINARY, "big.smd", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Killed as soon as the copy is being written, or not at all if the run is quicker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int raw = 0;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (fs::exists(temporary) || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Besides input and copy, at most the temporary file, whose name says what it is.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "big.smd" || name == "big_l.smd" || entry.path() == temporary) << name;
    }
    const std::string copy = read_file(dir / "big_l.smd");
    if (WIFSIGNALED(raw)) {
        EXPECT_EQ(copy, "an earlier copy");
    } else {
        EXPECT_EQ(copy.size(), fs::file_size(dir / "big.smd"));
    }
    // The next run of the same model replaces whatever was left.
    auto result = run_ambimod(dir.path(), {"big.smd"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(fs::file_size(dir / "big_l.smd"), fs::file_size(dir / "big.smd"));
}

#endif

}  // namespace
}  // namespace ambimod::e2e
