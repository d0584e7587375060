#pragma once

// The names of a head's face as the face lines of `$model` blocks declare them. A face name
// takes its twin's name in the mirrored copy only when the twin is declared in the same set:
// eyeballs, flex descriptors (the shapes and the values the rules compute) and controllers (the
// sliders the game and the face editors set). Controllers keep their anatomical meaning:
// `left_corner_puller` moves the copy's left corner, which is the image of the original's right
// one, so the rules read each twin in the place of the other.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/mirror_transform.hpp"

namespace ambimod {

enum class FaceSet { eyeballs, descriptors, controllers };

/// Every face name of the model, ASCII-lower-cased as the compiler compares them.
struct FaceNames {
    std::unordered_set<std::string> eyeballs;
    /// `flex` names, both halves of each `flexpair`, eyelid names and the three each derives,
    /// `localvar` names, `mouth` names, rule targets and "default".
    std::unordered_set<std::string> descriptors;
    std::unordered_set<std::string> controllers;
    /// The halves N+"R" and N+"L" of each `flexpair N`, each to the other: twins whatever N ends
    /// in ("AU10CR" and "AU10CL").
    std::unordered_map<std::string, std::string> pair_halves;
    /// Each controller's range (0 1 unless declared); the last declaration counts.
    std::unordered_map<std::string, std::array<float, 2>> ranges;
    /// Whether a `$model` block has any face line.
    bool any = false;
};

/// Adds the names that the lines of one `$model` block declare.
void gather_face_lines(const std::vector<std::string>& lines, FaceNames& names);

/// The name in the mirrored copy: its twin (side parts exchanged in their own letter case) when
/// the twin is declared in `set`, else the name itself.
std::string mirrored_face_name(std::string_view name, FaceSet set, const FaceNames& names);

/// Whether a controller is a signed left–right value (`eyes_rightleft`, `jaw_sideways`,
/// `head_tilt`): a name part `rightleft`, `leftright`, `sideways` or `tilt` and a range
/// symmetric about 0. The copy reads it negated.
bool is_signed_controller(std::string_view name, const FaceNames& names);

/// A flex rule line (`%target = expression`) of the mirrored copy: the target and every
/// `%descriptor` by the descriptor set, every controller by the controller set, a signed
/// controller as `(-name)`. Identifiers are found as the compiler's expression reader finds
/// them, not by blanks; what follows `;`, `#` or `//` stays as written.
struct MirroredRule {
    std::string text;
    /// The controllers the copy's rule reads in place of another one's, as written there.
    std::vector<std::string> swapped_controllers;
};
MirroredRule mirrored_flex_rule(std::string_view line, const FaceNames& names);

/// The text after the number of a flex file's "time" line with the shape name of its `# name`
/// comment mirrored as a descriptor; any other text stays.
std::string mirrored_shape_comment(std::string_view rest_of_line, const FaceNames& names);

/// Whether the face mirrors exactly across the plane: only the plane x = 0 does, as the compiler
/// splits shapes by the raw x of the flex file and lifts lids along the model's up.
bool face_plane_exact(const MirrorPlane& plane);

}  // namespace ambimod
