/*
 * Generates SMD meshes and animations, and a QC script, as text in memory. The SMD generators draw
 * numbers from a seeded Random and append lines to a Text, which formats them and keeps the
 * running size. The two large ones share one skeleton and add whole triangles or frames until the
 * target size is reached, so the result ends a little past it. The order of draws is part of the
 * output: adding, removing or moving one changes what follows for the same seed.
 */
#include "smd_generator.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace ambimod::bench {
namespace {

// splitmix64: small, fast, and the same sequence everywhere (std distributions are not).
class Random {
  public:
    // Any seed will do, 0 included, because next() moves the state before using it.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // The state only steps by an odd constant, so it takes all 2^64 values before repeating.
        // The lines below mix a copy and leave the state alone.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /// An integer in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high) {
        // between(0, 99) has a span of 100. `high` must not be below `low`, and the range must not
        // cover all 64-bit values, for which the span would wrap to 0.
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<std::int64_t>(next() % span);
    }

    /// A double in [low, high) with 2^-53 steps; only +, * and exact conversions are used.
    double uniform(double low, double high) {
        // Dropping 11 bits leaves 53, as many as a double holds exactly, so `unit` never rounds up
        // to 1.
        const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
        return low + (high - low) * unit;
    }

  private:
    std::uint64_t state_;
};

constexpr double pi = 3.14159265358979;

// `parent` is an index into the same vector, with -1 for the root. Parents come before their
// children.
struct Bone {
    std::string name;
    int parent = -1;
    std::array<double, 3> offset{};    // relative to the parent
    std::array<double, 3> rotation{};  // rest angles in radians
    std::array<double, 3> world{};     // offsets summed along the chain, for placing vertices
};

// The usual biped of the engine's characters: pelvis, spine, neck and head, two arms with five
// three-part fingers, two legs. 53 bones.
std::vector<Bone> biped(Random& random) {
    std::vector<Bone> bones;
    // Appends a bone and returns its index for use as a parent. It reads the parent's world
    // position, so the parent must have been added already.
    auto add = [&](std::string name, int parent, std::array<double, 3> offset) {
        Bone bone;
        bone.name = "ValveBiped.Bip01_" + name;
        bone.parent = parent;
        bone.offset = offset;
        // Three draws a bone, so the order of the add calls decides which bone gets which angles.
        for (double& angle : bone.rotation) angle = random.uniform(-pi, pi);
        // World positions ignore the rotations and just sum the offsets: Spine lies at (0, 0.9,
        // 38.5 + 3.6 = 42.1).
        bone.world = offset;
        if (parent >= 0) {
            for (int i = 0; i < 3; ++i) bone.world[i] += bones[parent].world[i];
        }
        bones.push_back(bone);
        return static_cast<int>(bones.size()) - 1;
    };
    const int pelvis = add("Pelvis", -1, {0.0, 0.0, 38.5});
    const int spine = add("Spine", pelvis, {0.0, 0.9, 3.6});
    const int spine1 = add("Spine1", spine, {0.0, -0.2, 4.1});
    const int spine2 = add("Spine2", spine1, {0.0, -0.4, 4.3});
    const int spine4 = add("Spine4", spine2, {0.0, -0.6, 5.7});
    const int neck = add("Neck1", spine4, {0.0, 0.4, 3.3});
    add("Head1", neck, {0.0, -0.8, 3.2});
    for (const char side : {'L', 'R'}) {
        const std::string prefix = std::string(1, side) + "_";
        // The left side lies at positive x and the right side mirrors it.
        const double x = side == 'L' ? 1.0 : -1.0;
        const int clavicle = add(prefix + "Clavicle", spine4, {x * 1.2, 0.6, 3.9});
        const int upper = add(prefix + "UpperArm", clavicle, {x * 6.1, 0.2, -0.3});
        const int fore = add(prefix + "Forearm", upper, {x * 11.7, 0.0, -0.1});
        const int hand = add(prefix + "Hand", fore, {x * 11.5, 0.1, 0.0});
        for (int finger = 0; finger < 5; ++finger) {
            const std::string base = prefix + "Finger" + std::to_string(finger);
            // `parent` moves down the finger: the base hangs from the hand and each further part
            // from the one before. Finger 2 starts at y = 1.4 - 1.4 = 0 and z = -0.4 from the
            // hand.
            int parent = add(base, hand, {x * 3.4, 1.4 - 0.7 * finger, -0.2 * finger});
            parent = add(base + "1", parent, {x * 1.6, 0.0, 0.0});
            add(base + "2", parent, {x * 1.1, 0.0, 0.0});
        }
    }
    for (const char side : {'L', 'R'}) {
        const std::string prefix = std::string(1, side) + "_";
        const double x = side == 'L' ? 1.0 : -1.0;
        const int thigh = add(prefix + "Thigh", pelvis, {x * 3.9, 0.0, -0.1});
        const int calf = add(prefix + "Calf", thigh, {0.0, 0.0, -17.7});
        const int foot = add(prefix + "Foot", calf, {0.0, 0.0, -16.4});
        add(prefix + "Toe0", foot, {0.0, -5.6, -2.4});
    }
    return bones;
}

// Picked by index, so changing the order or number of names changes the mesh made from a given
// seed.
const std::array<std::string_view, 6> materials = {
    "body", "face", "hands_skin", "eyeball_l", "jacket_cloth", "boots",
};

// Appends the pieces of the text the way exporters print them.
class Text {
  public:
    Text(std::size_t reserve, Spacing spacing) : spacing_(spacing) { out_.reserve(reserve); }

    void put(std::string_view piece) { out_.append(piece); }
    void blank() { out_ += ' '; }
    // The gap between field groups: one or two blanks.
    void gap() { out_.append(spacing_ == Spacing::double_blank ? "  " : " "); }
    void crlf() { out_.append("\r\n"); }

    void integer(std::int64_t value) { out_.append(std::to_string(value)); }

    // Six decimals, as "%.6f" prints a double: a small negative value becomes "-0.000000".
    void fixed6(double value) {
        const double scaled = value * 1e6;
        // Works in whole millionths: 1.5 becomes 1500000. The scaled value must fit 64 bits, which
        // holds for magnitudes up to about 9.2e12.
        const std::int64_t micro = std::llround(scaled);
        // The second test catches values that round to zero from below: -0.0000004 scales to -0.4
        // and rounds to 0, yet still prints a minus sign.
        if (micro < 0 || (micro == 0 && scaled < 0)) out_ += '-';
        const std::uint64_t magnitude = static_cast<std::uint64_t>(micro < 0 ? -micro : micro);
        out_.append(std::to_string(magnitude / 1000000));
        out_ += '.';
        const std::string fraction = std::to_string(magnitude % 1000000);
        // Restores the leading zeros that to_string drops: 1.000042 leaves "42", which needs four
        // zeros in front.
        out_.append(6 - fraction.size(), '0');
        out_.append(fraction);
    }

    void vec3(const std::array<double, 3>& v) {
        fixed6(v[0]);
        blank();
        fixed6(v[1]);
        blank();
        fixed6(v[2]);
    }

    std::size_t size() const { return out_.size(); }
    // Moves the text out, so this is the last call on a Text.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
    Spacing spacing_;
};

// Leaves the skeleton section open; the caller adds the time blocks and the closing "end".
void header(Text& text, const std::vector<Bone>& bones) {
    text.put("version 1\r\nnodes\r\n");
    for (std::size_t i = 0; i < bones.size(); ++i) {
        text.integer(static_cast<std::int64_t>(i));
        text.put(" \"");
        text.put(bones[i].name);
        text.put("\" ");
        text.integer(bones[i].parent);
        text.crlf();
    }
    text.put("end\r\nskeleton\r\n");
}

void pose_line(Text& text, std::size_t bone, const std::array<double, 3>& position,
               const std::array<double, 3>& rotation) {
    text.integer(static_cast<std::int64_t>(bone));
    text.gap();
    text.vec3(position);
    text.gap();
    text.vec3(rotation);
    text.crlf();
}

// Draws points in a cube and keeps those within the unit ball, which favours no direction; scaling
// cube points directly would favour the corners. The number of draws varies from call to call.
std::array<double, 3> unit_vector(Random& random) {
    for (;;) {
        // A braced list is evaluated left to right, so x, y and z are drawn in a fixed order.
        // Function arguments would not guarantee that.
        const std::array<double, 3> v = {random.uniform(-1, 1), random.uniform(-1, 1),
                                         random.uniform(-1, 1)};
        const double length_squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // Also rejects points closer than 0.1 to the centre, which keeps the division below well
        // away from zero.
        if (length_squared < 0.01 || length_squared > 1.0) continue;
        const double length = std::sqrt(length_squared);  // correctly rounded everywhere
        return {v[0] / length, v[1] / length, v[2] / length};
    }
}

// Bones that share skin with `bone`: itself, its parent and its children.
std::vector<std::vector<int>> neighbours(const std::vector<Bone>& bones) {
    std::vector<std::vector<int>> out(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // The bone itself goes in first, and vertex_line depends on that. Its parent follows, then
        // its children as the loop reaches them.
        out[i].push_back(static_cast<int>(i));
        if (bones[i].parent >= 0) {
            out[i].push_back(bones[i].parent);
            out[bones[i].parent].push_back(static_cast<int>(i));
        }
    }
    return out;
}

// The geometry of a vertex line after its bone: position, a unit normal and uv, each group set
// apart as the spacing says.
void vertex_geometry(Text& text, Random& random, const std::array<double, 3>& position) {
    // Begins with a gap and ends without a blank, so the caller writes the bone before it and any
    // separator after it.
    text.gap();
    text.vec3(position);
    text.gap();
    text.vec3(unit_vector(random));
    text.gap();
    text.fixed6(random.uniform(0, 1));
    text.blank();
    text.fixed6(random.uniform(0, 1));
}

void vertex_line(Text& text, Random& random, const std::vector<Bone>& bones,
                 const std::vector<std::vector<int>>& near, int bone) {
    // Most vertices follow one or two bones; some blend three or four.
    const std::int64_t roll = random.between(0, 99);
    // Out of 100 rolls, 40 give one link, 35 two, 15 three and 10 four.
    const std::size_t wanted = roll < 40 ? 1 : roll < 75 ? 2 : roll < 90 ? 3 : 4;
    std::vector<int> links;
    for (int candidate : near[bone]) {
        if (links.size() < wanted) links.push_back(candidate);
    }
    // Fills up with random bones when there are too few neighbours. Head1 has only itself and
    // Neck1, so four links need two more, and a draw may repeat a bone already in the list.
    while (links.size() < wanted) {
        links.push_back(static_cast<int>(random.between(0, bones.size() - 1)));
    }
    std::array<double, 3> position = bones[bone].world;
    for (double& p : position) p += random.uniform(-4.0, 4.0);

    // The front link is `bone` itself, since near[bone] starts with it and at least one link is
    // wanted.
    text.integer(links.front());
    vertex_geometry(text, random, position);
    text.blank();
    text.integer(static_cast<std::int64_t>(links.size()));
    // Weights in millionths that add up to exactly one.
    std::int64_t left = 1000000;
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Each link but the last takes a quarter to three quarters of what is left, and the last
        // takes the rest. Three links might get 600000, then 100000 of the remaining 400000, then
        // 300000. Something always remains: with four links the last gets at least 15625.
        const std::int64_t weight =
            i + 1 == links.size() ? left : random.between(left / 4, left * 3 / 4);
        left -= weight;
        text.blank();
        text.integer(links[i]);
        text.blank();
        // fixed6 rounds back to the same whole number of millionths, so the printed weights keep
        // their exact sum.
        text.fixed6(static_cast<double>(weight) / 1e6);
    }
    text.crlf();
}

// A smooth periodic motion in [-1, 1] built from +, * only, so every machine agrees.
double wave(std::int64_t tick, std::int64_t period) {
    // `tick` must not be negative. With a period of 20, ticks 0, 5, 10 and 15 give 0, 1, 0 and -1:
    // two parabolas that meet at zero.
    const double u = static_cast<double>(tick % period) / static_cast<double>(period);
    return u < 0.5 ? 8.0 * u * (1.0 - 2.0 * u) : -8.0 * (u - 0.5) * (1.0 - 2.0 * (u - 0.5));
}

}  // namespace

std::string generate_mesh(const GeneratorOptions& options) {
    Random random(options.seed);
    const std::vector<Bone> bones = biped(random);
    const std::vector<std::vector<int>> near = neighbours(bones);
    // The extra 4096 bytes leave room for the block that crosses the target and the closing line.
    Text text(options.target_bytes + 4096, options.spacing);
    header(text, bones);
    text.put("time 0\r\n");
    for (std::size_t i = 0; i < bones.size(); ++i) {
        pose_line(text, i, bones[i].offset, bones[i].rotation);
    }
    text.put("end\r\ntriangles\r\n");
    // The size is tested only between triangles, so none is cut short. A target smaller than the
    // skeleton text leaves the triangles section empty.
    while (text.size() < options.target_bytes) {
        const auto material = random.between(0, materials.size() - 1);
        text.put(materials[static_cast<std::size_t>(material)]);
        text.crlf();
        // One bone for all three corners keeps them together, each within 4 units of its world
        // position on every axis.
        const int bone = static_cast<int>(random.between(0, bones.size() - 1));
        for (int i = 0; i < 3; ++i) vertex_line(text, random, bones, near, bone);
    }
    text.put("end\r\n");
    return text.take();
}

std::string generate_animation(const GeneratorOptions& options) {
    Random random(options.seed);
    const std::vector<Bone> bones = biped(random);
    // Each bone swings around its rest pose with its own period and phase.
    struct Motion {
        std::int64_t period, phase;
        std::array<double, 3> swing;
    };
    std::vector<Motion> motions;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // All draws happen before the first frame, so the target size affects only the number of
        // frames, not the motion.
        motions.push_back(
            {random.between(20, 90),
             random.between(0, 89),
             {random.uniform(0, 0.6), random.uniform(0, 0.6), random.uniform(0, 0.6)}});
    }
    Text text(options.target_bytes + 4096, options.spacing);
    header(text, bones);
    // A frame always lists all bones, as the size is tested only between frames.
    for (std::int64_t frame = 0; text.size() < options.target_bytes; ++frame) {
        text.put("time ");
        text.integer(frame);
        text.crlf();
        for (std::size_t i = 0; i < bones.size(); ++i) {
            const Motion& motion = motions[i];
            // The phase shifts where in its period a bone starts. It is never negative, as wave
            // requires.
            const double w = wave(frame + motion.phase, motion.period);
            std::array<double, 3> position = bones[i].offset;
            if (bones[i].parent < 0) {
                // The root walks forward and bobs; every other bone keeps its length.
                position[1] += 0.35 * static_cast<double>(frame);
                position[2] += 1.5 * w;
            }
            std::array<double, 3> rotation = bones[i].rotation;
            // Each axis swings at most 0.6 radians either way from the rest angle: a rest of 1.0
            // with a swing of 0.5 runs from 0.5 to 1.5.
            for (int axis = 0; axis < 3; ++axis) rotation[axis] += motion.swing[axis] * w;
            pose_line(text, i, position, rotation);
        }
    }
    text.put("end\r\n");
    return text.take();
}

// A complete mesh of two bones and four triangles, small enough that handling a part outweighs
// reading its numbers. Positions are drawn directly, without the biped.
std::string generate_tiny_mesh(std::uint64_t seed) {
    Random random(seed);
    Text text(1024, Spacing::double_blank);
    text.put("version 1\r\nnodes\r\n0 \"root\" -1\r\n1 \"ValveBiped.Bip01_L_Hand\" 0\r\nend\r\n");
    text.put("skeleton\r\ntime 0\r\n");
    pose_line(text, 0, {0, 0, 0}, {0, 0, 0});
    pose_line(text, 1, {random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(0, 9)},
              {random.uniform(-pi, pi), random.uniform(-pi, pi), random.uniform(-pi, pi)});
    text.put("end\r\ntriangles\r\n");
    for (int t = 0; t < 4; ++t) {
        text.put("hand\r\n");
        for (int v = 0; v < 3; ++v) {
            // The vertex's bone, index 1 in the nodes above.
            text.put("1");
            const std::array<double, 3> position = {random.uniform(-5, 5), random.uniform(-5, 5),
                                                    random.uniform(0, 9)};
            vertex_geometry(text, random, position);
            // One link, to bone 1, with the full weight.
            text.put(" 1 1 1.000000");
            text.crlf();
        }
    }
    text.put("end\r\n");
    return text.take();
}

// The part paths must match the files that write_script in generate_smd creates beside the script.
// A count of 0 leaves only the $modelname line.
std::string generate_script(std::size_t count) {
    std::string out = "$modelname \"bench/many_parts.mdl\"\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        out += "$body part" + index + " \"parts/part" + index + ".smd\"\r\n";
    }
    return out;
}

}  // namespace ambimod::bench
