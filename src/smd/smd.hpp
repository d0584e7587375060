#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/line_rules.hpp"
#include "geometry/vectors.hpp"
#include "io/error.hpp"
#include "io/mode.hpp"
#include "io/output_stream.hpp"
#include "smd/links.hpp"

namespace ambimod {

struct SmdNode {
    std::int32_t id = 0;
    std::string name;
    std::int32_t parent_id = 0;
};

struct SmdBonePose {
    std::int32_t node_id = 0;
    Vec3 position;
    Vec3 rotation;  ///< angles about x, y and z in radians
};

struct SmdFrame {
    std::int32_t time = 0;
    std::vector<SmdBonePose> poses;
};

struct SmdVertex {
    std::int32_t parent_bone = 0;
    Vec3 position;
    Vec3 normal;
    Uv uv;
    SmdLinks links;  ///< empty without a link part or with a count of 0
};

struct SmdTriangle {
    std::string material;
    std::array<SmdVertex, 3> vertices;
};

/// One vertex of a flex frame; `vertex` numbers the vertices of the file's own first frame.
struct SmdFlexVertex {
    std::int32_t vertex = 0;
    Vec3 position;
    Vec3 normal;
};

struct SmdFlexFrame {
    std::int32_t time = 0;
    std::vector<SmdFlexVertex> vertices;
    /// Extended mode: the text after the number on the "time" line, without its line end
    /// (" # Key 1": editors name the shape key after that comment); empty when only blanks.
    std::string rest_of_line = {};
};

struct SmdFile {
    std::uint32_t version = 0;
    std::vector<SmdNode> nodes;
    std::vector<SmdFrame> skeleton;
    std::vector<SmdTriangle> triangles;
    std::vector<SmdFlexFrame> vertex_animation;  ///< flex files only; empty in an SMD
    /// Extended mode, flex files only: the rest of each skeleton frame's "time" line, as
    /// `SmdFlexFrame::rest_of_line` (editors write the shape names there too).
    std::vector<std::string> skeleton_rests = {};
    /// How the copy ends its lines (extended mode: as the file read; else the canonical CR LF).
    LineEnds line_ends = {};
};

/// Reads the whole text of an SMD file. Errors read "Could not parse SMD file: " and the failed
/// check: "Tag", "Space", "Digit", "CrLf", "Float", or "<keyword> block is incomplete at line N";
/// `Error::line` is the line of the version line, of the bad number, or N. In extended mode a
/// triangle's material is its whole line without the blanks around it, and without the quotes
/// when they enclose the whole line.
Result<SmdFile> parse_smd(std::string_view text, Mode mode = Mode::classic);

/// Reads a flex file (VTA): the SMD layout, then a "vertexanimation" block after the triangles or
/// in their place, of "time N" frames whose lines are a vertex number, a position and a normal.
/// The block follows the rules of the other blocks; errors are those of parse_smd. In extended
/// mode every frame, of the skeleton and of the block, keeps the rest of its "time" line.
Result<SmdFile> parse_vta(std::string_view text, Mode mode);

/// Reads only the version, the nodes and the first skeleton frame of an SMD or VTA file, by the
/// rules of parse_smd; the text after the first frame is not read.
Result<SmdFile> parse_smd_rest_pose(std::string_view text, Mode mode);

/// Writes the model in the canonical layout (one space between fields, node names quoted, empty
/// blocks left out; a flex file's frames in a "vertexanimation" block after the triangles), its
/// lines ended as `SmdFile::line_ends` says (by default CR LF after every line); stops at the
/// first failed write.
Result<void> write_smd(OutputStream& out, const SmdFile& model);

}  // namespace ambimod
