// The face lines of a $model block: eyes, eyelids, flex shapes, controllers and rules. Across
// the plane x = 0 the copy's face is the mirror image with controllers that keep their
// anatomical meaning: names take their twins within their own set (face_names.hpp), the split of
// a one-sided shape changes sign and the eye's angle too. Across any other plane only positions
// are reflected: the compiler splits shapes by raw x and lifts lids along the model's up.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/argument_numbers.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/face_names.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod::qc_detail {
namespace {

struct WordEdit {
    LineWord word;
    std::string text;
};

// Back to front, so that the places of the words before stay valid.
void apply_word_edits(std::string& line, std::vector<WordEdit> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const WordEdit& a, const WordEdit& b) { return a.word.begin > b.word.begin; });
    for (const WordEdit& edit : edits) replace_word(line, edit.word, edit.text);
}

bool has_words(const std::vector<LineWord>& words, std::size_t count, std::string_view key) {
    if (words.size() >= count) return true;
    log_warn(qc_module, "$model " + std::string(key) + " line is missing arguments");
    return false;
}

// The number at word `i` negated as written.
Result<WordEdit> negated_word(const std::vector<LineWord>& words, std::size_t i,
                              std::string_view what) {
    const std::string text(words[i].text);
    Result<float> value = read_argument(text, "Could not parse " + std::string(what));
    if (!value) return std::unexpected(std::move(value.error()));
    return WordEdit{words[i], negated_text(text, *value)};
}

// The face lines' own state while the block is read in order.
struct FaceBlock {
    const FaceNames& names;
    const bool exact;
    FaceLineStart state;  // controllers declared so far
    std::unordered_set<std::string> warned = {};
};

void controller_line(const std::vector<LineWord>& words, FaceBlock& block) {
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (equals_ignoring_case(words[i].text, "range")) {
            i += 2;
            continue;
        }
        const std::string name = lower_ascii(words[i].text);
        block.state.declared_controllers.insert(name);
        if (!block.exact) continue;
        // Once a pair, where the first of the two is declared.
        const std::string twin =
            lower_ascii(mirrored_face_name(words[i].text, FaceSet::controllers, block.names));
        if (twin == name || block.state.declared_controllers.contains(twin)) continue;
        const auto& ranges = block.names.ranges;
        const auto own = ranges.find(name);
        const auto other = ranges.find(twin);
        if (own == ranges.end() || other == ranges.end() || own->second == other->second) {
            continue;
        }
        log_warn(qc_module, "flexcontroller " + std::string(words[i].text) +
                                " and its twin have different ranges: the copy's rules read "
                                "each with the other's range");
    }
}

void rule_line(std::string& line, FaceBlock& block) {
    MirroredRule rule = mirrored_flex_rule(line, block.names);
    for (const std::string& controller : rule.swapped_controllers) {
        const std::string key = lower_ascii(controller);
        if (block.state.declared_controllers.contains(key) || !block.warned.insert(key).second) {
            continue;
        }
        log_warn(qc_module, "flex rule \"" + line + "\" reads " + controller +
                                " in the copy before its flexcontroller line declares it");
    }
    line = std::move(rule.text);
}

}  // namespace

// The lines of an included script stand in the place of its $include line: they start from
// what the block declared before, and the lines after count what they declare.
void CommandMirror::included_lines(const std::string& script, FaceLineStart& state) {
    references_.block_scripts.emplace_back(script, state);
    const auto& known = model()->block_script_controllers;
    if (auto declared = known.find(script); declared != known.end()) {
        state.declared_controllers.insert(declared->second.begin(), declared->second.end());
    }
}

Result<void> CommandMirror::face_lines(QcCommand& command, const FaceLineStart& start) {
    if (model() == nullptr) return {};
    FaceBlock block{model()->face, face_plane_exact(context_.plane), start};
    const FaceNames& names = block.names;
    // Eye and sphere positions lie in the model's pose space in $scale units.
    MirrorPlane scaled = context_.plane;
    scaled.d = scaled.d * model()->transform.scale;
    const auto name_edit = [&](const LineWord& word, FaceSet set) {
        return WordEdit{word, mirrored_face_name(word.text, set, names)};
    };
    const auto position_edits = [&](const std::vector<LineWord>& words, std::size_t first,
                                    std::string_view what,
                                    std::vector<WordEdit>& edits) -> Result<void> {
        const std::array<std::string_view, 3> texts{words[first].text, words[first + 1].text,
                                                    words[first + 2].text};
        std::array<float, 3> v{};
        for (std::size_t i = 0; i < 3; ++i) {
            Result<float> value = read_argument(std::string(texts[i]),
                                                "Could not parse position in " + std::string(what));
            if (!value) return std::unexpected(std::move(value.error()));
            v[i] = *value;
        }
        std::array<std::string, 3> out = reflected_point(texts, v, scaled);
        for (std::size_t i = 0; i < 3; ++i) edits.push_back({words[first + i], std::move(out[i])});
        return {};
    };

    for (std::string& line : command.block) {
        if (line.starts_with('%')) {
            if (block.exact) rule_line(line, block);
            continue;
        }
        const std::string original = line;
        const std::vector<LineWord> words = line_words(original);
        if (words.empty()) continue;
        const std::string key = lower_ascii(words[0].text);
        std::vector<WordEdit> edits;
        // "eyeball name bone x y z material diameter angle iris scale"
        if (key == "eyeball") {
            if (!has_words(words, 6, key)) continue;
            Result<void> done = position_edits(words, 3, "eyeball line", edits);
            if (!done) return done;
            if (block.exact) {
                edits.push_back(name_edit(words[1], FaceSet::eyeballs));
                if (words.size() >= 9) {
                    Result<WordEdit> angle = negated_word(words, 8, "angle in eyeball line");
                    if (!angle) return std::unexpected(std::move(angle.error()));
                    edits.push_back(std::move(*angle));
                }
            }
            // "eyelid name file [lowerer|neutral|raiser frame height] [split s] [eyeball name]"
        } else if (key == "eyelid") {
            if (!has_words(words, 3, key)) continue;
            Result<std::string> file = file_reference(command.name, words[2].text, "vta");
            if (!file) return std::unexpected(std::move(file.error()));
            edits.push_back({words[2], std::move(*file)});
            if (!block.exact) {
                apply_word_edits(line, std::move(edits));
                continue;
            }
            edits.push_back(name_edit(words[1], FaceSet::descriptors));
            for (std::size_t i = 3; i + 1 < words.size(); ++i) {
                if (equals_ignoring_case(words[i].text, "split")) {
                    Result<WordEdit> split = negated_word(words, i + 1, "split in eyelid line");
                    if (!split) return std::unexpected(std::move(split.error()));
                    edits.push_back(std::move(*split));
                    ++i;
                } else if (equals_ignoring_case(words[i].text, "eyeball")) {
                    edits.push_back(name_edit(words[++i], FaceSet::eyeballs));
                }
            }
            // "flex name [frame k] [position p] [split s] [decay d]"
        } else if (key == "flex" && block.exact) {
            if (!has_words(words, 2, key)) continue;
            edits.push_back(name_edit(words[1], FaceSet::descriptors));
            for (std::size_t i = 2; i + 1 < words.size(); ++i) {
                if (!equals_ignoring_case(words[i].text, "split")) continue;
                Result<WordEdit> split = negated_word(words, i + 1, "split in flex line");
                if (!split) return std::unexpected(std::move(split.error()));
                edits.push_back(std::move(*split));
                ++i;
            }
        } else if (key == "localvar" && block.exact) {
            for (std::size_t i = 1; i < words.size(); ++i) {
                edits.push_back(name_edit(words[i], FaceSet::descriptors));
            }
            // "mouth index name bone x y z": the direction in the bone's frame.
        } else if (key == "mouth") {
            if (!has_words(words, 7, key)) continue;
            const std::size_t k = static_cast<std::size_t>(reflection_of(words[3].text));
            Result<WordEdit> direction = negated_word(words, 4 + k, "direction in mouth line");
            if (!direction) return std::unexpected(std::move(direction.error()));
            edits.push_back(std::move(*direction));
            if (block.exact) edits.push_back(name_edit(words[2], FaceSet::descriptors));
            // "spherenormals material x y z"
        } else if (key == "spherenormals") {
            if (!has_words(words, 5, key)) continue;
            Result<void> done = position_edits(words, 2, "spherenormals line", edits);
            if (!done) return done;
        } else if (key == "flexcontroller") {
            controller_line(words, block);
        } else if (key == "$include") {
            // The compiler reads the included script's lines in the place of this one.
            if (!has_words(words, 2, key)) continue;
            const std::size_t queued = references_.to_mirror.size();
            Result<std::string> copy = included_script(command.name, words[1].text);
            if (!copy) return std::unexpected(std::move(copy.error()));
            edits.push_back({words[1], std::move(*copy)});
            if (references_.to_mirror.size() > queued) {
                included_lines(references_.to_mirror.back(), block.state);
            }
        }
        apply_word_edits(line, std::move(edits));
    }
    return {};
}

}  // namespace ambimod::qc_detail
