// Extended mode keeps every copy as a temporary file until the whole run has succeeded: a run
// that ends with an error or a signal leaves no new file, one that completes puts every copy in
// place. Classic runs keep the copies written before an error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ambimod::e2e {
namespace {

const std::string extended = "AMBIMOD_EXTENDED=1";
const std::string bad_mesh =
    "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 1e 0\nend\n";

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr") names.insert(name);
    }
    return names;
}

// A script naming parts a, b and c, one of which does not read.
TEST(AllOrNothing, ARunThatFailsLeavesNoNewFile) {
    struct Case {
        const char* bad;  // the part that fails
        std::vector<std::string> processed;
        std::set<std::string> classic_copies;
    };
    const Case cases[] = {
        {"a", {"m.qc", "a.smd"}, {"m_l.qc"}},
        {"b", {"m.qc", "a.smd", "b.smd"}, {"m_l.qc", "a_l.smd"}},
        {"c", {"m.qc", "a.smd", "b.smd", "c.smd"}, {"m_l.qc", "a_l.smd", "b_l.smd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        TempDir dir;
        write_file(dir / "m.qc", "$body a a\r\n$body b b\r\n$body c c\r\n");
        for (const char* part : {"a", "b", "c"}) {
            write_file(dir / (std::string(part) + ".smd"),
                       part == std::string(c.bad) ? bad_mesh : small_mesh);
        }
        write_file(dir / "b_l.smd", "an earlier copy");
        const std::set<std::string> inputs = names_in(dir.path());
        auto result = run_ambimod(dir.path(), {"m.qc"}, extended);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, processing(c.processed) +
                                  "INFO [ambimod] Nothing was written\nError: " + c.bad +
                                  ".smd, line 7: Could not parse SMD file: Float\n");
        EXPECT_EQ(names_in(dir.path()), inputs);
        EXPECT_EQ(read_file(dir / "b_l.smd"), "an earlier copy");

        auto classic = run_ambimod(dir.path(), {"m.qc"});
        EXPECT_EQ(classic.status, 1);
        std::set<std::string> expected = inputs;
        expected.insert(c.classic_copies.begin(), c.classic_copies.end());
        EXPECT_EQ(names_in(dir.path()), expected);
    }
}

// A compiled model or a file of an unknown kind is reported, but the rest is mirrored.
TEST(AllOrNothing, ARunThatReportsUnmirroredFilesKeepsItsCopies) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a a\n$includemodel \"shared.mdl\"\n");
    write_file(dir / "a.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"m.qc"}, extended);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("Error: 1 file(s) were not mirrored, the first: shared.mdl\n"))
        << result.err;
    EXPECT_EQ(result.err.find("Nothing was written"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(dir / "m_l.qc"));
    EXPECT_TRUE(fs::exists(dir / "a_l.smd"));
}

#ifndef _WIN32

// A run interrupted while its copies wait: the temporary files go, the log says so, and the
// process ends by the signal.
TEST(AllOrNothing, AnInterruptedRunLeavesNoNewFile) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        std::string script;
        for (int i = 0; i < 3000; ++i) {
            const std::string part = "p" + std::to_string(i);
            script += "$body " + part + " " + part + "\n";
            write_file(dir / (part + ".smd"), small_mesh);
        }
        write_file(dir / "m.qc", script);
        const std::set<std::string> inputs = names_in(dir.path());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            const int log = ::open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log < 0 || dup2(log, 2) < 0) _exit(127);
            setenv("AMBIMOD_EXTENDED", "1", 1);
            setenv("AMBIMOD_LOG", "warn", 1);
            execl(AMBIMOD_BINARY, AMBIMOD_BINARY, "m.qc", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Interrupted once a copy waits, or not at all if the run is quicker.
        const fs::path waiting = dir / ".p0_l.smd.ambimod-tmp";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int raw = 0;
        while (waitpid(child, &raw, WNOHANG) == 0) {
            if (fs::exists(waiting) || std::chrono::steady_clock::now() > deadline) {
                kill(child, signal_number);
                waitpid(child, &raw, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::string log = read_file(dir / "log.txt");
        fs::remove(dir / "log.txt");
        if (!WIFSIGNALED(raw)) {
            EXPECT_TRUE(fs::exists(dir / "p2999_l.smd")) << "a run that completed";
            continue;
        }
        EXPECT_EQ(WTERMSIG(raw), signal_number);
        EXPECT_EQ(log, "INFO [ambimod] Interrupted: nothing was written\n");
        EXPECT_EQ(names_in(dir.path()), inputs);
    }
}

#endif

}  // namespace
}  // namespace ambimod::e2e
