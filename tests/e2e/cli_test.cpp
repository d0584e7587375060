// Runs the built binary: command line, log and the driver's handling of files.
#include <gtest/gtest.h>

#include "run/version.hpp"
#include "support/test_support.hpp"

namespace ambimod::e2e {
namespace {

// Each test works in its own TempDir: it writes the inputs, starts the program there and compares
// exit status, output text and the files left behind. Most go through run_ambimod, whose optional
// third argument sets up the environment or the shell for that run. Two tests build their own
// shell command, as they need a full device or a terminal. Log text is often compared whole, so an
// extra or reordered line fails too.
const std::string version_line = std::string("ambimod ") + version + "\n";

TEST(CliRun, VersionAndHelpExitZeroWithoutTouchingFiles) {
    TempDir dir;
    auto shown = run_ambimod(dir.path(), {"--version"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, version_line);
    EXPECT_EQ(shown.err, "");
    auto help = run_ambimod(dir.path(), {"-h"});
    EXPECT_EQ(help.status, 0);
    // Only the start is compared, so the option descriptions can change without breaking this
    // test.
    EXPECT_TRUE(help.out.starts_with(version_line + "\nUSAGE:\n    " +
                                     testing::program_file_name() + " [OPTIONS] <file>\n"));
}

#ifndef _WIN32
// Help or version that does not reach standard output is a failure, reported on standard error.
TEST(CliRun, VersionThatCannotBeWrittenFails) {
    // On Linux a write to /dev/full fails with ENOSPC, number 28, which gives the error text
    // below.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    TempDir dir;
    const std::string command = "cd " + testing::shell_quote(dir.path().string()) + " && " +
                                testing::shell_quote(AMBIMOD_BINARY) +
                                " --version > /dev/full 2> error.txt < /dev/null";
    // std::system returns a wait status, not the exit code, so it has to be decoded: on Linux an
    // exit code of 1 arrives as 256.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir / "error.txt"), "Error: No space left on device (os error 28)\n");
}
#endif

TEST(CliRun, UsageErrorsExitOneWithoutLogLines) {
    TempDir dir;
    auto none = run_ambimod(dir.path(), {});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.starts_with("error: The following required arguments were not provided:"));
    EXPECT_EQ(none.err.find("INFO"), std::string::npos);
    // x.smd does not exist, yet the plane is the only complaint: arguments are checked before any
    // input is processed.
    auto plane = run_ambimod(dir.path(), {"-p", "0 0 1", "x.smd"});
    EXPECT_EQ(plane.status, 1);
    EXPECT_EQ(plane.err,
              "error: Invalid value for '--mirror-plane <mirror-plane>': Could not parse plane "
              "description\n");
}

// An unknown extension is logged as an error but does not fail the run, so the status stays 0. A
// name with no extension is handled the same way.
TEST(CliRun, UnrecognisedExtensionIsLoggedAndSkipped) {
    TempDir dir;
    auto result = run_ambimod(dir.path(), {"notes.txt"}, "AMBIMOD_LOG=info");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "INFO [ambimod] Processing notes.txt\n"
              "ERROR [ambimod] Did not recognize input file extension, don't know what to do "
              "with notes.txt\n");
    auto no_extension = run_ambimod(dir.path(), {"README"});
    EXPECT_EQ(no_extension.status, 0);
    EXPECT_NE(no_extension.err.find("don't know what to do with README\n"), std::string::npos);
}

TEST(CliRun, LogLevelComesFromTheEnvironment) {
    TempDir dir;
    struct Case {
        std::string environment;
        bool info_shown;
    };
    // An unknown level or an empty environment still shows INFO. An entry for ambimod alone works
    // like a general level and wins over one: "WARN,ambimod=info" shows INFO although WARN would
    // hide it.
    const Case cases[] = {
        {"AMBIMOD_LOG=info", true},
        {"AMBIMOD_LOG=error", false},
        {"AMBIMOD_LOG=nonsense", true},
        {"AMBIMOD_LOG=ambimod=error", false},
        {"AMBIMOD_LOG=WARN,ambimod=info", true},
        {"", true},
    };
    for (const Case& c : cases) {
        auto result = run_ambimod(dir.path(), {"notes.txt"}, c.environment);
        EXPECT_EQ(result.err.find("INFO [ambimod] Processing notes.txt\n") != std::string::npos,
                  c.info_shown)
            << c.environment;
        // The error line must appear in each case, so a hidden INFO line means filtering and not a
        // silent program.
        EXPECT_NE(result.err.find("ERROR [ambimod] Did not recognize"), std::string::npos);
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "no colour into a file";
        EXPECT_EQ(result.err.find('\r'), std::string::npos);
    }
}

TEST(CliRun, ColoursLevelAndMessageOnATerminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs script(1) to give the program a terminal";
    }
    TempDir dir;
    // The program is quoted twice because two shells read it: the outer one, and the one script
    // starts for its -c argument. With -e, script returns the program's own exit status, which the
    // ASSERT below relies on.
    std::string command =
        "cd " + testing::shell_quote(dir.path().string()) + " && script -qec " +
        testing::shell_quote(testing::shell_quote(AMBIMOD_BINARY) + " notes.txt") +
        " /dev/null < /dev/null > terminal.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string screen = read_file(dir / "terminal.txt");
    // This match has no escape code between INFO and the bracket, so the INFO level is left
    // uncoloured. In the ERROR line the level and the message are coloured separately, with
    // "[ambimod]" plain between them.
    EXPECT_NE(screen.find("INFO [ambimod] Processing notes.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\x1b[38;5;196mERROR\x1b[0m [ambimod] \x1b[38;5;196mDid not recognize"),
              std::string::npos)
        << screen;
}

TEST(CliRun, UnreadableInputsEndTheRunWithTheirReason) {
    TempDir dir;
    // A lone 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the
    // following CR breaks.
    write_file(dir / "latin1.smd", "version 1\r\n// caf\xe9\r\n");
    // The .smd ending gets the directory past the extension check, so the failure comes from
    // reading it.
    std::filesystem::create_directory(dir / "folder.smd");
    struct Case {
        std::string file;
        std::string report;
    };
    const Case cases[] = {
        {"missing.smd", "Error: " + os_error_text(OsFailure::missing_file) + "\n"},
        {"latin1.smd", "Error: stream did not contain valid UTF-8\n"},
        {"folder.smd", "Error: " + os_error_text(OsFailure::directory) + "\n"},
    };
    for (const Case& c : cases) {
        auto result = run_ambimod(dir.path(), {c.file});
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.err, "INFO [ambimod] Processing " + c.file + "\n" + c.report);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_l.smd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "latin1_l.smd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "folder_l.smd"));
}

TEST(CliRun, WriteFailureEndsTheRunWithTheSystemText) {
    AMBIMOD_NEEDS_POSIX_SHELL();
    TempDir dir;
    std::string big = "version 1\r\nnodes\r\n";
    // The copy has to outgrow the limit set below; a short one would be written in full and the
    // run would succeed.
    for (int i = 0; i < 4000; ++i) big += std::to_string(i) + " \"bone\" -1\r\n";
    big += "end\r\n";
    write_file(dir / "big.smd", big);
    // A 64 KiB file size limit, with the signal that would kill the process ignored.
    auto result = run_ambimod(dir.path(), {"big.smd"}, "trap '' XFSZ; ulimit -f 64;");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error: File too large (os error 27)\n"), std::string::npos)
        << result.err;
}

TEST(CliRun, SmdInputGetsItsCopyBesideIt) {
    TempDir dir;
    write_file(dir / "m.smd", small_mesh);
    auto ok = run_ambimod(dir.path(), {"m.smd"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "INFO [ambimod] Processing m.smd\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "m_l.smd"));
}

// Unset, empty and "0" all mean classic mode, and only exactly "1" turns extended mode on. Other
// values, even "01", end the run before the Processing line, so no input is started under a
// misread setting.
TEST(CliRun, ExtendedModeSwitch) {
    TempDir dir;
    // Bare LF line ends: only extended mode reads them.
    write_file(dir / "lf.smd", "version 1\nnodes\n0 \"root\" -1\nend\n");
    struct Case {
        // Unset needs a marker of its own because the empty string is itself one of the tested
        // values.
        const char* setting;  // "-": unset
        int status;
        std::string err;
    };
    const std::string processing = "INFO [ambimod] Processing lf.smd\n";
    const Case cases[] = {
        {"-", 1, processing + "Error: Could not parse SMD file: CrLf\n"},
        {"", 1, processing + "Error: Could not parse SMD file: CrLf\n"},
        {"0", 1, processing + "Error: Could not parse SMD file: CrLf\n"},
        {"1", 0, processing},
        {"2", 1, "Error: AMBIMOD_EXTENDED must be 0 or 1, not \"2\"\n"},
        {"yes", 1, "Error: AMBIMOD_EXTENDED must be 0 or 1, not \"yes\"\n"},
        {"01", 1, "Error: AMBIMOD_EXTENDED must be 0 or 1, not \"01\"\n"},
    };
    for (const Case& c : cases) {
        // The cases share a directory, so the copy made under "1" would otherwise still be there
        // for "2" and fail its check that no copy exists.
        std::filesystem::remove(dir / "lf_l.smd");
        const std::string setting = c.setting;
        const std::string prefix = setting == "-" ? "" : "AMBIMOD_EXTENDED=" + setting;
        auto result = run_ambimod(dir.path(), {"lf.smd"}, prefix);
        EXPECT_EQ(result.status, c.status) << setting;
        EXPECT_EQ(result.err, c.err) << setting;
        EXPECT_EQ(std::filesystem::exists(dir / "lf_l.smd"), c.status == 0) << setting;
    }
}

}  // namespace
}  // namespace ambimod::e2e
