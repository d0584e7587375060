// Mirroring helper bones. Every value lies in the frame of a bone, and a mirrored bone's frame
// is M·W·F with F the bone's reflection (bone_frames.hpp): a rotation between the frames of bones
// a and b becomes F_a·R·F_b, a vector in the frame of bone a becomes F_a·v. The engine's helper
// solver weighs triggers by angles that this keeps and blends quaternions linearly, so the
// mirrored helper follows the mirrored control exactly.

#include "vrd/mirror.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "geometry/argument_numbers.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/numbers.hpp"
#include "geometry/side_names.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"

namespace ambimod {
namespace {

constexpr std::string_view vrd_module = "ambimod::vrd";

std::size_t index(Axis axis) {
    return static_cast<std::size_t>(axis);
}

bool all_zero(const VrdLine& line) {
    for (float v : line.values) {
        if (v != 0.0f) return false;
    }
    return true;
}

// The number `first + axis` negated as written.
void reflect_numbers(VrdLine& line, std::size_t first, Axis axis) {
    const std::size_t i = first + index(axis);
    line.words[i] = negated_text(line.words[i], line.values[i]);
    line.values[i] = positive_zero(-line.values[i]);
}

// Angles x y z (degrees) from `first` changed as F_left·R·F_right changes them.
void change_angles(VrdLine& line, std::size_t first, const AngleChange& change) {
    const Vec3 before{line.values[first], line.values[first + 1], line.values[first + 2]};
    change_angle_texts({&line.words[first], &line.words[first + 1], &line.words[first + 2]}, before,
                       change);
    const Vec3 after = apply_angle_change(before, change, 180.0f);
    line.values[first] = after.x;
    line.values[first + 1] = after.y;
    line.values[first + 2] = after.z;
}

// The model's bones as the compiler finds them from the short names of the file.
class Bones {
  public:
    explicit Bones(const ModelContext& model) : model_(model) {}

    // The bone (lower-cased) a name stands for: one named so that has no '.', else one whose
    // name ends in '.' and the name (the first in name order when several do).
    std::optional<std::string> find(std::string_view name) const {
        const std::string lower = lower_ascii(name);
        if (lower.find('.') == std::string::npos && model_.bone_names.contains(lower)) {
            return lower;
        }
        const std::string suffix = "." + lower;
        std::optional<std::string> found;
        for (const std::string& bone : model_.bone_names) {
            if (bone.ends_with(suffix) && (!found || bone < *found)) found = bone;
        }
        return found;
    }

    Axis reflection(std::string_view name) const {
        const std::optional<std::string> bone = find(name);
        return bone ? bone_reflection(&model_, *bone) : Axis::z;
    }

    // The name of the other side's bone when the model has it, else the name itself. Without
    // bones (a file mirrored alone) every name with a side takes the other.
    std::string mirrored(std::string_view name, std::string_view keyword) {
        std::string twin = twin_name(name);
        if (model_.bone_names.empty()) return twin;
        if (!find(name) && warned_.insert(lower_ascii(name)).second) {
            log_warn(vrd_module, std::string(keyword) + " names " + std::string(name) +
                                     ", which is no bone of the model");
        }
        if (twin != name && find(twin)) return twin;
        return std::string(name);
    }

  private:
    const ModelContext& model_;
    std::unordered_set<std::string> warned_;
};

class Mirror {
  public:
    Mirror(const VrdFile& file, const ModelContext& model)
        : file_(file), model_(model), bones_(model) {}

    VrdFile run() {
        for (std::size_t i = 0; i < file_.lines.size(); ++i) take(i);
        return std::move(out_);
    }

  private:
    // The reflections of the bones of the helper being read.
    struct Helper {
        std::string name;
        Axis parent = Axis::z, helper = Axis::z, control_parent = Axis::z, control = Axis::z;
    };

    // The reflections of the aim constraint being read.
    struct Aim {
        Axis bone = Axis::z, parent = Axis::z;
    };

    // The lines whose values the compiler carries from helper to helper, as last read.
    struct Carried {
        const VrdLine* position = nullptr;
        const VrdLine* rotate = nullptr;
        const VrdLine* joint = nullptr;
    };

    void take(std::size_t i) {
        const VrdLine& line = file_.lines[i];
        switch (line.kind) {
            case VrdKind::comment:
            case VrdKind::blank:
                out_.lines.push_back(line);
                break;
            case VrdKind::helper:
                start_helper(i);
                break;
            case VrdKind::display:
                display(line);
                break;
            case VrdKind::base_position:
                carried_.position = &line;
                if (helper_) write_position(line);
                break;
            case VrdKind::rotate_axis:
                carried_.rotate = &line;
                if (helper_) write_rotate_axis(line);
                break;
            case VrdKind::joint_orient:
                carried_.joint = &line;
                if (helper_) write_joint_orient(line);
                break;
            case VrdKind::trigger:
                trigger(line);
                break;
            case VrdKind::aim_constraint:
                start_aim(line);
                break;
            case VrdKind::aim_vector:
            case VrdKind::up_vector:
                push_reflected(line, aim_.bone);
                break;
            case VrdKind::aim_position:
                push_reflected(line, aim_.parent);
                break;
        }
    }

    void push_reflected(const VrdLine& line, Axis axis) {
        VrdLine copy = line;
        if (!all_zero(line)) reflect_numbers(copy, 0, axis);
        out_.lines.push_back(std::move(copy));
    }

    // The helper line, then the carried values its own lines before its first trigger do not
    // set again, mirrored with its frames.
    void start_helper(std::size_t at) {
        const VrdLine& line = file_.lines[at];
        const std::vector<std::string>& w = line.words;
        helper_ = Helper{w[0], bones_.reflection(w[1]), bones_.reflection(w[0]),
                         bones_.reflection(w[2]), bones_.reflection(w[3])};
        VrdLine copy = line;
        for (std::string& name : copy.words) name = bones_.mirrored(name, "<helper>");
        out_.lines.push_back(std::move(copy));

        bool position = false, rotate = false, joint = false;
        for (std::size_t i = at + 1; i < file_.lines.size(); ++i) {
            const VrdKind kind = file_.lines[i].kind;
            if (kind == VrdKind::trigger || kind == VrdKind::helper ||
                kind == VrdKind::aim_constraint) {
                break;
            }
            position = position || kind == VrdKind::base_position;
            rotate = rotate || kind == VrdKind::rotate_axis;
            joint = joint || kind == VrdKind::joint_orient;
        }
        if (!position && carried_.position) write_position(*carried_.position);
        if (!rotate && carried_.rotate && (!all_zero(*carried_.rotate) || rotate_written_)) {
            write_rotate_axis(*carried_.rotate);
        }
        if (!joint && carried_.joint && (!all_zero(*carried_.joint) || joint_written_)) {
            write_joint_orient(*carried_.joint);
        }
    }

    void write_position(const VrdLine& line) {
        VrdLine copy = line;
        copy.kind = VrdKind::base_position;
        if (!all_zero(line)) reflect_numbers(copy, 0, helper_->parent);
        out_.lines.push_back(std::move(copy));
    }

    void write_rotate_axis(const VrdLine& line) {
        rotate_written_ = !all_zero(line);
        write_conjugated(line, helper_->parent);
    }

    void write_joint_orient(const VrdLine& line) {
        joint_written_ = !all_zero(line);
        write_conjugated(line, helper_->helper);
    }

    // Angles of a rotation within one bone's frame: F·R·F.
    void write_conjugated(const VrdLine& line, Axis axis) {
        VrdLine copy = line;
        if (!all_zero(line)) change_angles(copy, 0, angle_change(axis, axis));
        out_.lines.push_back(std::move(copy));
    }

    // The compiler adds the control's position, scaled by the distance, to every trigger
    // position: in the helper's parent's frame, though the control lies in its own parent's.
    void display(const VrdLine& line) {
        out_.lines.push_back(line);
        if (helper_ && line.values[3] != 0.0f && helper_->parent != helper_->control_parent) {
            log_warn(vrd_module, "<display> of helper " + helper_->name +
                                     " moves its triggers by the control's position, whose frame "
                                     "mirrors unlike the helper's parent: the mirrored helper "
                                     "may differ");
        }
    }

    // "tol tx ty tz ax ay az px py pz": the control's angles relative to its parent, the
    // helper's relative to its parent, the helper's position there.
    void trigger(const VrdLine& line) {
        const Helper frames = helper_.value_or(Helper{});  // the reader puts triggers in helpers
        VrdLine copy = line;
        if (!all_zero(line)) {
            change_angles(copy, 1, angle_change(frames.control_parent, frames.control));
            change_angles(copy, 4, angle_change(frames.parent, frames.helper));
            reflect_numbers(copy, 7, frames.parent);
        }
        out_.lines.push_back(std::move(copy));
    }

    // "b p aim": an aim at an attachment keeps its name, as the attachment keeps its own.
    void start_aim(const VrdLine& line) {
        helper_.reset();
        aim_ = {bones_.reflection(line.words[0]), bones_.reflection(line.words[1])};
        VrdLine copy = line;
        copy.words[0] = bones_.mirrored(line.words[0], "<aimconstraint>");
        copy.words[1] = bones_.mirrored(line.words[1], "<aimconstraint>");
        if (!model_.attachments.contains(line.words[2])) {
            copy.words[2] = bones_.mirrored(line.words[2], "<aimconstraint>");
        }
        out_.lines.push_back(std::move(copy));
    }

    const VrdFile& file_;
    const ModelContext& model_;
    Bones bones_;
    VrdFile out_;
    std::optional<Helper> helper_;
    Aim aim_;
    Carried carried_;
    bool rotate_written_ = false;  // whether the last rotate axis written is not zero
    bool joint_written_ = false;   // whether the last joint orient written is not zero
};

}  // namespace

VrdFile mirror_vrd(const VrdFile& file, const ModelContext& model) {
    return Mirror(file, model).run();
}

}  // namespace ambimod
