// Mirrors every model of the shared corpus of real model sources (read in place from
// ../shared/corpus, converted to CR LF in a temporary copy) and checks each outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "geometry/mirror_transform.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"
#include "support/corpus_support.hpp"
#include "support/smd_compare.hpp"
#include "support/test_support.hpp"
#include "support/test_text.hpp"

namespace ambimod::e2e {
namespace {

using testing::corpus_root;
using testing::has_extension;

// What a run on one script of the corpus must end with.
struct Expected {
    int status = 0;
    std::string last_line;  // the error report's line, empty for success
};

// Scripts whose run does not end cleanly, by the reason the corpus notes give.
const std::map<std::string, Expected> script_outcomes = {
    // The $sequence file is not in the repository.
    {"themicyshadow__models__rio_Futaba_arms/rio_Futaba_arms.qc",
     {1, "Error: " + os_error_text(OsFailure::missing_directory)}},
    // The main mesh is missing from the snapshot.
    {"themicyshadow__models__survivor_mechanic/survivor_mechanic.qc",
     {1, "Error: " + os_error_text(OsFailure::missing_file)}},
    // Nested braces in $keyvalues.
    {"reepblue__SourceSDKContent__Sphere_Physics/Rhetorical/2013/modelsrc/props_shapes/"
     "Sphere_Physics.qc",
     {1, "Error: Could not parse QC file: End of file"}},
    // Every file these scripts name is absent.
    {"Artfunkel__BlenderSourceTools__Tests/Tests/AllTypes_Armature.qc",
     {1, "Error: " + os_error_text(OsFailure::missing_file)}},
    {"Artfunkel__BlenderSourceTools__Tests/Tests/Scout.qc",
     {1, "Error: " + os_error_text(OsFailure::missing_file)}},
    {"Artfunkel__BlenderSourceTools__Tests/Tests/VertexAnimation.qc",
     {1, "Error: " + os_error_text(OsFailure::missing_file)}},
};

std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    std::size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

std::set<std::string> processed_paths(const std::string& log) {
    std::set<std::string> paths;
    const std::string marker = "INFO [ambimod] Processing ";
    std::size_t at = 0;
    while ((at = log.find(marker, at)) != std::string::npos) {
        std::size_t end = log.find('\n', at);
        paths.insert(log.substr(at + marker.size(), end - at - marker.size()));
        at = end;
    }
    return paths;
}

// Mirroring the mirrored copy again must give the original model back.
void expect_round_trip(const fs::path& original_path, const fs::path& mirrored_path) {
    SCOPED_TRACE(original_path.string());
    auto original = parse_smd(read_file(original_path));
    ASSERT_TRUE(original) << original.error().message;
    auto mirrored = parse_smd(read_file(mirrored_path));
    ASSERT_TRUE(mirrored) << mirrored.error().message;
    testing::expect_same_geometry(mirror_smd(*mirrored, MirrorPlane{}), *original);
}

TEST(Corpus, EveryModelMirrorsAsExpected) {
    if (!fs::is_directory(corpus_root())) {
        GTEST_SKIP() << "no corpus at ../shared/corpus beside the repository";
    }
    std::size_t scripts_run = 0, meshes_checked = 0;
    for (const fs::directory_entry& model : fs::directory_iterator(corpus_root())) {
        if (!model.is_directory()) continue;
        SCOPED_TRACE(model.path().filename().string());
        TempDir copy;
        std::vector<fs::path> scripts, meshes;
        for (const auto& entry : fs::recursive_directory_iterator(model.path())) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = fs::relative(entry.path(), model.path());
            write_file(copy / relative.string(), testing::crlf(read_file(entry.path())));
            if (has_extension(relative, {".qc"})) scripts.push_back(relative);
            if (has_extension(relative, {".smd"})) meshes.push_back(relative);
        }
        std::sort(scripts.begin(), scripts.end());
        std::sort(meshes.begin(), meshes.end());

        std::set<fs::path> processed;
        for (const fs::path& script : scripts) {
            std::string key = model.path().filename().string() + "/" + script.generic_string();
            auto result = run_ambimod(copy.path(), {script.string()});
            auto expected = script_outcomes.find(key);
            Expected want = expected == script_outcomes.end() ? Expected{} : expected->second;
            EXPECT_EQ(result.status, want.status) << key << "\n" << result.err;
            if (want.status != 0) {
                EXPECT_EQ(last_line(result.err), want.last_line) << key;
            }
            // Files the compiler reads but this tool cannot mirror are reported and skipped.
            for (const std::string& path : processed_paths(result.err)) {
                if (has_extension(path, {".dmx", ".vta"})) {
                    EXPECT_NE(result.err.find("don't know what to do with " + path + "\n"),
                              std::string::npos);
                }
                std::string generic = path;
                std::replace(generic.begin(), generic.end(), '\\', '/');
                processed.insert(fs::path(generic).lexically_normal());
            }
            ++scripts_run;
        }
        for (const fs::path& mesh : meshes) {
            if (processed.contains(mesh.lexically_normal())) continue;
            auto result = run_ambimod(copy.path(), {mesh.string()});
            EXPECT_EQ(result.status, 0) << mesh << "\n" << result.err;
        }
        for (const fs::path& mesh : meshes) {
            fs::path mirrored = mesh;
            mirrored.replace_filename(mesh.stem().string() + "_l" + mesh.extension().string());
            if (!fs::exists(copy / mirrored.string())) continue;
            expect_round_trip(copy / mesh.string(), copy / mirrored.string());
            ++meshes_checked;
        }
    }
    EXPECT_GE(scripts_run, 13u);
    EXPECT_GE(meshes_checked, 130u);
}

// Every file under `root` that a run wrote: the copies (stem + "_l.") and what lies in a
// "left_handed" directory, by path relative to `root`, with its bytes.
std::map<std::string, std::string> written_files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        if (entry.path().stem().string().ends_with("_l") ||
            relative.find("left_handed") != std::string::npos) {
            files[relative] = read_file(entry.path());
        }
    }
    return files;
}

struct ExtendedRun {
    int status = 0;
    std::string err;
};

// Runs every script of a model in extended mode; the log and status of each, by script.
std::map<std::string, ExtendedRun> run_scripts(const fs::path& root,
                                               const std::vector<fs::path>& scripts) {
    std::map<std::string, ExtendedRun> runs;
    for (const fs::path& script : scripts) {
        auto result = run_ambimod(root, {script.string()}, "AMBIMOD_EXTENDED=1");
        runs[script.generic_string()] = {result.status, result.err};
    }
    return runs;
}

// Extended mode reads the files as they are stored, with bare LF line ends, exactly as it
// reads them converted to CR LF; the copies differ only in the line ends they keep.
TEST(Corpus, ExtendedModeReadsEveryModelAsStored) {
    if (!fs::is_directory(corpus_root())) {
        GTEST_SKIP() << "no corpus at ../shared/corpus beside the repository";
    }
    std::map<std::string, int> status_of;
    for (const fs::directory_entry& model : fs::directory_iterator(corpus_root())) {
        if (!model.is_directory()) continue;
        const std::string name = model.path().filename().string();
        SCOPED_TRACE(name);
        TempDir stored, converted;
        std::vector<fs::path> scripts;
        bool stored_crlf = false;  // whether any text source of the model ends a line in CR LF
        for (const auto& entry : fs::recursive_directory_iterator(model.path())) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = fs::relative(entry.path(), model.path());
            const std::string bytes = read_file(entry.path());
            write_file(stored / relative.string(), bytes);
            // DMX files are binary or keep their own line ends: only text sources are converted.
            const bool text = !has_extension(relative, {".dmx"});
            write_file(converted / relative.string(), text ? testing::crlf(bytes) : bytes);
            stored_crlf = stored_crlf || (text && bytes.find("\r\n") != std::string::npos);
            if (has_extension(relative, {".qc"})) scripts.push_back(relative);
        }
        std::sort(scripts.begin(), scripts.end());
        const auto as_stored = run_scripts(stored.path(), scripts);
        const auto as_converted = run_scripts(converted.path(), scripts);
        for (const auto& [script, run] : as_stored) {
            EXPECT_EQ(run.status, as_converted.at(script).status) << script << "\n" << run.err;
            EXPECT_EQ(run.err, as_converted.at(script).err) << script;
            status_of[name + "/" + script] = run.status;
        }
        const auto written = written_files(stored.path());
        const auto written_converted = written_files(converted.path());
        EXPECT_EQ(written.size(), written_converted.size());
        for (const auto& [path, bytes] : written) {
            const auto other = written_converted.find(path);
            ASSERT_NE(other, written_converted.end()) << path;
            const bool text = !has_extension(path, {".dmx"});
            // Compared whole, not printed: the copies are megabytes.
            EXPECT_TRUE((text ? testing::crlf(bytes) : bytes) == other->second) << path;
            if (text && !stored_crlf) {
                EXPECT_EQ(bytes.find('\r'), std::string::npos) << path;
            }
            if (has_extension(path, {".qc", ".qci"})) {
                EXPECT_EQ(bytes.find("\"//\""), std::string::npos) << path;
            }
        }
    }
    EXPECT_EQ(status_of.at("reepblue__SourceSDKContent__Sphere_Physics/Rhetorical/2013/modelsrc/"
                           "props_shapes/Sphere_Physics.qc"),
              0);
    EXPECT_EQ(status_of.at("reepblue__SourceSDKContent__laser_emitter/Punt/Stylised_2013/"
                           "modelsrc/props_gameplay/laser_emitter.qc"),
              0);
}

// A GoldSrc blend sequence names two files: both are mirrored, and the script names both copies
// as it names the originals, without an extension.
TEST(Corpus, ExtendedModeMirrorsEveryBlendFile) {
    const fs::path model =
        corpus_root() / "twhl-community__halflife-unified-sdk-assets__tentacle2" / "modelsrc";
    if (!fs::is_directory(model)) GTEST_SKIP() << "no corpus at ../shared/corpus";
    TempDir copy;
    fs::copy(model, copy.path(), fs::copy_options::recursive);
    const fs::path script = fs::path("models") / "tentacle2" / "tentacle2.qc";
    auto result = run_ambimod(copy.path(), {script.string()}, "AMBIMOD_EXTENDED=1");
    ASSERT_EQ(result.status, 0) << result.err;
    std::string mirrored;  // every mirrored script and part
    for (const auto& [path, bytes] : written_files(copy.path())) {
        if (has_extension(path, {".qc", ".qci"})) mirrored += bytes;
    }
    std::size_t blends = 0;
    for (const auto& entry : fs::recursive_directory_iterator(copy.path())) {
        const std::string stem = entry.path().stem().string();
        if (stem.find("_blend") == std::string::npos || stem.ends_with("_l")) continue;
        ++blends;
        const fs::path twin = entry.path().parent_path() / (stem + "_l.smd");
        EXPECT_TRUE(fs::exists(twin)) << twin;
        EXPECT_NE(mirrored.find(stem + "_l\""), std::string::npos) << stem;
    }
    EXPECT_EQ(blends, 8u);
}

}  // namespace
}  // namespace ambimod::e2e
