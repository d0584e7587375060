// The model schema over DMX elements: every real model and animation reads through it, and an
// attribute that is missing or of another type is reported with the element it belongs to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/schema.hpp"
#include "support/corpus_support.hpp"
#include "support/dmx_builder.hpp"

namespace ambimod {
namespace {

using testing::array;
using testing::binary_dmx;
using testing::floats;
using testing::ints;
using testing::TestDmxElement;

// Reads DMX files through the schema functions and checks what comes back, first over whole corpus
// files and then over small models built in memory. Results pass through value_of, which records a
// failure with its message and hands back a default T, so one bad attribute does not end the walk.
// It streams error() only when the check fails, as a successful Result has no error to read.
// read_schema counts what it visits, which lets the corpus test tell a clean walk from an empty
// one. In the built models a reference is the target's position in the vector, counted from 0, and
// -1 is null.
template <class T>
T value_of(Result<T> result) {
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : T{};
}

// Opened as binary because newline translation would change the bytes on Windows. A file that
// cannot be opened gives parse_dmx an empty string.
DmxFile corpus_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return value_of(parse_dmx(bytes.str()));
}

// Reads everything the mirror reads of a file; returns what it found, to check it found some.
struct Seen {
    // channels counts only position and orientation channels, and faces adds up the counts of the
    // face sets.
    std::size_t dags = 0, meshes = 0, faces = 0, channels = 0, controls = 0;
};

// The parts are independent: a file with no model still has its meshes, clips and combination
// read, so animation files go through here too.
Seen read_schema(const DmxFile& file) {
    Seen seen;
    const DmxElementIndex model = value_of(find_dmx_model(file));
    if (model != dmx_null) {
        for (const DmxDag& dag : value_of(dmx_dag_tree(file, model))) {
            ++seen.dags;
            EXPECT_EQ(dmx_element_type(file, dag.transform), "DmeTransform");
            value_of(dmx_transform_values(file, dag.transform));
        }
        const DmxJoints joints = value_of(dmx_joints(file, model));
        // Either list may be empty on its own, but not both.
        EXPECT_FALSE(joints.list.empty() && joints.transforms.empty());
        for (const DmxBaseState& state : value_of(dmx_base_states(file, model))) {
            for (DmxElementIndex transform : state.transforms) {
                value_of(dmx_transform_values(file, transform));
            }
        }
    }
    // Meshes are looked up by type over the whole file, so one that no dag leads to is read as
    // well.
    for (DmxElementIndex element : dmx_elements_of_type(file, "DmeMesh")) {
        ++seen.meshes;
        const DmxMesh mesh = value_of(dmx_mesh(file, element));
        // Real files may leave bindState null and keep the bind pose among the base states.
        std::vector<DmxElementIndex> states = mesh.base_states;
        states.push_back(mesh.bind_state);
        states.push_back(mesh.current_state);
        // Nulls go before the loop, which reads each state as an element. At least one state must
        // remain. One listed both as a base state and as the current state is simply read twice.
        std::erase(states, dmx_null);
        EXPECT_FALSE(states.empty());
        for (DmxElementIndex state : states) {
            EXPECT_NE(value_of(dmx_vertex_format(file, state)), nullptr);
            // An absent field is a successful Result holding nullptr, so value_of alone would let
            // it pass; the comparison makes positions compulsory here.
            EXPECT_NE(value_of(dmx_vertex_field(file, state, "positions", DmxType::vector3_array)),
                      nullptr);
        }
        for (DmxElementIndex delta : mesh.delta_states) {
            // No comparison with nullptr this time: a delta state without positions is accepted,
            // and only an error fails.
            value_of(dmx_vertex_field(file, delta, "positions", DmxType::vector3_array));
        }
        for (DmxElementIndex face_set : mesh.face_sets) {
            seen.faces += value_of(dmx_faces(file, face_set))->count;
        }
    }
    for (const DmxClip& clip : value_of(dmx_animation_clips(file))) {
        for (const DmxChannel& channel : clip.channels) {
            const bool position = channel.to_attribute == "position";
            // The value type of a log is known here for these two attributes only, vector3 for
            // position and quaternion for orientation, so other channels are left out.
            if (!position && channel.to_attribute != "orientation") continue;
            ++seen.channels;
            const DmxLog log = value_of(
                dmx_log(file, channel.log, position ? DmxType::vector3 : DmxType::quaternion));
            EXPECT_FALSE(log.values.empty());
        }
    }
    const DmxElementIndex combination = value_of(find_dmx_combination(file));
    if (combination != dmx_null) {
        const DmxCombination c = value_of(dmx_combination(file, combination));
        for (DmxElementIndex control : c.controls) {
            ++seen.controls;
            value_of(dmx_raw_control_names(file, control));
        }
        for (DmxElementIndex rule : c.dominators) value_of(dmx_domination_rule(file, rule));
    }
    return seen;
}

// The totals are floors, not exact counts: 100 dags fail and 101 pass. They catch a walk that
// succeeds because it found nothing, such as one over an existing but empty corpus folder.
TEST(DmxSchema, EveryCorpusFileReadsThroughTheSchema) {
    const std::filesystem::path root = testing::corpus_root();
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
    Seen all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !testing::has_extension(entry.path(), {".dmx"})) continue;
        if (entry.path().filename() == "Cube.dmx") continue;  // binary 9
        // read_schema does not know the path, so the trace adds it to each failure reported
        // inside.
        SCOPED_TRACE(entry.path().string());
        const Seen seen = read_schema(corpus_file(entry.path()));
        all.dags += seen.dags;
        all.meshes += seen.meshes;
        all.faces += seen.faces;
        all.channels += seen.channels;
        all.controls += seen.controls;
    }
    EXPECT_GT(all.dags, 100u);
    EXPECT_GT(all.meshes, 10u);
    EXPECT_GT(all.faces, 1000u);
    EXPECT_GT(all.channels, 100u);
    EXPECT_GT(all.controls, 50u);
}

// The caller asks for "positions" and gets the attribute stored as "position$0", so code above the
// schema uses one name for both spellings.
TEST(DmxSchema, NewerVertexFieldNamesAndTheDagTree) {
    const std::filesystem::path cloth =
        testing::corpus_root() / "Artfunkel__BlenderSourceTools__Tests/Tests/cloth_test_simple.dmx";
    if (!std::filesystem::exists(cloth)) GTEST_SKIP() << "no corpus";
    const DmxFile file = corpus_file(cloth);
    const std::vector<DmxElementIndex> data = dmx_elements_of_type(file, "DmeVertexData");
    ASSERT_FALSE(data.empty());
    const DmxAttribute* positions =
        value_of(dmx_vertex_field(file, data[0], "positions", DmxType::vector3_array));
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(dmx_attribute_name(file, *positions), "position$0");
    EXPECT_EQ(value_of(dmx_vertex_field(file, data[0], "normals", DmxType::vector3_array))->count,
              40u);
    // "position$0Indices" is not the field "positionsIndices" of the older name.
    EXPECT_EQ(value_of(dmx_vertex_field(file, data[0], "tangents", DmxType::vector4_array)),
              nullptr);
}

// The walk is depth first from element 1. The model's children 2, -1, 3 give a, a skipped null,
// then b; a's children 5, 2 give c and a second a, which is dropped. The order is therefore 2, 5,
// 3. All three dags point to transform 4, which shows that only a repeated dag is dropped, not a
// repeated transform.
TEST(DmxSchema, DagsInTreeOrderEachOnce) {
    // model → a (→ c, a again), b; c's transform is shared with nothing.
    const std::vector<TestDmxElement> model = {
        {"DmElement", "root", {{"model", DmxType::element, ints({1})}}},
        {"DmeModel", "model", {{"children", DmxType::element_array, array(3, ints({2, -1, 3}))}}},
        {"DmeDag",
         "a",
         {{"transform", DmxType::element, ints({4})},
          {"children", DmxType::element_array, array(2, ints({5, 2}))}}},
        {"DmeDag", "b", {{"transform", DmxType::element, ints({4})}}},
        {"DmeTransform", "t", {}},
        {"DmeDag",
         "c",
         {{"transform", DmxType::element, ints({4})}, {"shape", DmxType::element, ints({-1})}}},
    };
    const DmxFile file = value_of(parse_dmx(binary_dmx(2, model)));
    const std::vector<DmxDag> dags = value_of(dmx_dag_tree(file, 1));
    ASSERT_EQ(dags.size(), 3u);
    EXPECT_EQ(dags[0].element, 2);
    // A top dag has the model element itself as parent, not null.
    EXPECT_EQ(dags[0].parent, 1);
    EXPECT_EQ(dags[1].element, 5);
    EXPECT_EQ(dags[1].parent, 2);
    // A null shape is accepted, while a null transform is an error, as the next test shows.
    EXPECT_EQ(dags[1].shape, dmx_null);
    EXPECT_EQ(dags[2].element, 3);
    EXPECT_EQ(dags[2].parent, 1);
}

// Elements 2 and 4 are both named "arm_L", so the index and type in a message are needed to tell
// them apart. The tree from 1 accepts element 2, whose transform 4 has the right type, without
// looking at its mistyped position, and stops at element 3. The tree from 8 reaches element 5,
// whose transform is a dag. The log at 6 fails in its layer 7, although that array is empty: the
// type is checked even without values.
TEST(DmxSchema, MissingOrMistypedAttributesNameTheElement) {
    const std::vector<TestDmxElement> model = {
        {"DmElement", "root", {{"model", DmxType::element, ints({1})}}},
        {"DmeModel", "model", {{"children", DmxType::element_array, array(2, ints({2, 3}))}}},
        {"DmeDag", "arm_L", {{"transform", DmxType::element, ints({4})}}},
        {"DmeDag", "arm_R", {{"transform", DmxType::element, ints({-1})}}},
        {"DmeTransform", "arm_L", {{"position", DmxType::vector2, floats({1, 2})}}},
        {"DmeDag", "leg", {{"transform", DmxType::element, ints({2})}}},
        {"DmeLog", "log", {{"layers", DmxType::element_array, array(1, ints({7}))}}},
        {"DmeLogLayer", "layer", {{"values", DmxType::vector3_array, array(0, "")}}},
        {"DmeModel", "other", {{"children", DmxType::element_array, array(1, ints({5}))}}},
    };
    const DmxFile file = value_of(parse_dmx(binary_dmx(3, model)));
    struct Case {
        Result<void> result;
        const char* message;
    };
    // The calls return Results of different types; dropping the value and keeping the error lets
    // them share one array.
    auto error_of = [](auto result) -> Result<void> {
        if (result) return {};
        return std::unexpected(result.error());
    };
    const Case cases[] = {
        {error_of(dmx_dag_tree(file, 1)),
         "DMX element 3 \"arm_R\" (DmeDag): \"transform\" is null"},
        {error_of(dmx_transform_values(file, 4)),
         "DMX element 4 \"arm_L\" (DmeTransform): \"position\" is vector2, not vector3"},
        {error_of(require_dmx_attribute(file, 4, "orientation", DmxType::quaternion)),
         "DMX element 4 \"arm_L\" (DmeTransform): no quaternion attribute \"orientation\""},
        {error_of(dmx_dag_tree(file, 8)),
         "DMX element 5 \"leg\" (DmeDag): \"transform\" points to element 2 \"arm_L\" "
         "(DmeDag), not a DmeTransform"},
        {error_of(dmx_log(file, 6, DmxType::quaternion)),
         "DMX element 7 \"layer\" (DmeLogLayer): \"values\" is vector3_array, not "
         "quaternion_array"},
        {error_of(dmx_element_list(file, 2, "transform")),
         "DMX element 2 \"arm_L\" (DmeDag): \"transform\" is element, not element_array"},
    };
    for (const Case& c : cases) {
        // Has to be an ASSERT, because error() may not be read from a Result that succeeded.
        ASSERT_FALSE(c.result) << c.message;
        EXPECT_EQ(c.result.error().message, c.message);
    }
}

}  // namespace
}  // namespace ambimod
