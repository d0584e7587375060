// Script macros in extended mode: a call is mirrored as the commands it expands to, with each
// `$param$` of the body filled in; the definition stays as read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/model_context.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "io/output_stream.hpp"
#include "qc/macros.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "run/model_gathering.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::crlf;
using testing::MemoryFileSystem;
using testing::qc_warning;

// Writes the script in the canonical layout, so two scripts with the same commands compare equal
// however they were laid out. The writer ends lines with CR LF, as the expected texts below do.
std::string written(const QcFile& script) {
    StringSink sink;
    OutputStream out(sink);
    EXPECT_TRUE(write_qc(out, script).has_value());
    EXPECT_TRUE(out.finish().has_value());
    return sink.text;
}

// The macros that the script's definitions define, by lower-cased name.
Macros macros_of(const QcFile& script) {
    Macros macros;
    for (const QcCommand& command : script.commands) {
        // A command that is no macro definition gives nothing and is passed over. Keys are
        // lower-cased, which is what lets `$M` find the macro `m`; try_emplace keeps the first of
        // two definitions whose names differ in letter case alone.
        if (auto macro = read_macro(command))
            macros.try_emplace(lower_ascii(macro->name), std::move(macro->macro));
    }
    return macros;
}

TEST(Macros, DefinitionGivesParametersAndBody) {
    Result<QcFile> script =
        parse_qc(crlf("$definemacro Soldier mesh bone \\\\\n$body studio \"$mesh$\" \\\\ \n"
                      "  $attachment grip $bone$ 1 2 3\n"),
                 Mode::extended);
    ASSERT_TRUE(script);
    std::optional<NamedMacro> macro = read_macro(script->commands.at(0));
    ASSERT_TRUE(macro);
    // The name comes back in the letter case of the script. Lower-casing is left to whoever builds
    // the map.
    EXPECT_EQ(macro->name, "Soldier");
    EXPECT_EQ(macro->macro.parameters, (std::vector<std::string>{"mesh", "bone"}));
    // The continuation marks are gone, along with the blank after the first of them. The blank
    // before the mark, the line break and the next line's indentation stay, and the end of the
    // last line is dropped.
    EXPECT_EQ(macro->macro.body, "$body studio \"$mesh$\" \r\n  $attachment grip $bone$ 1 2 3");

    // A definition on one line has no body.
    Result<QcFile> bare = parse_qc(crlf("$definemacro empty a b\n"), Mode::extended);
    ASSERT_TRUE(bare);
    macro = read_macro(bare->commands.at(0));
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->macro.parameters, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(macro->macro.body, "");
}

// Arguments fill the parameters by position, and everything outside a known placeholder is copied
// unchanged.
TEST(Macros, SubstitutionFillsEachPlaceholderOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> parameters;
        std::string body;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // The body is gone through once, from left to right. With a = `$b$` and b = `y`, `$a$ $b$`
    // gives `$b$ y`; a second search would turn it into `y y`. A placeholder needs its closing
    // dollar sign, so the command `$body` survives a parameter called `body`. In `$a$$b$` each
    // placeholder uses up its own two signs, and a single sign at the end is plain text.
    const Case cases[] = {
        {"every occurrence", {"a", "b"}, "$x $a$ \"$b$\" $a$", {"1", "two"}, "$x 1 \"two\" 1"},
        {"an argument is not searched again", {"a", "b"}, "$a$ $b$", {"$b$", "y"}, "$b$ y"},
        {"a command named like a parameter stays", {"body"}, "$body $body$", {"m"}, "$body m"},
        {"adjacent placeholders", {"a", "b"}, "$a$$b$", {"x", "y"}, "xy"},
        {"an unknown placeholder stays", {"a"}, "$c$ $a$ $", {"x"}, "$c$ x $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(substitute(Macro{c.parameters, c.body}, c.arguments), c.expected);
    }
}

TEST(Macros, CallsAreReplacedByTheirExpansions) {
    struct Case {
        const char* name;
        std::string script;
        std::string expected;
        std::string log;
    };
    // The macro most cases share. `b` is used in both body lines and `a` in the first one alone,
    // so a mix-up of the two arguments shows in the result.
    const std::string define = "$definemacro m a b \\\\\n$body \"$a$\" $b$ \\\\\n$root $b$\n";
    // The same definition as the canonical writer puts it out: the line ends become CR LF, but its
    // words get no added quotes, unlike those of the other commands. A case's expected text starts
    // with it because expanding leaves definitions in the script.
    const std::string kept = "$definemacro m a b \\\\\r\n$body \"$a$\" $b$ \\\\\r\n$root $b$\r\n";
    // A call that cannot be expanded stays in its place and gives one warning. Expansions are
    // expanded in turn: `$outer z` becomes `$m z y`, then `$body "z" "y"` and `$root "y"`. `$loop
    // a` is expanded once, and the `$loop` inside that expansion is kept. The body of `broken`
    // opens a block that nothing closes, which only matters once it is read as script lines.
    const Case cases[] = {
        {"a call in any letter case", define + "$M head \"head.smd\"\n",
         kept + "$body \"head\" \"head.smd\" \r\n$root \"head.smd\" \r\n", ""},
        {"too few arguments", define + "$m head\n", kept + "$m \"head\" \r\n",
         qc_warning("$m has 1 argument, its macro takes 2: the call is kept as written")},
        {"too many arguments", define + "$m a b c\n", kept + "$m \"a\" \"b\" \"c\" \r\n",
         qc_warning("$m has 3 arguments, its macro takes 2: the call is kept as written")},
        {"a call with a block", define + "$m a b {\nx\n}\n",
         kept + "$m \"a\" \"b\" {\r\n    x\r\n}\r\n",
         qc_warning("$m calls a macro with a block: the call is kept as written")},
        {"a call inside an expansion", define + "$definemacro outer x \\\\\n$m $x$ y\n$outer z\n",
         kept + "$definemacro outer x \\\\\r\n$m $x$ y\r\n$body \"z\" \"y\" \r\n$root \"y\" \r\n",
         ""},
        {"a macro that calls itself",
         "$definemacro loop x \\\\\n$body $x$ \\\\\n$loop $x$\n$loop a\n",
         "$definemacro loop x \\\\\r\n$body $x$ \\\\\r\n$loop $x$\r\n$body \"a\" \r\n$loop \"a\" "
         "\r\n",
         qc_warning("$loop calls a macro inside its own expansion: the call is kept as written")},
        {"an expansion that does not read", "$definemacro broken x \\\\\n$body {\n$broken a\n",
         "$definemacro broken x \\\\\r\n$body {\r\n$broken \"a\" \r\n",
         qc_warning(
             "$broken expands to text that does not read as script lines: the call is kept as "
             "written")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<QcFile> script = parse_qc(crlf(c.script), Mode::extended);
        ASSERT_TRUE(script) << script.error().message;
        std::unordered_set<std::string> expanded;
        std::string log;
        // The log is captured around the expansion alone, so the exact comparison below holds no
        // message from parsing.
        capture_log(&log);
        // The map of macros is complete before the call starts to change the script, so a call can
        // find its macro wherever the definition stands.
        expand_macro_calls(*script, macros_of(*script), &expanded);
        capture_log(nullptr);
        EXPECT_EQ(written(*script), c.expected);
        EXPECT_EQ(log, c.log);
    }
}

TEST(Macros, ExpansionsThatGrowExponentiallyStop) {
    // m0 expands to two commands, each further macro to two calls of the one before: m30 would
    // stand for 2^31 commands.
    std::string text = "$definemacro m0 \\\\\n$root a \\\\\n$root b\n";
    // Each round adds a macro whose body is two calls of the one before, so the text grows by a
    // few lines while the number of commands it stands for doubles.
    for (int i = 1; i <= 30; ++i) {
        const std::string before = "$m" + std::to_string(i - 1);
        text +=
            "$definemacro m" + std::to_string(i) + " \\\\\n" + before + " \\\\\n" + before + "\n";
    }
    Result<QcFile> script = parse_qc(crlf(text + "$m30\n"), Mode::extended);
    ASSERT_TRUE(script);
    std::string log;
    capture_log(&log);
    // The set of expanded macros is an optional argument, left out here because this test looks at
    // the size and the log alone.
    expand_macro_calls(*script, macros_of(*script));
    capture_log(nullptr);
    // The bound is loose: 2^20 is four times the 262144 commands named in the warning. The
    // definitions and the calls that were kept count as commands too, so the total is not exactly
    // the limit.
    EXPECT_LT(script->commands.size(), std::size_t{1} << 20);
    // The text searched for starts after the macro's name, since which of the nested calls reaches
    // the limit is not part of the test.
    EXPECT_NE(log.find(" expands past 262144 commands in this script: the call is kept as written"),
              std::string::npos);
}

TEST(Macros, TheModelContextGathersExpansions) {
    ModelContext model;
    Result<QcFile> defining = parse_qc(
        crlf("$definemacro Hand side \\\\\n$definebone \"$side$_hand\" \"\" 0 0 0 0 0 0 \\\\\n"
             "$jigglebone \"$side$_hair\"\n$definemacro Never x \\\\\n$root $x$\n"),
        Mode::extended);
    // The definition is in the other script and is spelled `Hand`, so this call needs both the
    // shared model and the lower-cased lookup. The second call has no argument and is not
    // expanded.
    Result<QcFile> calling = parse_qc(crlf("$hand L\n$hand\n"), Mode::extended);
    ASSERT_TRUE(defining && calling);
    std::string log;  // the call without its argument warns
    capture_log(&log);
    // The defining script is gathered first, so the model knows the macro by the time the call is
    // gathered.
    gather_script(*defining, model);
    gather_script(*calling, model);
    capture_log(nullptr);
    EXPECT_TRUE(model.macros.contains("hand") && model.macros.contains("never"));
    // `Never` is defined but not called, so it is among the macros and not among the called ones.
    // That difference decides which definitions a run warns about.
    EXPECT_EQ(model.called_macros, (std::unordered_set<std::string>{"hand"}));
    // With `L` filled in, the body defines the bone `L_hand` and the jiggle bone `L_hair`. The
    // model is asked for both by their lower-cased names.
    EXPECT_TRUE(is_model_bone(model, "l_hand"));
    EXPECT_TRUE(model.jiggle_bones.contains("l_hair"));
}

// The model of the end-to-end runs: a mesh with a bone on each side.
const std::string soldier =
    "version 1\nnodes\n0 \"ValveBiped.Bip01_Pelvis\" -1\n1 \"ValveBiped.Bip01_L_Hand\" 0\n"
    "2 \"ValveBiped.Bip01_R_Hand\" 0\nend\nskeleton\ntime 0\n0 0 0 40 0 0 0\n"
    "1 10 2 0 0.1 0.2 0.3\n2 -10 2 0 -0.1 0.2 -0.3\nend\ntriangles\nskin\n"
    "1 10 0 0 0 0 1 0 0\n1 11 0 0 0 0 1 1 0\n1 10 1 0 0 0 1 0 1\nend\n";

// The first macro is called by the included script and covers a mesh, a rotated attachment and a
// box; the comment at its end must not reach the expansion. The second has no call, which makes it
// the one to be warned about.
const std::string definitions =
    "$definemacro DefineSoldierModel mesh bone \\\\\n"
    "  $body studio \"$mesh$\" \\\\\n"
    "  $attachment \"grip\" \"$bone$\" 1 2 3 rotate 10 20 30 \\\\\n"
    "  $hbox 4 \"$bone$\" -1 -2 -3 4 5 6 // the hand\n"
    "$definemacro Unused x \\\\\n"
    "  $body unused \"$x$\"\n";

// What the macro's call stands for, written out.
const std::string expansion =
    "$body studio \"soldier_reference.smd\"\n"
    "$attachment \"grip\" \"ValveBiped.Bip01_L_Hand\" 1 2 3 rotate 10 20 30\n"
    "$hbox 4 \"ValveBiped.Bip01_L_Hand\" -1 -2 -3 4 5 6\n";

// One argument short, so the call is kept. It also stands in the script written out by hand, where
// no macro of that name exists and it passes through as an unknown command; both copies can
// therefore be compared whole.
const std::string short_call = "$DefineSoldierModel \"soldier_reference.smd\"\n";

struct Outcome {
    Result<void> result;
    std::string log;
};

// Runs the script and captures the log of the whole run. The copies are written into the file
// system passed in, so the caller looks for them there, and the result is left for the caller to
// check, since one test expects failure.
Outcome run_extended(MemoryFileSystem& files, const std::string& input) {
    Outcome out;
    capture_log(&out.log);
    out.result = run({MirrorPlane{1, 0, 0, 0}, input, "", Mode::extended}, files);
    capture_log(nullptr);
    return out;
}

TEST(Macros, ACallInAnIncludedScriptIsMirroredAsItsExpansion) {
    MemoryFileSystem files;
    // The definitions are in the main script and the calls in the included one, so the macro has
    // to be carried from one file to the other.
    files.add("soldier.qc", crlf(definitions + "$include \"part.qci\"\n"));
    files.add("part.qci", crlf("$DefineSoldierModel \"soldier_reference.smd\" "
                               "\"ValveBiped.Bip01_L_Hand\"\n" +
                               short_call));
    files.add("soldier_reference.smd", crlf(soldier));
    const Outcome out = run_extended(files, "soldier.qc");
    ASSERT_TRUE(out.result) << out.result.error().message;

    // The same commands written out, mirrored by the same model.
    MemoryFileSystem inline_files;
    inline_files.add("inline.qc", crlf(expansion + short_call));
    inline_files.add("soldier_reference.smd", crlf(soldier));
    ASSERT_TRUE(run_extended(inline_files, "inline.qc").result);

    // The call's place holds the expansion's commands in the canonical layout, ended as the
    // script ends its lines; the commands are those of the copy written out.
    const std::string copy = files.contents("part_l.qci").value_or("");
    // The values show that the expansion went through the ordinary mirroring. The attachment's z
    // goes from 3 to -3 and its first angle from 10 to 170. The box's z range of -3 to 6 becomes
    // -6 to 3, negated with its ends exchanged, and the leading 4 becomes 5. The short call is
    // unchanged, its mesh name included.
    EXPECT_EQ(copy,
              "$body \"studio\" \"soldier_reference_l.smd\"\r\n"
              "$attachment \"grip\" \"ValveBiped.Bip01_R_Hand\" \"1\" \"2\" \"-3\" \"rotate\" "
              "\"170\" \"20\" \"30\"\r\n"
              "$hbox \"5\" \"ValveBiped.Bip01_R_Hand\" \"-1\" \"-2\" \"-6\" \"4\" \"5\" \"3\"\r\n" +
                  crlf(short_call));
    // The hand-written script keeps its own layout in its copy, so the bytes differ. Parsing both
    // copies and writing them canonically leaves only the commands to compare.
    EXPECT_EQ(written(*parse_qc(copy, Mode::extended)),
              written(*parse_qc(*inline_files.contents("inline_l.qc"), Mode::extended)));
    EXPECT_EQ(files.contents("soldier_reference_l.smd"),
              inline_files.contents("soldier_reference_l.smd"));

    // The definitions stay as read; only the macro that no call expands is warned about.
    EXPECT_EQ(files.contents("soldier_l.qc"), crlf(definitions + "$include \"part_l.qci\"\n"));
    // One of the two calls of this macro was kept, but the other was expanded, and that is enough
    // for the definition not to be warned about.
    EXPECT_EQ(out.log.find("$definemacro DefineSoldierModel"), std::string::npos) << out.log;
    EXPECT_NE(out.log.find(
                  qc_warning("$definemacro Unused is kept as written: its body is not mirrored")),
              std::string::npos)
        << out.log;
    EXPECT_NE(out.log.find(qc_warning("$DefineSoldierModel has 1 argument, its macro takes 2: "
                                      "the call is kept as written")),
              std::string::npos)
        << out.log;
}

// `$body a glove` reads glove.smd and would write glove_l.smd. `$mesh glove_l` in late.qci expands
// to a `$body` that reads glove_l.smd, so that file is an input and the run has to refuse. It can
// only know this by expanding the calls of later scripts before it writes.
TEST(Macros, TheLookAheadKnowsTheFilesAnExpansionNames) {
    // A part read after the first mesh calls a macro whose expansion names the copy that mesh
    // would be written to.
    const std::string define = "$definemacro mesh file \\\\\n$body b \"$file$\"\n";
    struct Case {
        const char* name;
        std::string script;
        std::string defines;  // defs.qci
    };
    // In the second case the definition comes from a script included after the one with the call.
    // The definitions of all the scripts must be known before the calls are expanded, or the file
    // name inside the expansion is missed.
    const Case cases[] = {
        {"defined before the call", define + "$body a glove\n$include late.qci\n", ""},
        {"defined in a script read after the call",
         "$body a glove\n$include late.qci\n$include defs.qci\n", define},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.add("m.qc", crlf(c.script));
        files.add("defs.qci", crlf(c.defines));
        files.add("late.qci", crlf("$mesh glove_l\n"));
        files.add("glove.smd", crlf(soldier));
        // What the file holds does not matter beyond being recognisable: the same text is looked
        // for after the run.
        files.add("glove_l.smd", "the user's own left glove");
        const Outcome out = run_extended(files, "m.qc");
        ASSERT_FALSE(out.result);
        EXPECT_EQ(out.result.error().message,
                  "Refusing to overwrite glove_l.smd, which this run reads as input");
        // The message alone would not show that the refusal came in time. The unchanged content
        // does.
        EXPECT_EQ(files.contents("glove_l.smd"), "the user's own left glove");
    }
}

}  // namespace
}  // namespace ambimod
