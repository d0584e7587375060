/*
 * Checks the path rules as pure text operations: naming the "_l" copy of an input, comparing and
 * hashing paths, and taking a path apart and joining it again. Both '/' and '\\' separate on every
 * platform, while the separator that gets written is the platform's unless the caller picks
 * another or asks for the path as written. Expected values are therefore built from
 * native_separator where one is inserted.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "io/path.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using testing::ExactText;

TEST(OutputPath, NamesTheCopyBesideTheInput) {
    struct Case {
        const char* path;
        const char* default_extension;
        std::string expected;
    };
    // A string and not a char, since adding a char to a literal would move the pointer instead of
    // joining text.
    const std::string sep(1, native_separator);
    // Only the separators just before the name are replaced, by a single one: "meshes//head.smd"
    // loses a slash, but "a/./b.smd" keeps its "a/.". Whatever follows the name, such as "/" or
    // "/.", is dropped. After a root or a bare drive nothing is inserted; "C:m.smd" would
    // otherwise turn from a path relative to the drive's current directory into one from its root.
    // "model." has an empty extension, which counts as present, so the default is not used.
    const Case cases[] = {
        {"model.smd", "smd", "model_l.smd"},
        {"a.b.smd", "smd", "a.b_l.smd"},
        {"head", "smd", "head_l.smd"},
        {"arms.qci", "qc", "arms_l.qci"},
        {"model.", "smd", "model_l."},
        {".hidden", "smd", ".hidden_l.smd"},
        {"meshes/head.smd", "smd", "meshes" + sep + "head_l.smd"},
        {"meshes//head.smd", "smd", "meshes" + sep + "head_l.smd"},
        {"a/./b.smd", "smd", "a/." + sep + "b_l.smd"},
        {"a/b.smd/", "smd", "a" + sep + "b_l.smd"},
        {"a/b.smd/.", "smd", "a" + sep + "b_l.smd"},
        {"/m.smd", "smd", "/m_l.smd"},
        {"C:\\m.smd", "smd", "C:\\m_l.smd"},
        {"C:m.smd", "smd", "C:m_l.smd"},
        {"A:\\m.smd", "smd", "A:\\m_l.smd"},
        {"z:/m.smd", "smd", "z:/m_l.smd"},
        {"@:\\m.smd", "smd", "@:" + sep + "m_l.smd"},  // no drive: "@:" is a directory name
        {"{:/m.smd", "smd", "{:" + sep + "m_l.smd"},
        {"../up/m.smd", "smd", "../up" + sep + "m_l.smd"},
    };
    for (const Case& c : cases) {
        auto result = output_path(ExactText(c.path).view(), c.default_extension);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(*result, c.expected) << c.path;
    }
}

TEST(OutputPath, JoinsWithThePlatformSeparatorAndKeepsTheDirectoryAsWritten) {
    EXPECT_EQ(output_path("meshes\\Arm.SMD", "smd").value(),
              std::string("meshes") + native_separator + "Arm_l.SMD");
    EXPECT_EQ(output_path("a\\b/c.smd", "smd").value(),
              std::string("a\\b") + native_separator + "c_l.smd");
}

TEST(OutputPath, AsWrittenKeepsThePathBeforeTheName) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Here the separators before the name survive, doubled ones included, but the "/." after it is
    // still dropped.
    const Case cases[] = {
        {"meshes\\Arm.SMD", "meshes\\Arm_l.SMD"},
        {"a\\b/c", "a\\b/c_l.smd"},
        {"a//b.smd", "a//b_l.smd"},
        {"a/b.smd/.", "a/b_l.smd"},
        {"C:m.smd", "C:m_l.smd"},
        {"\\m.smd", "\\m_l.smd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_path(ExactText(c.path).view(), "smd", PathForm::as_written).value(),
                  c.expected)
            << c.path;
    }
    EXPECT_FALSE(output_path("a/..", "smd", PathForm::as_written));
}

TEST(OutputPath, FailsWithoutFileName) {
    // The last path has a name, but its stem is not valid UTF-8, and that gives the same error. A
    // bad extension is treated more mildly, as the next test shows.
    for (const char* path : {"", ".", "..", "a/..", "/", "C:", "C:\\", "\xff.smd"}) {
        auto result = output_path(ExactText(path).view(), "smd");
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().message, "missing file name") << path;
    }
}

TEST(OutputPath, ExtensionThatIsNotUnicodeTakesTheDefault) {
    EXPECT_EQ(output_path("m.\xff", "smd").value(), "m_l.smd");
}

TEST(SamePath, ComparesNormalisedComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Repeated and trailing separators and inner "." parts do not count, but a leading "./" does,
    // and ".." is not resolved. Letter case counts on every platform, and so does a root: "C:a"
    // and "C:\\a" differ.
    const Case cases[] = {
        {"a/b", "a/b", true},       {"a/b", "a//b", true},         {"a/b", "a/./b", true},
        {"a/b", "a/b/", true},      {"a/b", "a\\b", true},         {"a\\b\\", "a/b", true},
        {"/a", "\\a", true},        {"C:\\a", "C:/a", true},       {"a/b", "./a/b", false},
        {"a/b", "a/../a/b", false}, {"a/b", "A/b", false},         {"/a", "a", false},
        {"C:a", "C:\\a", false},    {"a/b.smd", "a/b.SMD", false},
    };
    for (const Case& c : cases) {
        const ExactText a(c.a), b(c.b);
        EXPECT_EQ(same_path(a.view(), b.view()), c.same) << c.a << " vs " << c.b;
        // Equal paths must hash alike; nothing is asked of unequal ones, whose hashes may collide.
        if (c.same) {
            EXPECT_EQ(path_hash(a.view()), path_hash(b.view())) << c.a << " vs " << c.b;
        }
    }
    // A path ends where its view ends, whatever text follows: "C:" cut from "C:/a" has no root.
    const std::string_view drive = std::string_view("C:/a").substr(0, 2);
    EXPECT_FALSE(same_path(drive, "C:/"));
    EXPECT_TRUE(same_path(drive, "C:"));
}

TEST(BaseDirectory, IsTheParentOrDot) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // An empty result means a bare name, while "." stands for a path with no name to take off,
    // such as "" or "/". "[:" and "`:" lie just outside the letters, so they are plain names and
    // give the empty result, unlike "Z:" and "a:".
    const Case cases[] = {
        {"model.qc", ""},
        {"models\\model.qc", "models"},
        {"a/b/model.qc", "a/b"},
        {"a//model.qc", "a"},
        {"/model.qc", "/"},
        {"./model.qc", "."},
        {"", "."},
        {"/", "."},
        {"C:", "."},
        {"a:", "."},
        {"Z:", "."},
        {"[:", ""},
        {"`:", ""},
        {"my dir/m.qc", "my dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base_directory(ExactText(c.input).view()), c.expected) << c.input;
    }
}

TEST(JoinPath, UsesThePlatformSeparatorOnlyWhereNeeded) {
    // An empty directory adds no separator, which would turn the relative name into a path from
    // the root.
    EXPECT_EQ(join_path("", "a.smd"), "a.smd");
    EXPECT_EQ(join_path("dir", "a.smd"), std::string("dir") + native_separator + "a.smd");
    EXPECT_EQ(join_path("dir/", "a.smd"), "dir/a.smd");
    EXPECT_EQ(join_path("C:", "a.smd"), "C:a.smd");
    EXPECT_EQ(join_path("dir", "a.smd", '\\'), "dir\\a.smd");
    // With mixed separators the last one decides; with none the platform's is taken.
    EXPECT_EQ(separator_of("a/b\\c"), '\\');
    EXPECT_EQ(separator_of("a\\b/c"), '/');
    EXPECT_EQ(separator_of("c"), native_separator);
    struct Case {
        const char* path;
        bool absolute;
    };
    // A drive is an ASCII letter and a colon: the characters just outside A-Z and a-z are none.
    const Case cases[] = {
        {"/a", true},    {"\\a", true},   {"C:\\a", true}, {"C:a", false},  {"a/b", false},
        {"A:\\a", true}, {"Z:/a", true},  {"a:\\a", true}, {"z:/a", true},  {"@:/a", false},
        {"[:/a", false}, {"`:/a", false}, {"{:/a", false}, {"1:/a", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_absolute(ExactText(c.path).view()), c.absolute) << c.path;
    }
    EXPECT_FALSE(is_absolute(std::string_view("C:/a").substr(0, 2)));  // the view ends at "C:"
}

}  // namespace
}  // namespace ambimod
