/*
 * Checks the QC reader by text comparison: parse_qc reads a script, render writes the commands it
 * found one to a line, and that string is set against the case's. The first table gives a command
 * list or a refusal for scripts read without naming a mode. The second gives what classic and
 * extended mode make of the same script, through read_in, which turns a refusal into the line
 * where reading stopped. Two more tests cover the characters trimmed around block lines and the
 * splitting of a text into words. Adding a case means adding a table row; the loops below the
 * tables need no change.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "qc/qc.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::ExactText;

// One readable line per command, with line ends made visible, so a failed case shows the diff.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        // CR and LF are the two characters spelled out. A backslash already in the text is not
        // doubled, so the macro case shows its two backslashes and line end as \\\r\n.
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The form is $name, then [argument] for each argument, <line> for each block line and = before
// verbatim text: name a, arguments b and c, block lines x and "y z" give $a [b] [c] <x> <y z>. An
// empty argument still shows as [], but an empty block shows nothing, so "$a {}" and a bare "$a"
// render alike.
std::string render(const std::vector<QcCommand>& commands) {
    std::string out;
    for (const QcCommand& command : commands) {
        out += "$" + escaped(command.name);
        for (const std::string& arg : command.args) out += " [" + escaped(arg) + "]";
        for (const std::string& line : command.block) out += " <" + escaped(line) + ">";
        // Verbatim text follows the equals sign with its own leading blank, which is why the macro
        // cases expect "$definemacro = walk name" and show no bracketed arguments.
        if (!command.verbatim.empty()) out += " =" + escaped(command.verbatim);
        out += "\n";
    }
    return out;
}

// An empty command list and a missing one differ: the first says the text reads well and holds no
// command, as for empty text, the second that reading is refused.
struct ReadCase {
    const char* name;
    std::string_view text;
    std::optional<std::vector<QcCommand>> expected;  // nullopt: the read fails
};

using Commands = std::vector<QcCommand>;
constexpr std::nullopt_t fails = std::nullopt;

// Two spacing rules are easy to mix up when adding rows. A group kept as an argument gets a blank
// inside each brace on top of its own, so { event 1 } becomes "{  event 1  }" and {event 2}
// becomes "{ event 2 }". A group kept as a block line is trimmed first, so { event 1 2 } keeps
// single blanks and { } becomes two blanks between braces. The same group is a block when a line
// end follows it and an argument when the text ends there.
const ReadCase read_cases[] = {
    {"empty text", "", Commands{}},
    {"only empty and comment lines",
     "// c\r\n\r\n \t\r\n# x\r\n; y\r\n/* a\r\nb */\r\n  /* c */ // d\r\n", Commands{}},
    {"two block comments on a line", "/* a */ /* b */\r\n", fails},
    {"bare LF", "$a b\n", fails},
    {"last command line without line end", "$a b", Commands{{"a", {"b"}, {}}}},
    {"last command line ends in a blank", "$a b ", fails},
    {"comment on the last line without line end", "$a b\r\n// c", fails},
    {"blank-only last line without line end", "$a b\r\n  ", fails},
    {"byte order mark", "\xEF\xBB\xBF$a\r\n", fails},
    {"tab-separated arguments", "\t$a\tb \t c\r\n", Commands{{"a", {"b", "c"}, {}}}},
    {"quoted argument with a blank", "$cd \"my dir\"\r\n", Commands{{"cd", {"my dir"}, {}}}},
    {"empty quoted argument", "$x \"\"\r\n", Commands{{"x", {""}, {}}}},
    {"quotes pair across a line end", "$a \"one\r\n$b two\"\r\n",
     Commands{{"a", {"one\r\n$b two"}, {}}}},
    {"comment after a command is arguments", "$scale 1 // big\r\n",
     Commands{{"scale", {"1", "//", "big"}, {}}}},
    {"two commands on one line are one", "$a 1 $b 2\r\n", Commands{{"a", {"1", "$b", "2"}, {}}}},
    {"case of the name kept", "$BodyGroup x\r\n", Commands{{"BodyGroup", {"x"}, {}}}},
    {"group at line end is a block", "$body x y { z }\r\n", Commands{{"body", {"x", "y"}, {"z"}}}},
    {"group at text end is an argument", "$body x y { z }",
     Commands{{"body", {"x", "y", "{  z  }"}, {}}}},
    {"inline groups in the line form", "$seq a 30 { event 1 } {event 2} \r\n$b\r\n",
     Commands{{"seq", {"a", "30", "{  event 1  }", "{ event 2 }"}, {}}, {"b", {}, {}}}},
    {"empty braces ending a line are an empty block", "$a {}\r\n", Commands{{"a", {}, {}}}},
    {"empty inline group stops the arguments", "$a {}", fails},
    {"empty group in a block", "$a {\r\n{}\r\n}\r\n", fails},
    {"group in a block that never closes", "$a {\r\n{ x\r\n", fails},
    {"inline group cut by a line end", "$a {x\r\n}", fails},
    {"block on later lines",
     "$a b c\r\n// c\r\n\r\n{\r\n  x  \r\n\r\n /* k */\r\n  y z\r\n  }  // end\r\n$d\r\n",
     Commands{{"a", {"b", "c"}, {"x", "y z"}}, {"d", {}, {}}}},
    {"brace glued to a quote", "$sequence \"idle\"{\r\n \"idle.smd\" \r\n}\r\n",
     Commands{{"sequence", {"idle"}, {"\"idle.smd\""}}}},
    {"block of comments only", "$a\r\n{\r\n// x\r\n\r\n}\r\n", Commands{{"a", {}, {}}}},
    {"junk after the closing brace", "$a b c\r\n{\r\nx\r\n} junk\r\n", fails},
    {"closing brace on the last line without line end", "$a\r\n{\r\nx\r\n}", fails},
    {"block line groups", "$a {\r\n  { event 1 2 }  \r\n{event 5}\r\n{ }\r\n}\r\n",
     Commands{{"a", {}, {"{ event 1 2 }", "{ event 5 }", "{  }"}}}},
    {"block line text keeps quotes and comments", "$a {\r\n  studio \"a.smd\"  // note\r\n}\r\n",
     Commands{{"a", {}, {"studio \"a.smd\"  // note"}}}},
    {"group spanning lines is one block line",
     "$model a b {\r\nflexfile x\r\n{\r\n defaultflex frame 0\r\n}\r\n}\r\n",
     Commands{{"model", {"a", "b"}, {"flexfile x", "{ defaultflex frame 0 }"}}}},
    {"group after text cuts the line", "$a\r\n{\r\nx { y }\r\n}\r\n", fails},
    {"nested block after text", "$kv\r\n{\r\n\"prop_data\" {\r\n\"base\" \"x\"\r\n}\r\n}\r\n",
     fails},
    {"closing brace between quotes ends the line", "$a\r\n{\r\n\"x}\"\r\n}\r\n", fails},
    {"unicode white space trimmed",
     "$a {\r\n\xC2\xA0\x0B x\xE2\x80\x8A\xE3\x80\x80\r\n\xE1\x9A\x80y\xE2\x80\xAF\xC2\x85\r\n}\r\n",
     Commands{{"a", {}, {"x", "y"}}}},
    {"line of unicode white space only", "$a {\r\n\xE2\x80\xA8\r\n}\r\n", fails},
    {"other letters are not trimmed", "$a {\r\n\xC2\xA1x\xE2\x80\x8B\r\n}\r\n",
     Commands{{"a", {}, {"\xC2\xA1x\xE2\x80\x8B"}}}},
    {"dollar and a blank", "$ x\r\n", fails},
    {"dollar and a quote", "$\"a\"\r\n", fails},
    {"dollar and a brace", "${\r\n", fails},
    {"dollar and a line end", "$\r\n", fails},
    {"text that is no command", "$a\r\nbody x\r\n", fails},
    {"lone CR inside a block", "$a {\r\nx\ry\r\n}\r\n", fails},
};

TEST(QcReader, ReadsOrRejects) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(c.name);
        // The ExactText is a temporary that ends with this statement, while the commands are
        // rendered later, so the parsed script must own its strings and not point into the text.
        Result<QcFile> script = parse_qc(ExactText(c.text).view());
        if (!c.expected) {
            // The streamed message is evaluated when the assertion fails, which is when script
            // holds a value, so the access to its commands is valid there.
            ASSERT_FALSE(script) << render(script->commands);
            // Each refusal carries this same message and no causes, whatever rule the text breaks.
            // A row that starts to fail for another reason therefore still passes; the line
            // numbers in the two-mode test are the finer check.
            EXPECT_EQ(script.error().message, "Could not parse QC file: End of file");
            EXPECT_TRUE(script.error().causes.empty());
            continue;
        }
        // A failed assertion leaves the whole test, so the rows after it are not run; the
        // expectation below lets the loop go on.
        ASSERT_TRUE(script) << script.error().message;
        EXPECT_EQ(render(script->commands), render(*c.expected));
    }
}

// The script as `mode` reads it, one command a line, or where reading stopped. Extended mode
// gets the text as the driver hands it over, with its line ends normalised.
std::string read_in(Mode mode, std::string text) {
    // The text is taken by value because this changes it in place. Classic mode must get the raw
    // bytes, since its cases expect a bare LF to be refused.
    if (mode == Mode::extended) normalise_line_ends(text);
    Result<QcFile> script = parse_qc(ExactText(text).view(), mode);
    if (script) return render(script->commands);
    // An error with another message is returned as it stands, so it shows in the diff instead of
    // passing for a stop at some line.
    if (script.error().message != "Could not parse QC file: End of file") {
        return script.error().message;
    }
    return "stops at line " + std::to_string(script.error().line);
}

// Each text has one expected string per mode, a rendering or a stop, so a row also records where
// the modes part.
TEST(QcReader, ReadsInBothModes) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string classic;
        std::string extended;
    };
    const Case cases[] = {
        {"CR LF", "$a b\r\n$c \"d e\"\r\n", "$a [b]\n$c [d e]\n", "$a [b]\n$c [d e]\n"},
        {"LF", "$a b\n$c \"d e\"\n", "stops at line 1", "$a [b]\n$c [d e]\n"},
        {"mixed line ends", "$a b\r\n$c d\n$e\r\n", "stops at line 2", "$a [b]\n$c [d]\n$e\n"},
        {"byte-order mark", "\xEF\xBB\xBF$a b\n", "stops at line 1", "$a [b]\n"},
        {"byte-order mark only", "\xEF\xBB\xBF", "stops at line 1", ""},
        {"LF only", "\n", "stops at line 1", ""},
        {"lone CR at the end", "$a b\r", "stops at line 1", "stops at line 1"},
        {"lone CR on the last line", "$a b\r\n\r", "stops at line 2", "stops at line 2"},
        {"text that is no command", "$a\r\n\r\n// c\r\nbody x\r\n", "stops at line 4",
         "stops at line 4"},
        {"block closed on the last line without line end", "$a\r\n{\r\nx\r\n}", "stops at line 2",
         "$a <x>\n"},
        {"comment on the last line without line end", "$a b\r\n// c", "stops at line 2",
         "$a [b]\n"},
        {"last command line ends in a blank", "$a b ", "stops at line 1", "$a [b]\n"},
        {"trailing comment on a command line", "$attachment \"a\" \"b\" 1 2 3 // note\r\n",
         "$attachment [a] [b] [1] [2] [3] [//] [note]\n", "$attachment [a] [b] [1] [2] [3]\n"},
        {"trailing comments on block lines and before the block",
         "$sequence \"idle\"// x\r\n{\r\n  \"idle.smd\" // old\r\n  fps 30 //\r\n}\r\n",
         "$sequence [idle] [//] [x] <\"idle.smd\" // old> <fps 30 //>\n",
         "$sequence [idle] <\"idle.smd\"> <fps 30>\n"},
        {"slashes that begin no word or stand between quotes",
         "$cd \"http://x\" a//b\r\n$b {\r\n\"//x\" a//b\r\n}\r\n",
         "$cd [http://x] [a//b]\n$b <\"//x\" a//b>\n",
         "$cd [http://x] [a//b]\n$b <\"//x\" a//b>\n"},
        {"nested group",
         "$keyvalues {\r\n\t\"prop_data\" {\r\n\t\tbase\tWood // kind\r\n\t}\r\n}\r\n$b\r\n",
         "stops at line 5", "$keyvalues <\"prop_data\" {> <base\tWood> <}>\n$b\n"},
        {"group over several lines",
         "$model a b {\r\nflexfile x\r\n{\r\n defaultflex frame 0\r\n}\r\n}\r\n",
         "$model [a] [b] <flexfile x> <{ defaultflex frame 0 }>\n",
         "$model [a] [b] <flexfile x> <{> <defaultflex frame 0> <}>\n"},
        {"groups that close on their line", "$a {\r\n  { event 1 } x {y}\r\n}\r\n",
         "stops at line 3", "$a <{ event 1 } x {y}>\n"},
        {"braces between quotes", "$a {\r\n\"x}\" \"{\"\r\n}\r\n", "stops at line 1",
         "$a <\"x}\" \"{\">\n"},
        {"group left open", "$a {\r\nb {\r\n}\r\n", "$a <b {>\n", "stops at line 1"},
        {"junk after a closing brace on a later line", "$a b\r\n{\r\nx\r\n} junk\r\n",
         "stops at line 2", "stops at line 1"},
        {"inline groups on a command line", "$seq a { event 1 } {event 2}\n$b\n", "stops at line 1",
         "$seq [a] [{  event 1  }] [{ event 2 }]\n$b\n"},
        {"macro",
         "$definemacro walk name \\\\\r\n$sequence $name$ \"$name$\" \\\\ \r\n  fps 30\r\n"
         "$body a b\r\n",
         "stops at line 3",
         "$definemacro = walk name \\\\\\r\\n$sequence $name$ \"$name$\" \\\\ \\r\\n  fps 30\n"
         "$body [a] [b]\n"},
        {"macro continued to the end of the text", "$DefineMacro m \\\\",
         "$DefineMacro [m] [\\\\]\n", "$DefineMacro = m \\\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes start from a fresh copy of the text, so the line ends changed for extended
        // mode do not reach the classic reading.
        EXPECT_EQ(read_in(Mode::classic, std::string(c.text)), c.classic);
        EXPECT_EQ(read_in(Mode::extended, std::string(c.text)), c.extended);
    }
}

// A block line loses the Unicode White_Space characters around it and no other character: each
// character is set before and after a word, in both modes.
TEST(QcReader, TrimsUnicodeWhiteSpaceAroundBlockLines) {
    // U+0009, U+000B, U+000C, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
    // U+202F, U+205F, U+3000 (CR and LF end the line instead).
    const std::string_view blanks[] = {
        "\t",           "\x0B",         "\x0C",         " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
        "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
        "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    // The characters next to them in code point order, and two that end in a blank's last bytes:
    // U+00E0 (as U+00A0) and U+2080 (as U+2000).
    const std::string_view others[] = {
        "\x08",         "\x0E",         "\x1F",         "!",
        "\xC2\x84",     "\xC2\x86",     "\xC2\x9F",     "\xC2\xA1",
        "\xC3\xA0",     "\xE1\x99\xBF", "\xE1\x9A\x81", "\xE1\xBF\xBF",
        "\xE2\x80\x8B", "\xE2\x80\xA7", "\xE2\x80\xAA", "\xE2\x80\xAE",
        "\xE2\x80\xB0", "\xE2\x81\x9E", "\xE2\x81\xA0", "\xE2\x82\x80",
        "\xE2\xBF\xBF", "\xE3\x80\x81",
    };
    // The character is put on both sides of the word, so one comparison covers trimming at the
    // start and at the end.
    const auto check = [](std::string_view character, bool blank) {
        SCOPED_TRACE(::testing::PrintToString(std::string(character)));
        const std::string line = std::string(character) + "x" + std::string(character);
        // A blank must vanish on both sides, leaving $a <x>; any other character must survive on
        // both, as "!" does in $a <!x!>. A trim that works on single bytes would cut the
        // characters that share their last bytes with a blank and fail here.
        const std::string expected = "$a <" + (blank ? std::string("x") : line) + ">\n";
        for (Mode mode : {Mode::classic, Mode::extended}) {
            EXPECT_EQ(read_in(mode, "$a {\r\n" + line + "\r\n}\r\n"), expected);
        }
    };
    for (std::string_view blank : blanks) check(blank, true);
    for (std::string_view other : others) check(other, false);
}

// Covers word_list, which returns the words found and the rest of the text from where it stopped.
TEST(WordList, SplitsUntilNoWordFollows) {
    struct Case {
        std::string_view text;
        std::vector<std::string> words;
        std::string_view rest;
    };
    // Blanks are consumed together with the word after them, so they stay in the rest when no word
    // follows: "x { event } y" leaves " { event } y". A brace, a quote that does not close and a
    // line end each stop the list. A quote also ends the word before it, so a"b"c is three words,
    // and "" is a word of no characters.
    const Case cases[] = {
        {"", {}, ""},
        {"  \t", {}, "  \t"},
        {"studio \"a b.smd\" // old", {"studio", "a b.smd", "//", "old"}, ""},
        {" a\"b\"c ", {"a", "b", "c"}, " "},
        {"a \"\" b", {"a", "", "b"}, ""},
        {"x { event } y", {"x"}, " { event } y"},
        {"x \"open", {"x"}, " \"open"},
        {"a\r\nb", {"a"}, "\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Named and declared before the list so that it outlives it: the words and the rest are
        // compared after word_list has returned.
        const ExactText text(c.text);
        WordList list = word_list(text.view());
        EXPECT_EQ(list.words, c.words);
        EXPECT_EQ(list.rest, c.rest);
    }
}

}  // namespace
}  // namespace ambimod
