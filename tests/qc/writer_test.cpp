/*
 * Checks the text that write_qc makes from a QcFile, byte for byte, and whether parse_qc can read
 * it back. The round trips compare text with text: a script is written, parsed and written again,
 * and both outputs must match. One test pins a classic script whose structure changes on the way,
 * and the last swaps the collecting sink for one that fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "qc/qc.hpp"
#include "support/test_sink.hpp"

namespace ambimod {
namespace {

// finish() comes before sink.text is read, so that nothing is still held in the stream. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
std::string written(const QcFile& script) {
    StringSink sink;
    OutputStream out(sink);
    EXPECT_TRUE(write_qc(out, script));
    EXPECT_TRUE(out.finish());
    return sink.text;
}

TEST(QcWriter, CanonicalLayout) {
    struct Case {
        QcCommand command;
        std::string_view text;
    };
    // Arguments are quoted, even an empty one, unless they start with a brace; "{x" shows that the
    // brace need not be closed. A command without a block ends in a space before the line end,
    // while a block puts each of its lines behind four spaces.
    const Case cases[] = {
        {{"a", {}, {}}, "$a \r\n"},
        {{"x", {""}, {}}, "$x \"\" \r\n"},
        {{"scale", {"1", "my dir"}, {}}, "$scale \"1\" \"my dir\" \r\n"},
        {{"seq", {"{  event 1  }", "{x"}, {}}, "$seq {  event 1  } {x \r\n"},
        {{"body", {"head", "{ x }"}, {"a", "b"}},
         "$body \"head\" { x } {\r\n    a\r\n    b\r\n}\r\n"},
        {{"Sequence", {}, {"\"idle.smd\" loop"}}, "$Sequence {\r\n    \"idle.smd\" loop\r\n}\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(QcFile{{c.command}}), c.text);
    }
    EXPECT_EQ(written(QcFile{}), "");
    EXPECT_EQ(written(QcFile{{{"a", {"b"}, {}}, {"c", {}, {"d"}}}}),
              "$a \"b\" \r\n$c {\r\n    d\r\n}\r\n");
}

// The empty attachment argument is the delicate one: without its quotes it would vanish on reading
// and shift those after it. Numbers are kept as text, so 0.0000001 is not reformatted.
TEST(QcWriter, WrittenScriptReadsBackTheSame) {
    const QcFile script{{
        {"modelname", {"left_handed/v_pistol_l.mdl"}, {}},
        {"attachment", {"muzzle", "", "-1", "2", "0.0000001", "rotate", "-10", "-20", "210"}, {}},
        {"bodygroup", {"arms"}, {"studio \"arms_l.smd\"", "blank", "{ event 1 2 }"}},
        {"sequence", {"idle", "idle_l.smd", "fps", "30"}, {"loop", "{ event 5 }"}},
    }};
    const std::string text = written(script);
    Result<QcFile> reread = parse_qc(text);
    ASSERT_TRUE(reread) << reread.error().message;
    EXPECT_EQ(written(*reread), text);
}

TEST(QcWriter, GroupEndingALineReadsBackAsBlock) {
    // The written line "$a { x } \r\n" is read as a block command: the format is not stable here.
    Result<QcFile> reread = parse_qc(written(QcFile{{{"a", {"{ x }"}, {}}}}));
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->commands.size(), 1u);
    EXPECT_TRUE(reread->commands[0].args.empty());
    // The braces are consumed as the block's own, leaving their content as its one line.
    EXPECT_EQ(reread->commands[0].block, std::vector<std::string>{"x"});
}

TEST(QcWriter, ExtendedScriptWritesNestedGroupsAndMacrosAsItReadsThem) {
    const std::string_view input =
        "$keyvalues {\n\t\"prop_data\" { // c\n\t\tbase\tWood\n\t\t{ event 1 }\n\t}\n}\n"
        "$definemacro m a \\\\\n  $sequence $a$ \"$a$\" \\\\\n  fps 30\n"
        "$model x \"x.smd\" {\nflexfile \"x.vta\"\n{\n  defaultflex frame 0\n}\n}";
    // Nested lines get the same four spaces at whatever depth, and the // comment is dropped. Tabs
    // inside a line stay, as do the macro's continuation lines with their own indentation and
    // quoting.
    const std::string_view expected =
        "$keyvalues {\r\n    \"prop_data\" {\r\n    base\tWood\r\n    { event 1 }\r\n    }\r\n}\r\n"
        "$definemacro m a \\\\\r\n  $sequence $a$ \"$a$\" \\\\\r\n  fps 30\r\n"
        "$model \"x\" \"x.smd\" {\r\n    flexfile \"x.vta\"\r\n    {\r\n    defaultflex frame 0\r\n"
        "    }\r\n}\r\n";
    // The input has bare \n line ends and is a read-only view, so it is copied and normalised in
    // place before parsing. The written text is parsed again without that step.
    std::string text(input);
    normalise_line_ends(text);
    Result<QcFile> script = parse_qc(text, Mode::extended);
    ASSERT_TRUE(script) << script.error().message;
    const std::string first = written(*script);
    EXPECT_EQ(first, expected);
    Result<QcFile> reread = parse_qc(first, Mode::extended);
    ASSERT_TRUE(reread) << reread.error().message;
    EXPECT_EQ(written(*reread), first);
}

// Each command takes 28 bytes, so the script comes to 56000. The sink must still see a single
// write: once it fails, write_qc returns that error and sends nothing more.
TEST(QcWriter, StopsAtTheFirstFailedWrite) {
    QcFile script;
    for (int i = 0; i < 2000; ++i) script.commands.push_back({"body", {"head", "head_l.smd"}, {}});
    testing::FailingSink sink;
    OutputStream out(sink);
    Result<void> result = write_qc(out, script);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No space left on device (os error 28)");
    EXPECT_EQ(sink.sizes.size(), 1u);
}

}  // namespace
}  // namespace ambimod
