/*
 * Builds a synthetic DMX model as a flat list of elements that refer to one another by list index,
 * then encodes the whole list with one call at the end. An element has to be added before another
 * can point to it, since adding it is what yields its index. Skeleton, meshes and animation are
 * added in that order and draw their floats from one generator, so an extra or moved draw changes
 * all later random values. Sizes are worked out beforehand from bytes per vertex and per key, not
 * measured.
 */
#include "dmx_generator.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/dmx_builder.hpp"

namespace ambimod::bench {

namespace {

using testing::le32;
using testing::TestDmxAttribute;
using testing::TestDmxElement;

// A linear congruential generator modulo 2^64; the unsigned wrap-around is the modulus. The seed
// is fixed, so each Builder starts the same sequence.
class Random {
  public:
    float next(float low, float high) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        // Takes the top 24 bits, the best mixed ones in this kind of generator. A float holds 24
        // bits exactly, so unit stays below 1: at most 16777215 / 16777216.
        const auto unit = static_cast<float>(state_ >> 40) / static_cast<float>(1u << 24);
        return low + (high - low) * unit;
    }

  private:
    std::uint64_t state_ = 0x2545f4914f6cdd1du;
};

// Appends the bit pattern of the float, so 1.0f goes out as 0x3f800000. The memcpy is the legal
// way to read those bits; a pointer cast would break the aliasing rules.
void add_float(std::string& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    out += le32(bits);
}

// Payload of an element array: the item count, then one element index per item. A single reference
// to element 7 becomes the two words 1 and 7.
std::string references(const std::vector<std::int32_t>& items) {
    std::string out = le32(static_cast<std::uint32_t>(items.size()));
    for (std::int32_t item : items) out += le32(static_cast<std::uint32_t>(item));
    return out;
}

// Elements are only appended, so an index returned by add stays valid. A C++ reference into
// `elements` does not, because the next add may move the storage.
struct Builder {
    std::vector<TestDmxElement> elements;
    Random random;

    std::int32_t add(std::string type, std::string name) {
        elements.push_back({std::move(type), std::move(name), {}});
        return static_cast<std::int32_t>(elements.size() - 1);
    }
    // `element` must be an index that add returned; it is not checked.
    void attribute(std::int32_t element, std::string name, DmxType type, std::string payload) {
        elements[static_cast<std::size_t>(element)].attributes.push_back(
            {std::move(name), type, std::move(payload)});
    }
    void reference(std::int32_t element, std::string name, std::int32_t target) {
        attribute(element, std::move(name), DmxType::element,
                  le32(static_cast<std::uint32_t>(target)));
    }
    // The leading count is in items, not floats: 20000 items of 3 components write the count 20000
    // and then 60000 floats.
    std::string floats(std::size_t items, std::size_t components, float low, float high) {
        std::string out = le32(static_cast<std::uint32_t>(items));
        out.reserve(4 + items * components * 4);
        for (std::size_t i = 0; i < items * components; ++i) add_float(out, random.next(low, high));
        return out;
    }
    std::int32_t transform(const std::string& name) {
        const std::int32_t t = add("DmeTransform", name);
        std::string position;
        for (int i = 0; i < 3; ++i) add_float(position, random.next(-10.0f, 10.0f));
        attribute(t, "position", DmxType::vector3, position);
        std::string orientation;
        // The identity rotation, written x, y, z, w. It takes no random draws; only the position
        // does.
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f}) add_float(orientation, v);
        attribute(t, "orientation", DmxType::quaternion, orientation);
        return t;
    }
};

constexpr int joint_count = 53;
constexpr std::size_t vertices_per_mesh = 20000;

// Adds one mesh with its vertex data, face set and material, and appends its DmeDag to `children`.
// The caller writes that list into the model once all meshes are there.
void add_mesh(Builder& b, std::vector<std::int32_t>& children, int index) {
    const std::string name = "mesh_" + std::to_string(index);
    const std::int32_t dag = b.add("DmeDag", name);
    children.push_back(dag);
    b.reference(dag, "transform", b.transform(name));
    const std::int32_t mesh = b.add("DmeMesh", name);
    b.reference(dag, "shape", mesh);
    const std::int32_t data = b.add("DmeVertexData", "bind");
    b.reference(mesh, "bindState", data);
    const std::size_t v = vertices_per_mesh;
    // Two triangles a vertex make 40000 triangles and 120000 corners.
    const std::size_t triangles = 2 * v;
    TestDmxAttribute format{
        "vertexFormat",
        DmxType::string_array,
        "",
        {"positions", "normals", "textureCoordinates", "jointWeights", "jointIndices"}};
    // The values of a string array travel in the attribute's list of strings, not in the payload,
    // so this one bypasses attribute().
    b.elements[static_cast<std::size_t>(data)].attributes.push_back(format);
    // Three joints a vertex; the weight and index arrays below must therefore hold v * 3 entries
    // each.
    b.attribute(data, "jointCount", DmxType::int32, le32(3));
    b.attribute(data, "positions", DmxType::vector3_array, b.floats(v, 3, -50.0f, 50.0f));
    b.attribute(data, "normals", DmxType::vector3_array, b.floats(v, 3, -1.0f, 1.0f));
    b.attribute(data, "textureCoordinates", DmxType::vector2_array, b.floats(v, 2, 0.0f, 1.0f));
    b.attribute(data, "jointWeights", DmxType::float32_array, b.floats(v * 3, 1, 0.0f, 1.0f));
    std::string joints = le32(static_cast<std::uint32_t>(v * 3));
    // Cycles through the joints: vertex 0 gets 0, 1, 2 and vertex 17 gets 51, 52, 0. The modulus
    // keeps each index inside the skeleton.
    for (std::size_t i = 0; i < v * 3; ++i)
        joints += le32(static_cast<std::uint32_t>(i % joint_count));
    b.attribute(data, "jointIndices", DmxType::int32_array, joints);
    std::string indices = le32(static_cast<std::uint32_t>(triangles * 3));
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        // Scatters the corners over the vertices: 0, 7919, 15838, 3757 and so on. 7919 shares no
        // factor with 20000, so each run of 20000 corners visits each vertex once.
        indices += le32(static_cast<std::uint32_t>((i * 7919) % v));
    }
    for (const char* field : {"positionsIndices", "normalsIndices", "textureCoordinatesIndices"}) {
        b.attribute(data, field, DmxType::int32_array, indices);
    }
    const std::int32_t face_set = b.add("DmeFaceSet", name + "_faces");
    b.attribute(mesh, "faceSets", DmxType::element_array, references({face_set}));
    std::string faces = le32(static_cast<std::uint32_t>(triangles * 4));
    for (std::size_t t = 0; t < triangles; ++t) {
        // Faces number the corners, which are positions in the index arrays above, not vertices.
        // Each triangle is three corners and an end mark of all one bits, so triangle 1 is 3, 4,
        // 5, 0xffffffff.
        for (std::size_t k = 0; k < 3; ++k) faces += le32(static_cast<std::uint32_t>(3 * t + k));
        faces += le32(0xffffffffu);
    }
    b.attribute(face_set, "faces", DmxType::int32_array, faces);
    const std::int32_t material = b.add("DmeMaterial", "skin");
    b.reference(face_set, "material", material);
}

}  // namespace

std::string generate_dmx_model(std::size_t target_bytes) {
    Builder b;
    const std::int32_t root = b.add("DmElement", "root");
    const std::int32_t model = b.add("DmeModel", "model");
    b.reference(root, "skeleton", model);
    b.reference(root, "model", model);
    b.reference(model, "transform", b.transform("model"));

    std::vector<std::int32_t> joints;
    std::vector<std::int32_t> transforms;
    for (int j = 0; j < joint_count; ++j) {
        // The trailing L or R matters: dmx_bench renames joints by swapping the last letter.
        const std::string name = "bone_" + std::to_string(j) + (j % 2 == 0 ? "_L" : "_R");
        joints.push_back(b.add("DmeJoint", name));
        transforms.push_back(b.transform(name));
        b.reference(joints.back(), "transform", transforms.back());
    }
    // A chain: each joint the child of the one before.
    for (int j = 0; j + 1 < joint_count; ++j) {
        // The last joint has no successor and gets no "children" attribute.
        b.attribute(joints[static_cast<std::size_t>(j)], "children", DmxType::element_array,
                    references({joints[static_cast<std::size_t>(j + 1)]}));
    }
    // Only the first joint is listed, as the others hang below it in the chain.
    std::vector<std::int32_t> children = {joints[0]};
    const std::size_t mesh_bytes = target_bytes * 7 / 10;
    // 160 bytes a vertex: 56 for its positions, normals, coordinates, weights and joints, 72 for
    // three index arrays of six entries, and 32 for eight face entries. Change this along with
    // add_mesh. A 50 MiB target gives 36700160 / 3200000 = 11 meshes.
    const std::size_t bytes_per_mesh = vertices_per_mesh * 160;
    const int meshes = static_cast<int>(std::max<std::size_t>(1, mesh_bytes / bytes_per_mesh));
    for (int m = 0; m < meshes; ++m) add_mesh(b, children, m);
    b.attribute(model, "children", DmxType::element_array, references(children));
    b.attribute(model, "jointList", DmxType::element_array, references(joints));
    const std::int32_t bind = b.add("DmeTransformList", "bind");
    b.attribute(bind, "transforms", DmxType::element_array, references(transforms));
    b.attribute(model, "baseStates", DmxType::element_array, references({bind}));

    // Keys: 4 bytes of time and 12 or 16 of value per frame, for two channels a joint.
    const std::size_t animation_bytes =
        target_bytes - std::min(target_bytes, meshes * bytes_per_mesh);
    // 36 bytes a joint and frame: 4 + 12 for position and 4 + 16 for orientation. With 11 meshes
    // in 50 MiB, 17228800 bytes remain, which makes 9029 frames. The std::min above stops the
    // subtraction from wrapping when the one obligatory mesh already exceeds a small target.
    const std::size_t frames = std::max<std::size_t>(2, animation_bytes / (joint_count * 36));
    const std::int32_t list = b.add("DmeAnimationList", "animations");
    b.reference(root, "animationList", list);
    const std::int32_t clip = b.add("DmeChannelsClip", "run");
    b.attribute(list, "animations", DmxType::element_array, references({clip}));
    b.attribute(clip, "frameRate", DmxType::int32, le32(30));
    std::vector<std::int32_t> channels;
    // One payload of key times, copied into each layer; its count must equal the number of values
    // per layer.
    std::string times = le32(static_cast<std::uint32_t>(frames));
    for (std::size_t f = 0; f < frames; ++f) times += le32(static_cast<std::uint32_t>(f * 333));
    for (int j = 0; j < joint_count; ++j) {
        for (bool position : {true, false}) {
            const std::string name =
                b.elements[static_cast<std::size_t>(joints[static_cast<std::size_t>(j)])].name +
                (position ? "_p" : "_o");
            const std::int32_t channel = b.add("DmeChannel", name);
            channels.push_back(channel);
            b.reference(channel, "toElement", transforms[static_cast<std::size_t>(j)]);
            // A string value also goes into the list of strings, as with vertexFormat.
            b.elements[static_cast<std::size_t>(channel)].attributes.push_back(
                {"toAttribute", DmxType::string, "", {position ? "position" : "orientation"}});
            const std::int32_t log = b.add(position ? "DmeVector3Log" : "DmeQuaternionLog", name);
            b.reference(channel, "log", log);
            const std::int32_t layer =
                b.add(position ? "DmeVector3LogLayer" : "DmeQuaternionLogLayer", name);
            b.attribute(log, "layers", DmxType::element_array, references({layer}));
            b.attribute(layer, "times", DmxType::time_array, times);
            b.attribute(layer, "values",
                        position ? DmxType::vector3_array : DmxType::quaternion_array,
                        b.floats(frames, position ? 3 : 4, -1.0f, 1.0f));
        }
    }
    b.attribute(clip, "channels", DmxType::element_array, references(channels));
    return testing::binary_dmx(5, b.elements);
}

}  // namespace ambimod::bench
