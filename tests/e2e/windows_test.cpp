// Runs the built binary on what Windows users meet: backslashes, names outside ASCII, files
// dropped onto the program, line ends, the system's error texts and case-insensitive names.
// Most cases hold on every platform, with the platform's own separator in the joined paths.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "io/path.hpp"
#include "support/test_support.hpp"

namespace ambimod::e2e {
namespace {

const std::string sep(1, native_separator);

// Test names are UTF-8; a narrow string would be taken in the system's code page on Windows.
fs::path utf8_path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_string(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(WindowsRun, BackslashReferencesResolve) {
    TempDir dir;
    write_file(dir / "model/m.qc",
               "$modelname weapons\\v_pistol.mdl\r\n$body b \"meshes\\arm.smd\"\r\n"
               "$include parts\\more.qci\r\n");
    write_file(dir / "model/meshes/arm.smd", small_mesh);
    write_file(dir / "model/parts/more.qci", "$sequence idle meshes\\arm.smd\r\n");
    auto result = run_ambimod(dir.path(), {"model\\m.qc"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, processing({"model\\m.qc", "model" + sep + "meshes\\arm.smd",
                                      "model" + sep + "parts\\more.qci"}));
    EXPECT_EQ(read_file(dir / "model/m_l.qc"),
              "$modelname \"weapons" + sep + "left_handed" + sep + "v_pistol_l.mdl\" \r\n" +
                  "$body \"b\" \"meshes" + sep + "arm_l.smd\" \r\n" + "$include \"parts" + sep +
                  "more_l.qci\" \r\n");
    EXPECT_EQ(read_file(dir / "model/parts/more_l.qci"),
              "$sequence \"idle\" \"meshes" + sep + "arm_l.smd\" \r\n");
    EXPECT_TRUE(fs::exists(dir / "model/meshes/arm_l.smd"));
}

TEST(WindowsRun, NamesOutsideAsciiRoundTrip) {
    TempDir dir;
    // Latin, Cyrillic, CJK, and a character outside the Basic Multilingual Plane (a UTF-16 pair).
    const std::string script = "mod\xc3\xa8le \xe6\xa8\xa1\xe5\x9e\x8b.qc";
    const std::string part = "\xd1\x80\xd1\x83\xd0\xba\xd0\xb0 \xf0\x9f\x96\x90.smd";
    const std::string part_copy = "\xd1\x80\xd1\x83\xd0\xba\xd0\xb0 \xf0\x9f\x96\x90_l.smd";
    write_file(dir.path() / utf8_path(script), "$body b \"" + part + "\"\r\n");
    write_file(dir.path() / utf8_path(part), small_mesh);
    auto result = run_ambimod(dir.path(), {script});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, processing({script, part}));
    EXPECT_EQ(read_file(dir.path() / utf8_path("mod\xc3\xa8le \xe6\xa8\xa1\xe5\x9e\x8b_l.qc")),
              "$body \"b\" \"" + part_copy + "\" \r\n");
    EXPECT_TRUE(fs::exists(dir.path() / utf8_path(part_copy)));
}

// A file dropped onto the program arrives as its absolute path, with the working directory
// somewhere else; the copies still land beside it.
TEST(WindowsRun, DroppedFileIsMirroredBesideItself) {
    TempDir dir;
    TempDir elsewhere;
    write_file(dir / "hands/hands.qc", "$body b arms.smd\r\n");
    write_file(dir / "hands/arms.smd", small_mesh);
    const std::string folder = utf8_string(dir.path() / "hands");
    const std::string input = utf8_string(dir.path() / "hands" / "hands.qc");
    auto result = run_ambimod(elsewhere.path(), {input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, processing({input, folder + sep + "arms.smd"}));
    EXPECT_TRUE(fs::exists(dir / "hands/hands_l.qc"));
    EXPECT_TRUE(fs::exists(dir / "hands/arms_l.smd"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(WindowsRun, StandardStreamsEndLinesWithLineFeedAlone) {
    TempDir dir;
    write_file(dir / "m.qc", "$body b \"notes.txt\"\r\n$body c missing.smd\r\n");
    auto failed = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.starts_with(
        processing({"m.qc", "notes.txt"}) +
        "ERROR [ambimod] Did not recognize input file extension, don't know what to do with "
        "notes.txt\n" +
        processing({"missing.smd"}) + "Error: "))
        << failed.err;
    EXPECT_TRUE(failed.err.ends_with(")\n")) << failed.err;
    EXPECT_EQ(failed.err.find('\r'), std::string::npos) << failed.err;

    auto help = run_ambimod(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.ends_with("ARGS:\n    <file>\n")) << help.out;
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    auto usage = run_ambimod(dir.path(), {"a.smd", "b.smd"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(usage.err.ends_with("\n\nFor more information try --help\n")) << usage.err;
    EXPECT_EQ(usage.err.find('\r'), std::string::npos);
}

// Windows tells a missing directory (os error 3) from a missing file (os error 2).
TEST(WindowsRun, MissingDirectoryIsReportedInTheSystemsWords) {
    TempDir dir;
    auto result = run_ambimod(dir.path(), {"no folder\\m.smd"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"no folder\\m.smd"}) + "Error: " +
                              testing::os_error_text(testing::OsFailure::missing_directory) + "\n");
}

#ifdef _WIN32

// Names differ only in case, so only the file identity (volume serial number and file index)
// tells that the second mesh's copy would overwrite the first mesh, which waits in the queue.
TEST(WindowsRun, CaseInsensitiveNamesOfOneFileAreOneFile) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a \"Mesh.smd\"\r\n$body b \"mesh_l.smd\"\r\n");
    write_file(dir / "mesh.smd", small_mesh);
    write_file(dir / "mesh_l.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"m.qc", "Mesh.smd"}) +
                              "Error: Refusing to overwrite Mesh_l.smd, which this run reads as "
                              "input\n");
    EXPECT_EQ(read_file(dir / "mesh_l.smd"), small_mesh);
}

#endif

#ifdef _WIN32
// The copy is written beside the output and moved over it; a read-only earlier copy is refused
// in the system's words before anything is written, and keeps its bytes.
TEST(WindowsRun, AReadOnlyEarlierCopyIsReportedNotReplaced) {
    TempDir dir;
    write_file(dir / "m.smd", small_mesh);
    write_file(dir / "m_l.smd", "an earlier copy");
    fs::permissions(dir / "m_l.smd",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        // Wine run by root writes read-only files as root writes any file.
        HANDLE probe = CreateFileW((dir / "m_l.smd").wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            fs::permissions(dir / "m_l.smd", fs::perms::owner_write, fs::perm_options::add);
            GTEST_SKIP() << "this user may write read-only files";
        }
    }
    auto result = run_ambimod(dir.path(), {"m.smd"});
    fs::permissions(dir / "m_l.smd", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"m.smd"}) + "Error: " +
                              testing::os_error_text(testing::OsFailure::directory) + "\n");
    EXPECT_EQ(read_file(dir / "m_l.smd"), "an earlier copy");
    EXPECT_FALSE(fs::exists(dir / ".m_l.smd.ambimod-tmp"));
    // Writable again, it is replaced.
    result = run_ambimod(dir.path(), {"m.smd"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "m_l.smd").substr(0, 9), "version 1");
}
#endif

}  // namespace
}  // namespace ambimod::e2e
