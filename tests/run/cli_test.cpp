/*
 * Passes argument lists to parse_command_line and checks the outcome it returns, without starting
 * a process. An outcome carries either settings for a run, or an exit status with the exact text
 * for standard output or standard error. Usage errors end with status 1 and write to standard
 * error; help and version end with 0 and write to standard output.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "run/cli.hpp"
#include "run/version.hpp"

namespace ambimod {
namespace {

const std::string version_line = std::string("ambimod ") + version + "\n";

// Closes the usage errors, but not those for a plane value that cannot be parsed, which end after
// one line.
const std::string usage_block =
    "\n\nUSAGE:\n    ambimod [OPTIONS] <file>\n\nFor more information try --help\n";

// Bit for bit, so that the sign of a zero counts.
bool same_plane(const MirrorPlane& a, const MirrorPlane& b) {
    // This relies on MirrorPlane being plain numbers without padding, since memcmp would compare
    // padding bytes too.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The program name is a separate parameter, so the list holds just what follows it on a command
// line.
CommandLineOutcome parse(std::vector<std::string> arguments) {
    return parse_command_line(arguments, "ambimod");
}

// The value may be the next argument or follow an equals sign, for the short and the long name
// alike, and the option may also come after the file. Without it the plane is 0 0 1 0.
TEST(CommandLine, PlaneSpellingsAreEquivalent) {
    const std::vector<std::vector<std::string>> spellings = {
        {"-p", "1 0 0 0", "m.smd"},
        {"-p=1 0 0 0", "m.smd"},
        {"--mirror-plane", "1 0 0 0", "m.smd"},
        {"--mirror-plane=1 0 0 0", "m.smd"},
        {"m.smd", "-p", "1 0 0 0"},
    };
    for (const auto& arguments : spellings) {
        CommandLineOutcome outcome = parse(arguments);
        ASSERT_TRUE(outcome.settings) << arguments[0];
        EXPECT_TRUE(same_plane(outcome.settings->plane, {1, 0, 0, 0}));
        EXPECT_EQ(outcome.settings->file, "m.smd");
    }
    EXPECT_TRUE(same_plane(parse({"m.smd"}).settings->plane, {0, 0, 1, 0}));
}

// The argument after -p is taken as its value even if it looks like an option, which planes such
// as -1 0 0 0 need. After "--" a leading hyphen no longer marks an option, so such a file can be
// named.
TEST(CommandLine, ValueAfterPlaneOptionMayStartWithHyphen) {
    EXPECT_TRUE(same_plane(parse({"-p", "-1 0 0 0", "m.smd"}).settings->plane, {-1, 0, 0, 0}));
    EXPECT_EQ(parse({"--", "-weird.smd"}).settings->file, "-weird.smd");
}

TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Errors give the option's long form even when -p was typed.
    const std::string plane = "'--mirror-plane <mirror-plane>'";
    // A near miss of a long option gets a suggestion, while -x gets none. Giving the plane twice
    // is an error even in two spellings. Of the bad planes, 0 0 1 is one number short, and 0 0 0 0
    // has a zero normal, which describes no plane.
    const Case cases[] = {
        {{},
         "error: The following required arguments were not provided:\n    <file>" + usage_block},
        {{"a.smd", "b.smd"},
         "error: Found argument 'b.smd' which wasn't expected, or isn't valid in this context" +
             usage_block},
        {{"-x", "a.smd"},
         "error: Found argument '-x' which wasn't expected, or isn't valid in this context" +
             usage_block},
        {{"--mirror-plan", "1 0 0 0", "a.smd"},
         "error: Found argument '--mirror-plan' which wasn't expected, or isn't valid in this "
         "context\n\tDid you mean --mirror-plane?" +
             usage_block},
        {{"--verison"},
         "error: Found argument '--verison' which wasn't expected, or isn't valid in this "
         "context\n\tDid you mean --version?" +
             usage_block},
        {{"a.smd", "-p"},
         "error: The argument " + plane + " requires a value but none was supplied" + usage_block},
        {{"-p", "1 0 0 0", "--mirror-plane=0 1 0 0", "a.smd"},
         "error: The argument " + plane +
             " was provided more than once, but cannot be used multiple times" + usage_block},
        {{"-p", "0 0 1", "a.smd"},
         "error: Invalid value for " + plane + ": Could not parse plane description\n"},
        {{"-p", "0 0 0 0", "a.smd"},
         "error: Invalid value for " + plane + ": Could not parse plane description\n"},
    };
    for (const Case& c : cases) {
        CommandLineOutcome outcome = parse(c.arguments);
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.standard_error, c.error);
        EXPECT_EQ(outcome.standard_output, "");
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    for (const char* flag : {"-V", "--version"}) {
        CommandLineOutcome outcome = parse({flag});
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.standard_output, version_line);
    }
    // A different program name shows that the usage line takes the name passed in, while the
    // version line above it still says ambimod.
    CommandLineOutcome help = parse_command_line({"--help"}, "mirror-tool");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.standard_output,
              version_line +
                  "\nUSAGE:\n    mirror-tool [OPTIONS] <file>\n\n"
                  "FLAGS:\n"
                  "    -h, --help       Prints help information\n"
                  "    -V, --version    Prints version information\n\n"
                  "OPTIONS:\n"
                  "    -p, --mirror-plane <mirror-plane>     [default: 0 0 1 0]\n\n"
                  "ARGS:\n    <file>\n");
    EXPECT_EQ(parse({"-h"}).standard_output, parse_command_line({"-h"}, "ambimod").standard_output);
}

}  // namespace
}  // namespace ambimod
