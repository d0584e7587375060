// Bone names of script commands.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/side_names.hpp"
#include "io/ascii.hpp"
#include "qc/command_mirror.hpp"

namespace ambimod::qc_detail {
namespace {

using Words = std::vector<std::string_view>;

// The positions of the words that name bones in the options of a $sequence, an $animation or a
// $cmdlist line: "ikrule <chain> … touch <bone>" wherever it stands, "alignbone"/"alignboneto" and
// the two words after them (the one that is not a bone keeps its name), "counterrotate <bone>",
// "counterrotateto p y r <bone>", "localhierarchy <bone> <parent>".
std::vector<std::size_t> option_bones(const Words& words) {
    std::vector<std::size_t> bones;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string option = lower_ascii(words[i]);
        if (option == "touch") {  // only an ikrule has it
            bones.push_back(i + 1);
        } else if (option == "alignbone" || option == "alignboneto" || option == "localhierarchy") {
            bones.insert(bones.end(), {i + 1, i + 2});
        } else if (option == "counterrotate") {
            bones.push_back(i + 1);
        } else if (option == "counterrotateto") {
            bones.push_back(i + 4);
        }
    }
    return bones;
}

// The bone of every bone–weight pair; a "posweight" word stands before a pair and stays.
std::vector<std::size_t> weight_list_bones(const Words& words) {
    std::vector<std::size_t> bones;
    for (std::size_t i = 0; i < words.size();) {
        if (equals_ignoring_case(words[i], "posweight")) {
            ++i;
            continue;
        }
        bones.push_back(i);
        i += 2;
    }
    return bones;
}

bool is_brace(std::string_view word) {
    return word == "{" || word == "}";
}

}  // namespace

std::string CommandMirror::bone_name(std::string_view name) const {
    return mirrored_bone_name(name, model());
}

void CommandMirror::rename_bones_in_line(std::string& line, const BonePicker& pick) const {
    // Words are read from the line as it was; the edits go into the line itself.
    const std::string original = line;
    std::vector<LineWord> words = leading_words(original, original.size());
    std::erase_if(words, [](const LineWord& w) { return is_brace(w.text); });
    Words texts;
    for (const LineWord& w : words) texts.push_back(w.text);
    std::vector<std::size_t> bones = pick(texts);
    std::erase_if(bones, [&](std::size_t i) { return i >= words.size(); });
    // Back to front, so that the places of the words before stay valid.
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    for (auto i = bones.rbegin(); i != bones.rend(); ++i) {
        replace_word(line, words[*i], bone_name(words[*i].text));
    }
}

void CommandMirror::rename_bones_in_arguments(QcCommand& command, std::size_t first,
                                              const BonePicker& pick) const {
    Words texts;
    std::vector<std::size_t> places;
    for (std::size_t i = first; i < command.args.size(); ++i) {
        if (command.args[i].starts_with('{')) {
            rename_bones_in_line(command.args[i], pick);
            continue;
        }
        texts.push_back(command.args[i]);
        places.push_back(i);
    }
    for (std::size_t i : pick(texts)) {
        if (i < places.size()) command.args[places[i]] = bone_name(command.args[places[i]]);
    }
    for (std::string& line : command.block) rename_bones_in_line(line, pick);
}

void CommandMirror::rename_block_bones(QcCommand& command, std::string_view keyword,
                                       std::initializer_list<std::size_t> positions) const {
    for (std::string& line : command.block) {
        const std::vector<LineWord> words = leading_words(line, 1);
        if (words.empty() || !equals_ignoring_case(words[0].text, keyword)) continue;
        rename_bones_in_line(line, [&positions](const Words&) {
            return std::vector<std::size_t>(positions.begin(), positions.end());
        });
    }
}

Result<void> CommandMirror::bone_in_first(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    return {};
}

Result<void> CommandMirror::bones_in_first_two(QcCommand& command) {
    command.args[0] = bone_name(command.args[0]);
    command.args[1] = bone_name(command.args[1]);
    return {};
}

Result<void> CommandMirror::bone_in_second(QcCommand& command) {
    command.args[1] = bone_name(command.args[1]);
    return {};
}

Result<void> CommandMirror::every_bone(QcCommand& command) {
    for (std::string& argument : command.args) argument = bone_name(argument);
    return {};
}

Result<void> CommandMirror::weight_list(QcCommand& command) {
    rename_bones_in_arguments(command, 1, weight_list_bones);
    return {};
}

Result<void> CommandMirror::default_weight_list(QcCommand& command) {
    rename_bones_in_arguments(command, 0, weight_list_bones);
    return {};
}

Result<void> CommandMirror::command_list(QcCommand& command) {
    rename_bones_in_arguments(command, 1, option_bones);
    return {};
}

void CommandMirror::option_bone_names(QcCommand& command) const {
    if (extended()) rename_bones_in_arguments(command, 2, option_bones);
}

// The mesh, then the joints of the physics model, named in its block.
Result<void> CommandMirror::collision_model(QcCommand& command) {
    if (Result<void> done = mesh_in_first(command); !done) return done;
    if (!extended()) return {};
    joint_constraints(command);
    for (std::string_view keyword :
         {"$jointrotdamping", "$jointdamping", "$jointinertia", "$jointmassbias", "$rootbone",
          "$jointskip", "$jointsurfaceprop", "$jointcontents"}) {
        rename_block_bones(command, keyword, {1});
    }
    for (std::string_view keyword : {"$jointmerge", "$jointcollide"}) {
        rename_block_bones(command, keyword, {1, 2});
    }
    return {};
}

}  // namespace ambimod::qc_detail
