// Extended mode writes a script as it was read with only the changed words put in: the writer on
// scripts whose words a test changes by hand, then whole runs whose words the mirror changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry/line_rules.hpp"
#include "io/log.hpp"
#include "io/output_stream.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::ExactText;
using testing::MemoryFileSystem;

using Change = std::function<void(QcFile&)>;

// What one case produces: the bytes the writer put out and the log lines captured while it wrote.
// Both stay empty when the script does not parse, so the case then also fails on its text
// comparison.
struct Written {
    std::string text;
    std::string log;
};

// The script read from `text` as a run reads it, changed, and written as read.
Written rewritten(std::string text, const Change& change) {
    // The line ends are normalised first, in this function's own copy of the text. The same
    // normalised text goes to the parser and later to the writer, together with the ends taken off
    // here; with the raw text instead, the two would not be looking at the same bytes.
    const LineEnds ends = normalise_line_ends(text, true);
    // The ExactText temporary dies at the end of this statement. Nothing in the parsed script may
    // still point into it once the change runs, and the writer is handed a view of its own.
    Result<QcFile> script = parse_qc(ExactText(text).view(), Mode::extended);
    EXPECT_TRUE(script);
    // A gtest ASSERT needs a function returning void, so the failure is recorded by the EXPECT
    // above and the function leaves by hand before the script is dereferenced.
    if (!script) return {};
    change(*script);
    Written out;
    StringSink sink;
    OutputStream stream(sink);
    // The capture surrounds the write alone, so a message from parsing never mixes with the layout
    // notes that the cases compare exactly. It holds a pointer to a local, hence the reset below
    // before the function returns; the check in between is an EXPECT, which cannot jump over that
    // reset.
    capture_log(&out.log);
    EXPECT_TRUE(write_qc_as_read(stream, *script, {ExactText(text).view(), ends}));
    capture_log(nullptr);
    EXPECT_TRUE(stream.finish());
    // The sink is read after the stream has finished, so that the comparison sees the complete
    // output.
    out.text = sink.text;
    return out;
}

// The lambda copies the indexes and the text, since it runs long after this call has returned.
// Nothing here checks the indexes: a case must name a command and a word that its script has.
Change set_arg(std::size_t command, std::size_t arg, std::string text) {
    return [=](QcFile& script) { script.commands[command].args[arg] = text; };
}

// Replaces a block line as a whole, given as one string of words and quotes. A trailing comment is
// no part of that string: in the cases below the writer takes it from the text as read, so `R_x 1`
// comes out as `"R_x"  1 // c`.
Change set_line(std::size_t command, std::size_t line, std::string text) {
    return [=](QcFile& script) { script.commands[command].block[line] = text; };
}

// The changes run in the order given, so the second sees what the first did. Calls nest where a
// case needs more than two.
Change both(Change first, Change second) {
    return [=](QcFile& script) {
        first(script);
        second(script);
    };
}

std::string canonical_note(std::size_t line, std::string_view name) {
    return "DEBUG [ambimod::qc] line " + std::to_string(line) + ": $" + std::string(name) +
           " is written in the canonical layout: its mirrored words do not fit the places of "
           "those read\n";
}

// A case that leaves the log at its default also asserts that no note was logged, that is, that no
// command fell back to the canonical layout.
TEST(QcLayoutWriter, PutsInOnlyTheChangedWords) {
    struct Case {
        const char* name;
        std::string text;
        Change change;
        std::string written;
        std::string log = {};
    };
    // Words are compared by meaning before they are replaced. A number of equal value keeps its
    // spelling (`15.000000` against `15`), one that differs in sign alone keeps its digits
    // (`-0.50` against `0.5` gives `0.50`), and another value is written as given (`1.5` becomes
    // `2.25`). Once words cannot be matched to the places read, the whole command is written anew,
    // with its arguments quoted and a note logged.
    const Case cases[] = {
        {"unchanged: every byte as read", "\t$a  x \"y\"\t// c\n\n/* n\n */\n$b {\n z\n}",
         [](QcFile&) {}, "\t$a  x \"y\"\t// c\n\n/* n\n */\n$b {\n z\n}"},
        {"a changed word keeps its quotes or their absence", "$a x \"y\" z // c\n",
         both(set_arg(0, 0, "p"), set_arg(0, 1, "q")), "$a p \"q\" z // c\n"},
        {"a bare word that needs quotes gets them", "$a x y z w\n",
         both(both(set_arg(0, 0, "p q"), set_arg(0, 1, "")),
              both(set_arg(0, 2, "//r"), set_arg(0, 3, "s{"))),
         "$a \"p q\" \"\" \"//r\" \"s{\"\n"},
        {"a number of the same value stays as written, one negated is negated as written",
         "$a 15.000000 -0.50 0.0 7 -0.0 1.5\n",
         [](QcFile& script) { script.commands[0].args = {"15", "0.5", "0", "-7", "0", "2.25"}; },
         "$a 15.000000 0.50 0.0 -7 0.0 2.25\n"},
        {"words added go after the last with one blank", "$a \"x\"  // c\n$b x\n{\n y\n}\n",
         [](QcFile& script) {
             // The added words follow the quoting of the last word read: after `"x"` they are
             // quoted, after the bare `x` of `$b` the new `v` is bare. They go in before the two
             // blanks and the comment, and before the line break in front of the brace.
             script.commands[0].args.push_back("y");
             script.commands[0].args.push_back("z w");
             script.commands[1].args.push_back("v");
         },
         "$a \"x\" \"y\" \"z w\"  // c\n$b x v\n{\n y\n}\n"},
        {"a word removed: the command in the canonical layout, the rest of its line kept",
         "$a x\n\t$b x  y // c\n", [](QcFile& script) { script.commands[1].args.pop_back(); },
         "$a x\n\t$b \"x\" // c\n", canonical_note(2, "b")},
        {"a block line added: the block in the canonical layout, with the command's indentation",
         "  $a x\n  {\n    b // c\n  }\n",
         [](QcFile& script) { script.commands[0].block.push_back("d"); },
         "  $a \"x\" {\n      b\n      d\n  }\n", canonical_note(1, "a")},
        {"a block line word by word when only its words change, else whole",
         "$a {\n\t\"L_x\"  1 // c\n\tL_y\t2\n}\n",
         both(set_line(0, 0, "R_x 1"), set_line(0, 1, "{ R_y 2 }")),
         "$a {\n\t\"R_x\"  1 // c\n\t{ R_y 2 }\n}\n"},
        {"a block line's word that needs quotes", "$a {\n\tx 1\n}\n", set_line(0, 0, "\"x y\" 1"),
         "$a {\n\t\"x y\" 1\n}\n"},
        {"a brace group's text between its braces", "$a { x } y", set_arg(0, 0, "{  z  }"),
         "$a { z } y"},
        {"a group that is no longer one: canonical", "$a { x } y", set_arg(0, 0, "z"),
         "$a \"z\" \"y\"", canonical_note(1, "a")},
        {"a group whose text would end it early: canonical", "$a { x } y", set_arg(0, 0, "{ x}z }"),
         "$a { x}z } \"y\"", canonical_note(1, "a")},
        {"a word that would read as a group: canonical", "$a x y\n", set_arg(0, 0, "{z"),
         "$a {z \"y\"\n", canonical_note(1, "a")},
        {"a renamed command: canonical", "$a x\n$b y\n",
         [](QcFile& script) {
             // Both commands keep their places and their words. The new name alone is enough to
             // lose the layout, and the notes come in script order.
             script.commands[0].name = "ab";
             script.commands[1].name = "c";
         },
         "$ab \"x\"\n$c \"y\"\n", canonical_note(1, "ab") + canonical_note(2, "c")},
        {"new lines take the first line's end; every other line keeps its own",
         "$a x\r\n$b y {\n1\n}\n$c z",
         both(set_arg(2, 0, "w"), [](QcFile& script) { script.commands[1].block.push_back("2"); }),
         "$a x\r\n$b \"y\" {\r\n    1\r\n    2\r\n}\n$c w", canonical_note(2, "b")},
        {"a byte-order mark stays", "\xEF\xBB\xBF$a x\n", set_arg(0, 0, "y"), "\xEF\xBB\xBF$a y\n"},
        {"a macro definition stays as read", "$definemacro m a \\\\\n  $b $a$ \\\\\n  $c\n$d x\n",
         set_arg(1, 0, "y"), "$definemacro m a \\\\\n  $b $a$ \\\\\n  $c\n$d y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written out = rewritten(c.text, c.change);
        EXPECT_EQ(out.text, c.written);
        EXPECT_EQ(out.log, c.log);
    }
}

// Here the lines and their places are separate lists. With as many lines as spans, each changed
// word goes in at its place. In the second case three lines meet two spans, so all are written
// without their indentation, joined by the text's CR LF and with no end after the last, because
// the text had none.
TEST(QcLayoutWriter, BlockLinesOfAnIncludedScript) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        std::string written;
    };
    const Case cases[] = {
        {"lines changed in place",
         "// face\nflexfile x // c\n\n  eyelid a\n",
         {"flexfile x_l", "eyelid b"},
         "// face\nflexfile x_l // c\n\n  eyelid b\n"},
        {"a line added: every line anew, ended as the text ends them",
         "\xEF\xBB\xBF a\r\n b",
         {"a", "b", "c"},
         "\xEF\xBB\xBF"
         "a\r\nb\r\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and normalising works in place, so each case needs a copy. The spans
        // are places in that normalised copy, which is why the writer is given the same string and
        // not the case's text.
        std::string text = c.text;
        const LineEnds ends = normalise_line_ends(text, true);
        std::vector<QcSpan> spans;
        ASSERT_TRUE(parse_qc_block_lines(text, &spans));
        StringSink sink;
        OutputStream stream(sink);
        const LogSilence silence;
        ASSERT_TRUE(write_qc_block_lines_as_read(stream, c.lines, spans, {text, ends}));
        ASSERT_TRUE(stream.finish());
        EXPECT_EQ(sink.text, c.written);
    }
}

// A tiny mesh with a bone on each side.
const std::string mesh =
    "version 1\nnodes\n0 \"ValveBiped.Bip01_Pelvis\" -1\n1 \"ValveBiped.Bip01_L_Hand\" 0\n"
    "2 \"ValveBiped.Bip01_R_Hand\" 0\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\n"
    "1 1 0 0 0 0 0\n2 -1 0 0 0 0 0\nend\n";

// The script mirrored by a whole run, as the copy is written.
std::string mirrored(const std::string& script) {
    MemoryFileSystem files;
    files.add("m.qc", script);
    // All three meshes are present in each run, whichever of them the script names, so one file
    // system serves the whole table.
    for (const char* name : {"arm.smd", "idle.smd", "fire.smd"}) files.add(name, mesh);
    const LogSilence silence;
    const Result<void> done = run({MirrorPlane{1, 0, 0, 0}, "m.qc", "", Mode::extended}, files);
    EXPECT_TRUE(done) << done.error().message;
    // A copy that was not written gives an empty string, which shows up as a mismatch in the
    // calling test.
    return files.contents("m_l.qc").value_or("");
}

TEST(QcLayoutWriter, MirroredScriptsKeepTheirLayout) {
    struct Case {
        const char* name;
        std::string script;
        std::string copy;
    };
    // In the macro case the call's place takes two commands: both get the tab of the call's line,
    // the break between them is the LF of the script's first line although the definition ends in
    // CR LF, and the comment follows the last one. `L` fills in the left hand, which is then
    // mirrored to the right; the second call goes the other way.
    const Case cases[] = {
        {"a trailing comment after a changed word",
         "$bonemerge \"ValveBiped.Bip01_L_Hand\" // the grip\n",
         "$bonemerge \"ValveBiped.Bip01_R_Hand\" // the grip\n"},
        {"a comment across lines, tabs, quoted and bare words",
         "/* the arm,\n   left */\n\t$body\tarm\tarm.smd\n$body \"arm2\" \"arm.smd\"\n",
         "/* the arm,\n   left */\n\t$body\tarm\tarm_l.smd\n$body \"arm2\" \"arm_l.smd\"\n"},
        {"a brace on its own line, block lines with comments",
         "$sequence idle\n{\n\t\"idle.smd\"  // the file\n\tfps 30\n}\n"
         "$collisionjoints arm.smd\n{\n  $jointskip ValveBiped.Bip01_L_Hand // skip\n}\n",
         "$sequence idle\n{\n\t\"idle_l.smd\"  // the file\n\tfps 30\n}\n"
         "$collisionjoints arm_l.smd\n{\n  $jointskip ValveBiped.Bip01_R_Hand // skip\n}\n"},
        {"an inline group of options", "$sequence fire fire.smd { event 5001 0 \"1\" } fps 30\n",
         "$sequence fire fire_l.smd { event 5001 0 \"1\" } fps 30\n"},
        {"CR LF", "$body arm arm.smd\r\n\r\n$bonemerge ValveBiped.Bip01_L_Hand\r\n",
         "$body arm arm_l.smd\r\n\r\n$bonemerge ValveBiped.Bip01_R_Hand\r\n"},
        {"no line end after the last line, a byte-order mark",
         "\xEF\xBB\xBF$body arm arm.smd\n$bonemerge ValveBiped.Bip01_L_Hand",
         "\xEF\xBB\xBF$body arm arm_l.smd\n$bonemerge ValveBiped.Bip01_R_Hand"},
        {"a macro: the definition as read, the call's place its mirrored commands",
         "$definemacro arm mesh side \\\\\n$body arm \"$mesh$\" \\\\\n"
         "$bonemerge ValveBiped.Bip01_$side$_Hand\r\n"
         "\t$arm arm.smd L // the left arm\n$arm arm.smd R",
         "$definemacro arm mesh side \\\\\n$body arm \"$mesh$\" \\\\\n"
         "$bonemerge ValveBiped.Bip01_$side$_Hand\r\n"
         "\t$body \"arm\" \"arm_l.smd\"\n\t$bonemerge \"ValveBiped.Bip01_R_Hand\" // the left arm\n"
         "$body \"arm\" \"arm_l.smd\"\n$bonemerge \"ValveBiped.Bip01_L_Hand\""},
        {"a macro whose call expands to nothing leaves the rest of its line",
         "$definemacro none \\\\\n\n  $none // gone\n$body arm arm.smd\n",
         "$definemacro none \\\\\n\n   // gone\n$body arm arm_l.smd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mirrored(c.script), c.copy);
    }
}

}  // namespace
}  // namespace ambimod
