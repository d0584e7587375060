// Every corpus model mirrored in extended mode by the built binary: the boxes, eye and
// illumination positions of each mirrored script are the reflection of the original's across
// the plane as the compiled model has it, and no reference to a model file gains an extension.
// The corpus is read from ../shared/corpus and mirrored in a temporary copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/mirror_transform.hpp"
#include "geometry/numbers.hpp"
#include "geometry/vectors.hpp"
#include "io/ascii.hpp"
#include "io/path.hpp"
#include "qc/qc.hpp"
#include "support/corpus_support.hpp"
#include "support/test_support.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;
using testing::corpus_root;
using testing::has_extension;

std::optional<QcFile> read_script(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::string text = testing::read_file(path);
    normalise_line_ends(text);
    Result<QcFile> script = parse_qc(text, Mode::extended);
    if (!script) return std::nullopt;
    return std::move(*script);
}

// A script and the scripts it includes, each once; includes resolve against the directory of
// the script the run starts with, a name without extension as written or with ".qci".
void script_tree(const fs::path& path, const fs::path& base, std::vector<fs::path>& tree) {
    if (std::find(tree.begin(), tree.end(), path) != tree.end()) return;
    const std::optional<QcFile> script = read_script(path);
    if (!script) return;
    tree.push_back(path);
    for (const QcCommand& command : script->commands) {
        if (lower_ascii(command.name) != "include" || command.args.empty()) continue;
        fs::path included = base / command.args[0];
        if (!fs::exists(included)) included += ".qci";
        script_tree(included.lexically_normal(), base, tree);
    }
}

float number(const std::string& text) {
    Result<float> value = read_number(text);
    return value ? *value : NAN;
}

// The compile transform as the script tree sets it (the corpus sets each command at most once).
struct Transform {
    Vec3 origin;
    float angle = 0.0f;
    float scale = 1.0f;
    bool static_prop = false;
    bool unknown = false;  // $upaxis: values stay as read
};

Transform transform_of(const std::vector<fs::path>& tree) {
    Transform t;
    for (const fs::path& path : tree) {
        const std::optional<QcFile> script = read_script(path);
        if (!script) continue;
        for (const QcCommand& c : script->commands) {
            const std::string name = lower_ascii(c.name);
            if (name == "scale" && !c.args.empty()) t.scale = number(c.args[0]);
            if (name == "staticprop") t.static_prop = true;
            if (name == "upaxis") t.unknown = true;
            if (name == "origin" && c.args.size() >= 3) {
                t.origin = {number(c.args[0]), number(c.args[1]), number(c.args[2])};
                if (c.args.size() >= 4) t.angle = number(c.args[3]);
            }
        }
    }
    return t;
}

float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 reflect(Vec3 p, Vec3 n, float c) {
    const float k = 2.0f * (dot(n, p) + c);
    return {p.x - k * n.x, p.y - k * n.y, p.z - k * n.z};
}

Vec3 turn(Vec3 n, float degrees) {
    const float t = degrees * 0.017453292f;
    return {std::cos(t) * n.x - std::sin(t) * n.y, std::sin(t) * n.x + std::cos(t) * n.y, n.z};
}

struct SpacePlanes {
    Vec3 box_normal;
    Vec3 eye_normal;
    float c;
};

// The plane of the SMD files in the compiled model, turned by 90° + θ: compiled = R·(s·p − o),
// or R·s·p + o for a static prop.
SpacePlanes space_planes(const MirrorPlane& p, const Transform& t) {
    const Vec3 n{p.a, p.b, p.c};
    const Vec3 r = turn(n, 90.0f + t.angle);
    const float c =
        t.static_prop ? t.scale * p.d - dot(r, t.origin) : dot(n, t.origin) + t.scale * p.d;
    return {r, turn(n, t.angle), c};
}

bool close_to(float a, float b) {
    return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b));
}

struct Counts {
    std::size_t boxes = 0;
    std::size_t positions = 0;
    std::size_t bare_references = 0;  // references without an extension, rewritten
};

// Model files these commands name, on the command line or in the block.
bool names_model_files(const std::string& name) {
    for (const char* command : {"body", "model", "sequence", "animation", "collisionmodel",
                                "collisionjoints", "bodygroup", "lod", "shadowlod"}) {
        if (name == command) return true;
    }
    return false;
}

std::vector<std::string> all_words(const QcCommand& command) {
    std::vector<std::string> words = command.args;
    for (const std::string& line : command.block) {
        for (std::string& word : word_list(line).words) words.push_back(std::move(word));
    }
    return words;
}

void compare(const QcCommand& original, const QcCommand& copy, const MirrorPlane& plane,
             const Transform& t, Counts& counts) {
    const std::string name = lower_ascii(original.name);
    const SpacePlanes space = space_planes(plane, t);
    const auto all_zero = [](const std::vector<std::string>& args, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (number(args[i]) != 0.0f) return false;
        }
        return true;
    };
    if ((name == "bbox" || name == "cbox") && original.args.size() >= 6 &&
        !all_zero(original.args, 6)) {
        ++counts.boxes;
        const auto& a = original.args;
        Vec3 low{}, high{};
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p =
                t.unknown ? Vec3{number(a[corner & 1 ? 3 : 0]), number(a[corner & 2 ? 4 : 1]),
                                 number(a[corner & 4 ? 5 : 2])}
                          : reflect({number(a[corner & 1 ? 3 : 0]), number(a[corner & 2 ? 4 : 1]),
                                     number(a[corner & 4 ? 5 : 2])},
                                    space.box_normal, space.c);
            low = corner == 0
                      ? p
                      : Vec3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = corner == 0
                       ? p
                       : Vec3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        const float want[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(close_to(number(copy.args[i]), want[i]))
                << "$" << name << " argument " << i << ": " << copy.args[i] << " for " << want[i];
            EXPECT_FALSE(copy.args[i].starts_with("-0") && number(copy.args[i]) == 0.0f);
        }
    }
    const bool position =
        name == "eyeposition" || (name == "illumposition" && original.args.size() == 3);
    if (position && original.args.size() >= 3 && !all_zero(original.args, 3)) {
        ++counts.positions;
        const auto& a = original.args;
        const Vec3 p{number(a[0]), number(a[1]), number(a[2])};
        const Vec3 want = t.unknown ? p : reflect(p, space.eye_normal, space.c);
        EXPECT_TRUE(close_to(number(copy.args[0]), want.x) &&
                    close_to(number(copy.args[1]), want.y) &&
                    close_to(number(copy.args[2]), want.z))
            << "$" << name << " " << copy.args[0] << " " << copy.args[1] << " " << copy.args[2];
    }
    if (names_model_files(name)) {
        const std::vector<std::string> before = all_words(original), after = all_words(copy);
        ASSERT_EQ(before.size(), after.size()) << "$" << name;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            if (!file_extension(before[i])) ++counts.bare_references;
            EXPECT_EQ(file_extension(after[i]).has_value(), file_extension(before[i]).has_value())
                << "$" << name << " " << before[i] << " became " << after[i];
        }
    }
}

TEST(CorpusCompiledSpace, MirroredScriptsMatchTheCompiledModel) {
    if (!fs::is_directory(corpus_root())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    Counts counts;
    const char* planes[] = {"1 0 0 0", "0.3 0.5 0.8 2"};
    for (const fs::directory_entry& model : fs::directory_iterator(corpus_root())) {
        if (!model.is_directory()) continue;
        std::vector<fs::path> scripts;
        for (const auto& entry : fs::recursive_directory_iterator(model.path())) {
            if (entry.is_regular_file() && has_extension(entry.path(), {".qc"})) {
                scripts.push_back(fs::relative(entry.path(), model.path()));
            }
        }
        std::sort(scripts.begin(), scripts.end());
        for (const fs::path& script : scripts) {
            for (const char* plane_text : planes) {
                SCOPED_TRACE(model.path().filename().string() + "/" + script.generic_string() +
                             " -p " + plane_text);
                testing::TempDir copy;
                fs::copy(model.path(), copy.path(), fs::copy_options::recursive);
                const auto run = testing::run_ambimod(
                    copy.path(), {"-p", plane_text, script.string()}, "AMBIMOD_EXTENDED=1");
                std::vector<fs::path> tree;
                const fs::path main = (copy.path() / script).lexically_normal();
                // A model with a file missing from the corpus leaves no copy at all.
                const fs::path main_copy =
                    main.parent_path() / (main.stem().string() + "_l" + main.extension().string());
                if (!fs::exists(main_copy)) {
                    EXPECT_NE(run.err.find("INFO [ambimod] Nothing was written\n"),
                              std::string::npos)
                        << run.err;
                    continue;
                }
                script_tree(main, main.parent_path(), tree);
                const Transform t = transform_of(tree);
                const MirrorPlane plane = *parse_plane(plane_text);
                for (const fs::path& path : tree) {
                    const fs::path copy_path = path.parent_path() / (path.stem().string() + "_l" +
                                                                     path.extension().string());
                    const std::optional<QcFile> original = read_script(path);
                    const std::optional<QcFile> mirrored = read_script(copy_path);
                    ASSERT_TRUE(mirrored) << copy_path;
                    ASSERT_EQ(mirrored->commands.size(), original->commands.size()) << copy_path;
                    for (std::size_t i = 0; i < original->commands.size(); ++i) {
                        compare(original->commands[i], mirrored->commands[i], plane, t, counts);
                    }
                }
            }
        }
    }
    // Boxes and positions that are not all zeros, references without an extension: the corpus
    // has them all.
    EXPECT_GT(counts.boxes, 0u);
    EXPECT_GT(counts.positions, 0u);
    EXPECT_GT(counts.bare_references, 0u);
    std::printf("checked %zu boxes, %zu positions, %zu references without an extension\n",
                counts.boxes, counts.positions, counts.bare_references);
}

}  // namespace
}  // namespace ambimod

namespace ambimod::e2e {
namespace {

// A model of DMX files is compiled by the Source compiler, which scales before it subtracts the
// $origin offset: the plane hint holds with a $scale too, for the $origin that follows the first
// mesh and still moves every sequence (v_mom_pistol: $scale 0.5, then $origin 4.2 10 3 5).
TEST(CorpusCompiledSpace, TheOriginHintHoldsForDmxModels) {
    const fs::path model = testing::corpus_root() /
                           "momentum-mod__game__v_mom_pistol/mp/game/momentum/mdlsrc/v_mom_pistol";
    if (!fs::is_directory(model)) GTEST_SKIP() << "no corpus at ../shared/corpus";
    const struct {
        const char* plane;
        const char* hint;
    } cases[] = {
        {"1 0 0 0", "4.2 units from the compiled model's origin; -p \"1 0 0 -8.4\""},
        {"0 0 1 0", "3 units from the compiled model's origin; -p \"0 0 1 -6\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        TempDir dir;
        fs::copy(model, dir.path(), fs::copy_options::recursive);
        auto result =
            run_ambimod(dir.path(), {"-p", c.plane, "v_mom_pistol.qc"}, "AMBIMOD_EXTENDED=1");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("WARN [ambimod::qc] $origin puts the mirror plane " +
                                  std::string(c.hint) + " mirrors across the origin\n"),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace ambimod::e2e
