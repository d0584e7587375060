/*
 * Collects into a ModelContext what scripts and meshes say about the model as a whole.
 * gather_script takes in a script's macros first, then walks its commands with macro calls
 * expanded and sorts names, pose ranges and transform settings into the context. Facts about the
 * compile transform pile up in transform_sources, and compile_transform derives the result anew
 * from all of them whenever gather_script or note_source_compiler has run. gather_mesh adds bone
 * names, parents and rest poses, and what an earlier mesh said about a bone stands. Bone, macro,
 * sequence and pose parameter names are lower-cased before they are stored.
 */
#include "run/model_gathering.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "qc/macros.hpp"
#include "qc/sequence_options.hpp"

namespace ambimod {
namespace {

// World frames of a skeleton frame's bones: each local pose composed onto its parent's frame.
class WorldFrames {
  public:
    // The first node and the first pose of an id count. Poses are held by pointer, so the frame
    // must outlive this object.
    WorldFrames(const std::vector<SmdNode>& nodes, const SmdFrame& frame) {
        for (const SmdNode& node : nodes) parents_.try_emplace(node.id, node.parent_id);
        for (const SmdBonePose& pose : frame.poses) locals_.try_emplace(pose.node_id, &pose);
    }

    // None when the bone or one of its ancestors has no pose in the frame, or the hierarchy
    // loops.
    std::optional<BoneFrame> of(std::int32_t id, std::size_t depth = 0) {
        if (auto known = frames_.find(id); known != frames_.end()) return known->second;
        auto local = locals_.find(id);
        // A chain without a loop passes each node id at most once, so a depth beyond the number of
        // ids means that the parents form a loop.
        if (local == locals_.end() || depth > parents_.size()) return std::nullopt;
        BoneFrame frame{euler_to_matrix(local->second->rotation), local->second->position};
        auto parent = parents_.find(id);
        // A negative parent, or one that names no node, makes the bone a root whose local pose is
        // already its world frame. A parent that exists but has no frame makes the result none.
        if (parent != parents_.end() && parent->second >= 0 && parents_.contains(parent->second)) {
            std::optional<BoneFrame> above = of(parent->second, depth + 1);
            if (!above) return std::nullopt;
            const Vec3 offset = rotate(above->rotation, frame.position);
            frame = {multiply(above->rotation, frame.rotation),
                     {offset.x + above->position.x, offset.y + above->position.y,
                      offset.z + above->position.z}};
        }
        // Only successes are remembered, so siblings share their ancestors' work while a bone
        // without a frame is tried again on each call.
        frames_.emplace(id, frame);
        return frame;
    }

  private:
    std::unordered_map<std::int32_t, std::int32_t> parents_;
    std::unordered_map<std::int32_t, const SmdBonePose*> locals_;
    std::unordered_map<std::int32_t, BoneFrame> frames_;
};

bool is_command(const QcCommand& command, std::string_view name) {
    return equals_ignoring_case(command.name, name);
}

// Commands that read a mesh or an animation: the compiler applies $origin and $scale only to
// the files it reads after them.
bool reads_model_file(const QcCommand& command) {
    if (is_command(command, "body") || is_command(command, "model") ||
        is_command(command, "sequence") || is_command(command, "animation")) {
        return true;
    }
    // A body group counts only if its block has a "studio" line, since otherwise it names no mesh
    // to read.
    if (!is_command(command, "bodygroup")) return false;
    for (const std::string& line : command.block) {
        const WordList words = word_list(line);
        if (!words.words.empty() && equals_ignoring_case(words.words[0], "studio")) return true;
    }
    return false;
}

// The options "angles" or "scale" of a sequence or animation turn or scale its files apart from
// the rest of the model.
std::string_view own_transform_option(const QcCommand& command) {
    // With fewer than two arguments there is no file after the name, so it is looked for in the
    // block and the words start at index 1, not 2.
    const bool file_in_block = command.args.size() < 2;
    const std::vector<SequenceWord> words =
        sequence_words(command, file_in_block ? 1 : 2, file_in_block);
    for (const SequenceOption& option : scan_sequence_words(words).options) {
        const std::string_view word = words[option.at].text;
        if (equals_ignoring_case(word, "angles")) return "angles";
        if (equals_ignoring_case(word, "scale")) return "scale";
    }
    // An empty view means neither option is present. The views returned are literals, because the
    // text in words dies with this call.
    return {};
}

// Settings are only recorded here, not judged, because the first model command may turn up in a
// script gathered later. Of several reasons the first is kept.
void gather_transform(const QcCommand& command, ScriptPlace place, TransformSources& sources) {
    const auto keep = [&](std::string reason) {
        if (sources.kept_by.empty()) sources.kept_by = std::move(reason);
    };
    if (is_command(command, "origin") || is_command(command, "scale")) {
        sources.settings.push_back({std::move(place), lower_ascii(command.name), command.args});
    } else if (is_command(command, "staticprop")) {
        sources.static_prop = true;
    } else if (is_command(command, "upaxis")) {
        keep("$upaxis turns the compiled model");
    } else if (reads_model_file(command)) {
        // The smallest place is wanted, not the first one seen: a script included by command 2 has
        // places such as {2, 0}, which come before {3} although they may be gathered afterwards.
        if (!sources.first_model || place < *sources.first_model) sources.first_model = place;
        if (is_command(command, "sequence") || is_command(command, "animation")) {
            if (!sources.first_sequence || place < *sources.first_sequence) {
                sources.first_sequence = place;
            }
            const std::string_view option = own_transform_option(command);
            if (!option.empty()) {
                keep("$" + lower_ascii(command.name) + " has its own " + std::string(option));
            }
        }
    }
}

// "$poseparameter P min max [wrap | loop L]": the first line for a name counts.
void gather_pose_parameter(const QcCommand& command, ModelContext& model) {
    if (command.args.size() < 3) return;
    PoseParameter& p = model.pose_parameters[lower_ascii(command.args[0])];
    const Result<float> low = read_number(command.args[1]);
    const Result<float> high = read_number(command.args[2]);
    // A line whose range does not read leaves declared unset, so a later line for the same name
    // can still count.
    if (p.declared || !low || !high) return;
    p.declared = true;
    p.low = *low;
    p.high = *high;
    for (std::size_t i = 3; i < command.args.size(); ++i) {
        // "wrap" loops over the whole range: -180 to 180 gives 360. If "loop" with a number
        // follows, it replaces this value.
        if (equals_ignoring_case(command.args[i], "wrap")) p.loop = *high - *low;
        if (!equals_ignoring_case(command.args[i], "loop") || i + 1 == command.args.size())
            continue;
        if (const Result<float> loop = read_number(command.args[i + 1])) p.loop = *loop;
    }
}

// Every "blend P a b" of a sequence widens P's range to take in a and b.
void gather_blends(const QcCommand& command, ModelContext& model) {
    const bool file_in_block = command.args.size() < 2;
    const std::vector<SequenceWord> words =
        sequence_words(command, file_in_block ? 1 : 2, file_in_block);
    for (const SequenceOption& option : scan_sequence_words(words).options) {
        // The name and the two ends sit at option.at + 1 to + 3, so an option with fewer arguments
        // must be passed over before they are indexed.
        if (option.arguments < 3 || !equals_ignoring_case(words[option.at].text, "blend")) continue;
        const Result<float> a = read_number(words[option.at + 2].text);
        const Result<float> b = read_number(words[option.at + 3].text);
        if (!a || !b) continue;
        PoseParameter& p = model.pose_parameters[lower_ascii(words[option.at + 1].text)];
        // The ends may be given in falling order: "blend P 45 -45" yields -45 and 45.
        const float low = std::min(*a, *b);
        const float high = std::max(*a, *b);
        // The first blend sets the range outright, so the fields' initial values never widen it.
        // Ends 10 and 30 followed by -5 and 20 give -5 to 30.
        p.blend_low = p.blended ? std::min(p.blend_low, low) : low;
        p.blend_high = p.blended ? std::max(p.blend_high, high) : high;
        p.blended = true;
    }
}

// All numbers, or none when one of them does not read.
std::optional<std::vector<float>> numbers(const std::vector<std::string>& args) {
    // No arguments give an empty list rather than none, so callers must check the count as well.
    std::vector<float> values;
    for (const std::string& arg : args) {
        Result<float> value = read_number(arg);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// Works from the recorded sources alone and starts afresh each time, so it can be repeated after
// every addition. A non-empty kept_by in the result carries the first reason found.
CompileTransform compile_transform(const TransformSources& sources) {
    CompileTransform transform;
    transform.static_prop = sources.static_prop;
    std::string kept_by = sources.kept_by;
    bool other_reason = !kept_by.empty();
    bool origin_before_sequences = false;
    // The text of later reasons is dropped, but their kind is still noted, because
    // origin_moves_sequences depends on there being no other kind.
    const auto keep = [&](std::string reason, bool moves_sequences = false) {
        if (moves_sequences) {
            origin_before_sequences = true;
        } else {
            other_reason = true;
        }
        if (kept_by.empty()) kept_by = std::move(reason);
    };
    std::size_t origins = 0, scales = 0;
    for (const TransformSources::Setting& setting : sources.settings) {
        const std::string command = "$" + setting.name;
        const bool origin = setting.name == "origin";
        // Counted before the numbers are read, so an unreadable setting still counts as a
        // repetition.
        ++(origin ? origins : scales);
        if (sources.first_model && *sources.first_model < setting.place) {
            // With a body at {0}, $origin at {1} and a sequence at {2}, the origin comes too late
            // for the body but in time for the sequence. A model without sequences is treated
            // alike.
            const bool before_sequences =
                origin && (!sources.first_sequence || setting.place < *sources.first_sequence);
            keep(command + " follows the first model or sequence command", before_sequences);
        }
        const std::optional<std::vector<float>> values = numbers(setting.args);
        // $origin needs three numbers and may have an angle as the fourth; $scale needs one. When
        // they are lacking, the transform keeps the values it had.
        if (!values || values->size() < (origin ? 3u : 1u)) {
            keep(command + " is not read as numbers");
            continue;
        }
        if (origin) {
            transform.origin = {(*values)[0], (*values)[1], (*values)[2]};
            if (values->size() >= 4) transform.angle = (*values)[3];
        } else {
            transform.scale = (*values)[0];
        }
    }
    if (origins > 1) keep("$origin is set more than once");
    if (scales > 1) keep("$scale is set more than once");
    const Vec3& o = transform.origin;
    // The two compilers apply an offset and a scale in different orders.
    if ((o.x != 0.0f || o.y != 0.0f || o.z != 0.0f) && transform.scale != 1.0f &&
        !sources.source_compiler) {
        keep("$origin has an offset and $scale is not 1");
    }
    // True only if a late $origin ahead of the sequences is the sole reason; a second $origin, for
    // instance, makes it false.
    transform.origin_moves_sequences = origin_before_sequences && !other_reason;
    transform.kept_by = std::move(kept_by);
    return transform;
}

// "bone parent x y z pitch yaw roll fx fy fz fpitch fyaw froll" with a fixup not all zero.
bool has_fixup(const QcCommand& definebone) {
    // Arguments 0 and 1 are the bone and its parent, 2 to 7 the pose and 8 to 13 the fixup, so a
    // shorter line has no complete fixup.
    if (definebone.args.size() < 14) return false;
    for (std::size_t i = 8; i < 14; ++i) {
        const Result<float> value = read_number(definebone.args[i]);
        if (value && *value != 0.0f) return true;
    }
    return false;
}

}  // namespace

void gather_script(const QcFile& read, ModelContext& model, const ScriptPlace& place) {
    for (const QcCommand& command : read.commands) {
        if (command.verbatim.empty()) continue;
        if (std::optional<NamedMacro> macro = read_macro(command)) {
            // The first definition of a name stays, across scripts too.
            model.macros.try_emplace(lower_ascii(macro->name), std::move(macro->macro));
        }
    }
    // The commands as the compiler reads them: each call replaced by its expansion.
    QcFile expanded;
    // Macros of scripts gathered earlier count here as well, so a script that defines none may
    // still have calls to expand. The copy is made only when there are macros.
    if (!model.macros.empty()) {
        expanded = read;
        expand_macro_calls(expanded, model.macros, &model.called_macros);
    }
    const QcFile& script = model.macros.empty() ? read : expanded;
    for (std::size_t i = 0; i < script.commands.size(); ++i) {
        const QcCommand& command = script.commands[i];
        ScriptPlace here = place;
        // The index counts commands after expansion, so the place given for an included script
        // must be counted the same way to compare correctly.
        here.push_back(i);
        gather_transform(command, std::move(here), model.transform_sources);
        if (is_command(command, "model")) gather_face_lines(command.block, model.face);
        // The transform and face lines are gathered above this check because commands such as
        // $staticprop matter without arguments.
        if (command.args.empty()) continue;
        const std::string first = lower_ascii(command.args[0]);
        if (is_command(command, "definebone")) {
            if (has_fixup(command)) model.fixed_up_bones.insert(first);
            model.bone_names.insert(first);
        } else if (is_command(command, "renamebone") && command.args.size() >= 2) {
            model.bone_names.insert(lower_ascii(command.args[1]));
        } else if (is_command(command, "jigglebone")) {
            model.jiggle_bones.insert(first);
        } else if (is_command(command, "attachment")) {
            // Attachment names keep their case, unlike the names stored around them.
            model.attachments.insert(command.args[0]);
        } else if (is_command(command, "poseparameter")) {
            gather_pose_parameter(command, model);
        } else if (is_command(command, "sequence") || is_command(command, "animation") ||
                   is_command(command, "declaresequence") ||
                   is_command(command, "declareanimation")) {
            model.sequence_names.insert(first);
            if (is_command(command, "sequence")) gather_blends(command, model);
        }
    }
    model.transform = compile_transform(model.transform_sources);
}

void note_source_compiler(ModelContext& model) {
    // The flag stays in the sources, so it also holds for scripts gathered later. The transform is
    // derived again because an offset together with a scale is no longer a reason.
    model.transform_sources.source_compiler = true;
    model.transform = compile_transform(model.transform_sources);
}

void gather_mesh(const SmdFile& mesh, ModelContext& model) {
    std::unordered_map<std::int32_t, const SmdNode*> first_with_id;
    for (const SmdNode& node : mesh.nodes) first_with_id.try_emplace(node.id, &node);
    for (const SmdNode& node : mesh.nodes) {
        std::string name = lower_ascii(node.name);
        if (!model.hierarchy.contains(name)) {
            // A negative parent, or one that names no node, is stored as an empty parent name.
            auto parent =
                node.parent_id < 0 ? first_with_id.end() : first_with_id.find(node.parent_id);
            model.hierarchy.emplace(name,
                                    BoneLink{node.name, parent == first_with_id.end()
                                                            ? std::string()
                                                            : lower_ascii(parent->second->name)});
        }
        model.bone_names.insert(std::move(name));
    }
    // A mesh without frames still contributes its names and parents above.
    if (mesh.skeleton.empty()) return;
    WorldFrames frames(mesh.nodes, mesh.skeleton.front());
    for (const SmdNode& node : mesh.nodes) {
        const std::string name = lower_ascii(node.name);
        // A bone that gets no frame here is left out, so a later mesh can still supply its rest
        // pose.
        if (model.rest_pose.contains(name)) continue;
        if (std::optional<BoneFrame> frame = frames.of(node.id))
            model.rest_pose.emplace(name, *frame);
    }
}

}  // namespace ambimod
