/*
 * Checks the path functions on plain C strings: output_path names the "_l" copy beside an input,
 * same_path and path_hash must agree on equality, and base_directory and join_path split and
 * rebuild paths. Either slash is read as a separator, and results that gain one use
 * native_separator, so the expected texts hold on each platform.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "path.hpp"

namespace ambimod {
namespace {

TEST(OutputPath, NamesTheCopyBesideTheInput) {
    struct Case {
        const char* path;
        const char* default_extension;
        std::string expected;
    };
    const std::string sep(1, native_separator);
    // The default extension is used only where the name has none. ".hidden" counts as such a name,
    // its leading dot being part of the stem, while "a.b.smd" is cut at the last dot and
    // "arms.qci" keeps its own extension against the default "qc".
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
        {"../up/m.smd", "smd", "../up" + sep + "m_l.smd"},
    };
    for (const Case& c : cases) {
        auto result = output_path(c.path, c.default_extension);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(*result, c.expected) << c.path;
    }
}

// Only the separator before the name is rewritten: in "a\\b/c.smd" the backslash inside the
// directory stays, as does the upper case of ".SMD".
TEST(OutputPath, JoinsWithThePlatformSeparatorAndKeepsTheDirectoryAsWritten) {
    EXPECT_EQ(output_path("meshes\\Arm.SMD", "smd").value(),
              std::string("meshes") + native_separator + "Arm_l.SMD");
    EXPECT_EQ(output_path("a\\b/c.smd", "smd").value(),
              std::string("a\\b") + native_separator + "c_l.smd");
}

TEST(OutputPath, FailsWithoutFileName) {
    // "a/.." fails rather than being resolved to a directory, and a drive or root alone offers no
    // name to extend.
    for (const char* path : {"", ".", "..", "a/..", "/", "C:", "C:\\", "\xff.smd"}) {
        auto result = output_path(path, "smd");
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().message, "missing file name") << path;
    }
}

// The stem "m" is valid by itself, so the unusable extension is replaced instead of failing the
// whole path.
TEST(OutputPath, ExtensionThatIsNotUnicodeTakesTheDefault) {
    EXPECT_EQ(output_path("m.\xff", "smd").value(), "m_l.smd");
}

TEST(SamePath, ComparesNormalisedComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The comparison works on the parts as text and does not look at the disk: "a/../a/b" differs
    // from "a/b" although both may lead to one file.
    const Case cases[] = {
        {"a/b", "a/b", true},       {"a/b", "a//b", true},         {"a/b", "a/./b", true},
        {"a/b", "a/b/", true},      {"a/b", "a\\b", true},         {"a\\b\\", "a/b", true},
        {"/a", "\\a", true},        {"C:\\a", "C:/a", true},       {"a/b", "./a/b", false},
        {"a/b", "a/../a/b", false}, {"a/b", "A/b", false},         {"/a", "a", false},
        {"C:a", "C:\\a", false},    {"a/b.smd", "a/b.SMD", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
        // A table keyed by path_hash would miss an equal path spelled differently if this did not
        // hold.
        if (c.same) {
            EXPECT_EQ(path_hash(c.a), path_hash(c.b)) << c.a << " vs " << c.b;
        }
    }
    // A path ends where its view ends, whatever text follows: "C:" cut from "C:/a" has no root.
    const std::string_view drive = std::string_view("C:/a").substr(0, 2);
    // Reading beyond the two characters would find the '/' and make these equal.
    EXPECT_FALSE(same_path(drive, "C:/"));
    EXPECT_TRUE(same_path(drive, "C:"));
}

TEST(BaseDirectory, IsTheParentOrDot) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The separators between directory and name go, even doubled as in "a//model.qc", but the root
    // in "/model.qc" stays because it is the directory itself.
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
        {"my dir/m.qc", "my dir"},
    };
    for (const Case& c : cases) EXPECT_EQ(base_directory(c.input), c.expected) << c.input;
}

TEST(JoinPath, UsesThePlatformSeparatorOnlyWhereNeeded) {
    EXPECT_EQ(join_path("", "a.smd"), "a.smd");
    EXPECT_EQ(join_path("dir", "a.smd"), std::string("dir") + native_separator + "a.smd");
    // A directory that already ends in a separator keeps it, even where the platform's is the
    // other one.
    EXPECT_EQ(join_path("dir/", "a.smd"), "dir/a.smd");
    EXPECT_EQ(join_path("C:", "a.smd"), "C:a.smd");
    EXPECT_TRUE(is_absolute("/a"));
    EXPECT_TRUE(is_absolute("\\a"));
    EXPECT_TRUE(is_absolute("C:\\a"));
    // A drive without a separator after it is relative to that drive's current directory.
    EXPECT_FALSE(is_absolute("C:a"));
    EXPECT_FALSE(is_absolute(std::string_view("C:/a").substr(0, 2)));  // the view ends at "C:"
    EXPECT_FALSE(is_absolute("a/b"));
}

}  // namespace
}  // namespace ambimod
