// A complete head of the corpus (a decompiled HL2 rebel: eyes, lids, flex shapes, controllers
// and rules) mirrored end to end in extended mode, read in place from ../shared/corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/line_rules.hpp"
#include "io/log.hpp"
#include "qc/qc.hpp"
#include "run/driver.hpp"
#include "smd/smd.hpp"
#include "support/corpus_support.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_support.hpp"

namespace ambimod {
namespace {

namespace fs = std::filesystem;

using testing::corpus_root;
using testing::MemoryFileSystem;

fs::path head_folder() {
    return corpus_root() / "FriskTheFallenHuman__mapbase-mp-model-src__male_07" / "modelsrc" /
           "player" / "rebels" / "group03" / "male_07";
}

struct Head {
    MemoryFileSystem files;
    Result<void> result;
    std::string log;
};

// Every file of the head's folder under its relative name, the script run on them.
void run_head(Head& head, const char* plane) {
    for (const auto& entry : fs::recursive_directory_iterator(head_folder())) {
        if (!entry.is_regular_file()) continue;
        head.files.add(fs::relative(entry.path(), head_folder()).generic_string(),
                       testing::read_file(entry.path()));
    }
    capture_log(&head.log);
    head.result = run({*parse_plane(plane), "male_07.qc", "", Mode::extended}, head.files);
    capture_log(nullptr);
}

std::vector<std::string> model_block(const std::string& text) {
    std::string script = text;
    normalise_line_ends(script);
    Result<QcFile> read = parse_qc(script, Mode::extended);
    EXPECT_TRUE(read);
    for (const QcCommand& command : read->commands) {
        if (command.name == "model") return command.block;
    }
    return {};
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A rule as a sorted list of its tokens: sums and products written in another order compare
// equal.
std::vector<std::string> rule_tokens(const std::string& rule) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : rule + " ") {
        if (c == ' ' || c == '(' || c == ')') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

TEST(CorpusFaces, TheHeadMirrorsAcrossItsPlaneOfSymmetry) {
    if (!fs::is_directory(head_folder())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    Head head;
    run_head(head, "1 0 0 0");
    // The compiled models of $includemodel (and files of kinds not mirrored) are reported.
    ASSERT_FALSE(head.result);
    EXPECT_NE(head.result.error().message.find("file(s) were not mirrored"), std::string::npos);
    EXPECT_EQ(count(head.log, "$includemodel command names"), 4u);
    for (const char* copy : {"male_07_l.qc", "male_07_reference_l.smd", "male_07_01_l.vta",
                             "male_07_physics_l.smd", "anims/ragdoll_l.smd"}) {
        EXPECT_TRUE(head.files.contents(copy)) << copy;
    }

    const std::vector<std::string> original = model_block(*head.files.contents("male_07.qc"));
    const std::vector<std::string> copy = model_block(*head.files.contents("male_07_l.qc"));
    ASSERT_EQ(copy.size(), original.size());
    // Lines checked by hand: eyes at the other side with the other's angle, lids by the copy's
    // flex file with their splits negated, the rules of the other side in the same order.
    const char* const expected[] = {
        "eyeball \"eye_left\" \"ValveBiped.Bip01_Head1\" 1.351000 -3.220201 67.193506 "
        "\"eyeball_r\" 1 -4 \"iris_unused\" 0.63",
        "eyeball \"eye_right\" \"ValveBiped.Bip01_Head1\" -1.111200 -3.220201 67.138612 "
        "\"eyeball_l\" 1 4 \"iris_unused\" 0.63",
        "eyelid upper_left \"male_07_01_l.vta\" lowerer 28 -0.16 neutral 0 0.17 raiser 29 0.26 "
        "split -1 eyeball \"eye_left\"",
        "eyelid lower_right \"male_07_01_l.vta\" lowerer 21 -0.26 neutral 0 -0.19 raiser 22 -0.02 "
        "split 1 eyeball \"eye_right\"",
        "mouth 0 \"mouth\" \"ValveBiped.Bip01_Head1\" 0 1 0",
        "flexfile \"male_07_01_l.vta\"",
        "flex \"AU12AU25\" frame 3",
        "flexpair \"AU12\" 1 frame 1",
        "localvar left_open",
        "%upper_left_raiser = left_lid_raiser * (1 - left_lid_droop * 0.8) * (1 - "
        "left_lid_closer) * (1 - blink)",
        "%AU9L = wrinkler",
        "%AU12AU25 = smile * smile * 0.5 * (%left_lip_suppressor + %right_lip_suppressor)",
        "%AU26L = jaw_drop * (1 - %left_drop) * jaw_drop / (jaw_clencher + jaw_drop)",
    };
    for (const char* line : expected) {
        EXPECT_NE(std::find(copy.begin(), copy.end(), line), copy.end()) << line;
    }
    // Controllers and pairs stay exactly as written, in their places; the rule set of a standard
    // head is its own mirror image.
    std::vector<std::vector<std::string>> original_rules, copy_rules;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (original[i].starts_with("flexcontroller") || original[i].starts_with("flexpair")) {
            EXPECT_EQ(copy[i], original[i]);
        }
        if (original[i].starts_with('%')) original_rules.push_back(rule_tokens(original[i]));
        if (copy[i].starts_with('%')) copy_rules.push_back(rule_tokens(copy[i]));
    }
    EXPECT_EQ(copy_rules.size(), 63u);
    std::sort(original_rules.begin(), original_rules.end());
    std::sort(copy_rules.begin(), copy_rules.end());
    EXPECT_EQ(copy_rules, original_rules);
    // Nothing else is warned about: twin controllers have the same ranges, and every rule reads
    // controllers declared before it.
    EXPECT_EQ(count(head.log, "WARN"), count(head.log, "a kind of file that is not mirrored"));

    // The lids' flex file is the mirrored one, its shapes named for the copy's side.
    std::string flex = *head.files.contents("male_07_01.vta");
    std::string flex_copy = *head.files.contents("male_07_01_l.vta");
    normalise_line_ends(flex);
    // The copy ends its lines as the file does: with LF alone.
    EXPECT_EQ(count(flex_copy, "time 19 # upper_right\n"), 2u);
    EXPECT_EQ(count(flex_copy, "time 28 # upper_left\n"), 2u);
    EXPECT_EQ(count(flex_copy, "\r"), 0u);
    normalise_line_ends(flex_copy);
    const Result<SmdFile> read = parse_vta(flex, Mode::extended);
    const Result<SmdFile> mirrored = parse_vta(flex_copy, Mode::extended);
    ASSERT_TRUE(read && mirrored);
    ASSERT_EQ(mirrored->vertex_animation.size(), read->vertex_animation.size());
    const std::vector<SmdFlexVertex>& lid = read->vertex_animation[19].vertices;
    const std::vector<SmdFlexVertex>& lid_copy = mirrored->vertex_animation[19].vertices;
    ASSERT_EQ(lid_copy.size(), lid.size());
    for (std::size_t i = 0; i < lid.size(); ++i) {
        EXPECT_EQ(lid_copy[i].position.x, -lid[i].position.x);
        EXPECT_EQ(lid_copy[i].position.y, lid[i].position.y);
    }
}

// Across an oblique plane only positions follow: the eyes are reflected, names, splits, angles
// and rules stay as written, and one warning says so.
TEST(CorpusFaces, AnObliquePlaneReflectsTheEyesOnly) {
    if (!fs::is_directory(head_folder())) GTEST_SKIP() << "no corpus at ../shared/corpus";
    Head head;
    run_head(head, "0.3 0.5 0.8 2");
    EXPECT_EQ(count(head.log, "the face is mirrored exactly only across x = 0"), 1u);
    const std::vector<std::string> original = model_block(*head.files.contents("male_07.qc"));
    const std::vector<std::string> copy = model_block(*head.files.contents("male_07_l.qc"));
    ASSERT_EQ(copy.size(), original.size());
    // The normal is scaled to unit length, d taken as given.
    const double length = std::sqrt(0.3 * 0.3 + 0.5 * 0.5 + 0.8 * 0.8);
    const double n[3] = {0.3 / length, 0.5 / length, 0.8 / length};
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const std::vector<std::string> words = word_list(original[i]).words;
        const std::vector<std::string> copied = word_list(copy[i]).words;
        ASSERT_EQ(copied.size(), words.size());
        if (words.empty()) continue;
        if (words[0] == "eyeball") {
            const double p[3] = {std::stod(words[3]), std::stod(words[4]), std::stod(words[5])};
            const double distance = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + 2.0;
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(std::stod(copied[3 + k]), p[k] - 2 * distance * n[k], 1e-4);
            }
            EXPECT_EQ(copied[1], words[1]);
            EXPECT_EQ(copied[8], words[8]);
        } else if (words[0] == "eyelid" || words[0] == "flexfile") {
            EXPECT_EQ(copied[words[0] == "eyelid" ? 2 : 1], "male_07_01_l.vta");
            for (std::size_t k = 0; k < words.size(); ++k) {
                if (copied[k] != "male_07_01_l.vta") {
                    EXPECT_EQ(copied[k], words[k]);
                }
            }
        } else if (words[0] != "mouth") {
            EXPECT_EQ(copy[i], original[i]);
        }
    }
    // The flex file's shape names stay too.
    EXPECT_EQ(count(*head.files.contents("male_07_01_l.vta"), "time 19 # upper_left\n"), 2u);
}

}  // namespace
}  // namespace ambimod
