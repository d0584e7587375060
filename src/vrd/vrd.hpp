#pragma once

// Helper bones (`.vrd` files, extended mode): the quaternion-interpolated helpers and aim
// constraints that a script's $proceduralbones names. The file is line based: each line is a
// comment (`//` in column 0), blank, or a keyword and its words.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "io/error.hpp"
#include "io/output_stream.hpp"

namespace ambimod {

enum class VrdKind {
    comment,         ///< the whole line, kept as read
    blank,           ///< nothing but blanks
    helper,          ///< `<helper> h p q c`: helper, its parent, the control's parent, the control
    display,         ///< `<display> sx sy sz dist`
    base_position,   ///< `<basepos> x y z` of the helpers (carried from helper to helper)
    rotate_axis,     ///< `<rotateaxis> x y z` (carried from helper to helper)
    joint_orient,    ///< `<jointorient> x y z` (carried from helper to helper)
    trigger,         ///< `<trigger> tol tx ty tz ax ay az px py pz`
    aim_constraint,  ///< `<aimconstraint> b p aim`: the bone, its parent, what it aims at
    aim_vector,      ///< `<aimvector> x y z`, in the aiming bone's frame
    up_vector,       ///< `<upvector> x y z`, in the aiming bone's frame
    aim_position,    ///< `<basepos> x y z` of an aim constraint, in its parent's frame
};

struct VrdLine {
    VrdKind kind = VrdKind::blank;
    /// The words after the keyword as written: bone names, or numbers. A comment's whole line.
    std::vector<std::string> words;
    /// What the words read as, for a line of numbers; empty otherwise.
    std::vector<float> values;
    std::size_t line = 0;  ///< 1-based, where it was read
};

struct VrdFile {
    std::vector<VrdLine> lines;
    LineEnds line_ends = {};  ///< how the copy ends its lines: as the file read
};

/// Reads a helper bone file whose lines end in CR LF (the end of the text ends the last line).
/// Errors, with the line: "Could not parse VRD file: " and "unknown line <word>", "<helper>
/// takes 4 names, not N" (and the like for each keyword), "<trigger> number <word> does not
/// read" (the number reader's message as cause), "<trigger> does not follow a <helper>",
/// "<aimvector> does not follow an <aimconstraint>" (and the like for `<upvector>`, and for
/// `<trigger>` and `<display>` outside a helper).
Result<VrdFile> parse_vrd(std::string_view text);

/// The keyword of a line of words (`<helper>`, …); empty for comments and blank lines.
std::string_view vrd_keyword(VrdKind kind);

/// Writes every line back as its keyword and words with single blanks, each line ended as
/// `VrdFile::line_ends` says (by default CR LF).
Result<void> write_vrd(OutputStream& out, const VrdFile& file);

}  // namespace ambimod
