// The DMX reader and writer: real files written back byte for byte, a small model read in every
// encoding, bad files refused with their message, and edits that change exactly their bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/edits.hpp"
#include "support/corpus_support.hpp"
#include "support/dmx_builder.hpp"

namespace ambimod {
namespace {

using testing::array;
using testing::binary_dmx;
using testing::dmx_header;
using testing::floats;
using testing::ints;
using testing::le32;
using testing::TestDmxElement;

// Binary mode keeps "\r\n" as two bytes on platforms that would translate it; without it the
// byte-for-byte comparisons would work on altered input. A file that cannot be opened yields an
// empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed parse is recorded with EXPECT, because ASSERT needs a function that returns void. The
// test then goes on with an empty DmxFile, so a caller that needs elements has to assert that they
// are there.
DmxFile parsed(const std::string& bytes) {
    Result<DmxFile> file = parse_dmx(bytes);
    // The streamed message is evaluated when the check fails, so error() is not asked for on a
    // successful result.
    EXPECT_TRUE(file) << file.error().message;
    return file ? std::move(*file) : DmxFile{};
}

// The counterpart of parsed(): a failed write is recorded as a test failure and gives an empty
// string, which then also fails the comparison with the expected bytes.
std::string written(const DmxFile& file) {
    Result<std::string> bytes = write_dmx(file);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::string{};
}

// Each file is parsed and written with no edit in between, so whatever the reader does not keep
// (spacing, number formatting, unused table entries) shows up as a difference. A failing ASSERT
// ends the whole walk, not just the current file; the trace names the file it stopped at.
TEST(DmxCorpus, EveryFileIsWrittenBackByteForByte) {
    const std::filesystem::path root = testing::corpus_root();
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !testing::has_extension(entry.path(), {".dmx"})) continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = read_file(entry.path());
        Result<DmxFile> file = parse_dmx(bytes);
        // Version 9 files are expected to be refused, with exactly this message. The space after
        // the 9 keeps a longer number such as 90 from matching. These files leave the loop before
        // the counter, so they do not help to reach the minimum below.
        if (bytes.find("encoding binary 9 ") != std::string::npos) {
            ASSERT_FALSE(file);
            EXPECT_EQ(file.error().message,
                      "Could not read DMX file: binary encoding version 9 is not supported "
                      "(versions 1 to 5 are)");
            continue;
        }
        ASSERT_TRUE(file) << file.error().message;
        EXPECT_FALSE(file->elements.empty());
        Result<std::string> copy = write_dmx(*file);
        ASSERT_TRUE(copy);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files, which
        // EXPECT_EQ would try to do.
        EXPECT_TRUE(*copy == bytes);
        ++files;
    }
    // Guards against a pass that proves nothing: a corpus folder that exists but holds too few
    // readable files fails here, while a folder that is absent skips the test above.
    EXPECT_GE(files, 25);
}

// The small model of every test below: a root with a vector, a string, a string array, element
// references and an int array, and one child element.
std::vector<TestDmxElement> small_model(const std::string& child_name = "bone_L", float y = -2.0f,
                                        const std::string& first_item = "a_L") {
    // The three parameters are the values that the edit tests change. A test can therefore edit
    // the default model and compare the result with a file built from scratch with the new value.
    // In "child" and "kids" the number 1 is the index of the second element, and -1 in "none" is
    // the null reference; in "faces" -1 is an ordinary integer.
    return {
        {"DmElement",
         "root",
         {{"pos", DmxType::vector3, floats({1.0f, y, 0.0f})},
          {"label", DmxType::string, "", {"bone_R"}},
          {"names", DmxType::string_array, "", {first_item, "b"}},
          {"child", DmxType::element, ints({1})},
          {"faces", DmxType::int32_array, array(4, ints({0, 1, 2, -1}))},
          {"none", DmxType::element, ints({-1})},
          {"kids", DmxType::element_array, array(1, ints({1}))}}},
        {"DmeDag", child_name, {{"weight", DmxType::float32, floats({0.5f})}}},
    };
}

// The same model as keyvalues2 text, in the layout Valve's writer uses.
const char* const small_text =
    "<!-- dmx encoding keyvalues2 1 format model 1 -->\r\n"
    "// a comment\r\n"
    "\"DmElement\"\r\n"
    "{\r\n"
    "\t\"id\" \"elementid\" \"00000000-0000-0000-0000-000000000001\"\r\n"
    "\t\"name\" \"string\" \"root\"\r\n"
    "\t\"pos\" \"vector3\" \"1 -2 0\"\r\n"
    "\t\"label\" \"string\" \"bone_R\"\r\n"
    "\t\"names\" \"string_array\" [\"a_L\", \"b\"]\r\n"
    "\t\"child\" \"DmeDag\"\r\n"
    "\t{\r\n"
    "\t\t\"id\" \"elementid\" \"00000000-0000-0000-0000-000000000002\"\r\n"
    "\t\t\"name\" \"string\" \"bone_L\"\r\n"
    "\t\t\"weight\" \"float\" \"0.5\"\r\n"
    "\t}\r\n"
    "\t\"faces\" \"int_array\" \r\n"
    "\t[\r\n"
    "\t\t\"0\",\r\n"
    "\t\t\"1\",\r\n"
    "\t\t\"2\",\r\n"
    "\t\t\"-1\"\r\n"
    "\t]\r\n"
    "\t\"none\" \"element\" \"\"\r\n"
    "\t\"kids\" \"element_array\" [\"element\" \"00000000-0000-0000-0000-000000000002\"]\r\n"
    "}\r\n";

struct Encoding {
    const char* name;
    int version;  // 0: keyvalues2
};

// Version 0 is a marker for the text encoding, which small_file() turns into small_text; the other
// numbers go to binary_dmx() unchanged.
const Encoding encodings[] = {{"binary 1", 1}, {"binary 2", 2}, {"binary 3", 3},
                              {"binary 4", 4}, {"binary 5", 5}, {"keyvalues2", 0}};

std::string small_file(int version) {
    return version == 0 ? std::string(small_text) : binary_dmx(version, small_model());
}

// One set of expectations runs against all six encodings, so a value must read the same whether it
// was stored as bytes, as a table index or as text.
TEST(DmxRead, TheSmallModelInEveryEncoding) {
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        const DmxFile file = parsed(small_file(encoding.version));
        ASSERT_EQ(file.elements.size(), 2u);
        EXPECT_EQ(dmx_element_type(file, 0), "DmElement");
        EXPECT_EQ(dmx_element_name(file, 0), "root");
        EXPECT_EQ(dmx_element_type(file, 1), "DmeDag");
        EXPECT_EQ(dmx_element_name(file, 1), "bone_L");
        // The text form has nine lines of attributes in the root, but "id" and "name" belong to
        // the element itself and are not counted, which leaves the same seven as in binary.
        EXPECT_EQ(file.elements[0].attribute_count, 7u);

        const DmxAttribute* pos = find_dmx_attribute(file, 0, "pos");
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(pos->type, DmxType::vector3);
        EXPECT_EQ(dmx_float(file, *pos, 0, 0), 1.0f);
        EXPECT_EQ(dmx_float(file, *pos, 0, 1), -2.0f);
        EXPECT_EQ(dmx_float(file, *pos, 0, 2), 0.0f);
        EXPECT_EQ(dmx_string(file, *find_dmx_attribute(file, 0, "label")), "bone_R");
        const DmxAttribute* names = find_dmx_attribute(file, 0, "names");
        ASSERT_EQ(names->count, 2u);
        EXPECT_EQ(dmx_string(file, *names, 0), "a_L");
        EXPECT_EQ(dmx_string(file, *names, 1), "b");
        // In the text the child is written inline, inside the attribute. It still becomes an
        // element of its own, numbered 1 after the root, as in the binary files.
        EXPECT_EQ(dmx_element(file, *find_dmx_attribute(file, 0, "child")), 1);
        // Null has two spellings, index -1 in binary and an empty id in the text, and both must
        // read as dmx_null.
        EXPECT_EQ(dmx_element(file, *find_dmx_attribute(file, 0, "none")), dmx_null);
        const DmxAttribute* kids = find_dmx_attribute(file, 0, "kids");
        ASSERT_EQ(kids->count, 1u);
        // The text names this element by its id instead of nesting it, so the id has to be
        // resolved to the index that the inline element under "child" received.
        EXPECT_EQ(dmx_element(file, *kids, 0), 1);
        const DmxAttribute* faces = find_dmx_attribute(file, 0, "faces");
        ASSERT_EQ(faces->count, 4u);
        EXPECT_EQ(dmx_int(file, *faces, 1), 1);
        EXPECT_EQ(dmx_int(file, *faces, 3), -1);
        EXPECT_EQ(dmx_float(file, *find_dmx_attribute(file, 1, "weight")), 0.5f);
        // Lookup is limited to the given element: "pos" exists in the root, yet asking element 1
        // for it gives a null pointer.
        EXPECT_EQ(find_dmx_attribute(file, 1, "pos"), nullptr);
        // With no edits the writer must give back its input, which for the text includes the
        // comment line, the tabs and the mixed array layouts.
        EXPECT_EQ(written(file), small_file(encoding.version));
    }
}

// Elements are numbered in the order in which they open: the root is 0, "DmeA" inside its list is
// 1, and "DmeB" inside that one is 2. None of them has an id, so ids are optional. "after" checks
// that the reader returns to the root once the nested arrays are closed.
TEST(DmxRead, KeyValues2EscapesAndNestedArrays) {
    const std::string text =
        "<!-- dmx encoding keyvalues2 1 format dmx 1 -->\n"
        "\"DmElement\" { \"name\" \"string\" \"say \\\"hi\\\"\\n\"\n"
        "\"list\" \"element_array\" [ \"DmeA\" { \"inner\" \"element_array\" [ \"DmeB\" { } ] },"
        " \"element\" \"\" ]\n"
        "\"after\" \"int\" \"7\" }\n";
    const DmxFile file = parsed(text);
    ASSERT_EQ(file.elements.size(), 3u);
    // The file spells the line end as a backslash and an n, and the quotes with backslashes; the
    // name is read with these resolved, while the write at the end must still give the escaped
    // spelling.
    EXPECT_EQ(dmx_element_name(file, 0), "say \"hi\"\n");
    const DmxAttribute* list = find_dmx_attribute(file, 0, "list");
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(dmx_element(file, *list, 0), 1);
    EXPECT_EQ(dmx_element(file, *list, 1), dmx_null);
    const DmxAttribute* inner = find_dmx_attribute(file, 1, "inner");
    ASSERT_EQ(inner->count, 1u);
    EXPECT_EQ(dmx_element(file, *inner, 0), 2);
    EXPECT_EQ(dmx_int(file, *find_dmx_attribute(file, 0, "after")), 7);
    EXPECT_EQ(written(file), text);
}

// A broken input and its expected error. The message is given without the "Could not read DMX
// file: " prefix, which the loop adds.
struct BadFile {
    const char* what;
    std::string bytes;
    std::string message;
    std::size_t line = 0;
};

TEST(DmxRead, BadFilesAreRefusedWithTheirReason) {
    const std::string v2 = binary_dmx(2, small_model());
    const std::string v5 = binary_dmx(5, small_model());
    const std::string kv2 = "<!-- dmx encoding keyvalues2 1 format model 1 -->\n";
    // The first symbol after the v5 table: the root's type.
    std::string bad_symbol = v5;
    // "weight" is the last of the 13 table entries, and 7 is its six letters plus the NUL. The
    // four-byte element count follows, so the root's type symbol starts 4 bytes after the table.
    // The items "a_L" and "b" are not among the 13, since string arrays store their text inline.
    const std::size_t table_end = bad_symbol.find(std::string("weight") + '\0') + 7;
    bad_symbol.replace(table_end + 4, 4, le32(70000));
    // A one-element file whose blob has the given size. Size 3 must be refused and size 0
    // accepted, so the reader has to judge by the blob's size and not by the attribute's presence.
    auto layer = [](std::uint32_t size) {
        return binary_dmx(
            2, {{"DmeVector3LogLayer",
                 "layer",
                 {{"compressed", DmxType::binary, le32(size) + std::string(size, 'x')}}}});
    };
    // The reference lies at byte 97: 47 for header and NUL, 2 for the table count, 14 for
    // "DmElement" and "ref" with their NULs, 4 for the element count, 2 for the type, 5 for "root"
    // and its NUL, 16 for the id, 4 for the attribute count, 2 for the attribute's name and 1 for
    // its type. With one element, index 2 is out of range, while -2 is reported as an external
    // reference.
    auto with_reference = [](std::int32_t index) {
        return binary_dmx(2, {{"DmElement", "root", {{"ref", DmxType::element, ints({index})}}}});
    };
    // Offsets in the messages point to the start of the value that could not be read. The
    // truncated file shows this: it lacks the last 3 bytes of the final float, so 4 bytes are
    // needed at size - 4, although one of them is still there.
    const std::vector<BadFile> cases = {
        {"not a DMX file", "version 1\nnodes\n",
         "not a DMX file: it does not begin with \"<!-- dmx\""},
        {"legacy header", "<!-- DMXVersion binary_v2 -->\n",
         "legacy header \"<!-- DMXVersion\" is not supported (re-save the file with a current "
         "exporter)"},
        {"binary 9", "<!-- dmx encoding binary 9 format model 22 -->\n",
         "binary encoding version 9 is not supported (versions 1 to 5 are)"},
        {"unknown encoding", "<!-- dmx encoding xml 1 format model 1 -->\n",
         "encoding \"xml\" 1 is not supported (binary 1 to 5 and keyvalues2 are)"},
        {"header without versions", "<!-- dmx encoding binary format model -->\n",
         "malformed header: expected \"<!-- dmx encoding ENCODING VERSION format FORMAT VERSION "
         "-->\""},
        {"binary header without NUL", "<!-- dmx encoding binary 2 format model 1 -->\nxx",
         "binary header is not followed by a line end and a NUL byte"},
        {"binary header that ends the file", "<!-- dmx encoding binary 2 format model 1 -->\r\n",
         "binary header is not followed by a line end and a NUL byte"},
        {"string table count cut", dmx_header("binary", 2) + '\0' + '\x01',
         "the file ends too early: 2 bytes needed at byte 47"},
        {"truncated", v2.substr(0, v2.size() - 3),
         "the file ends too early: 4 bytes needed at byte " + std::to_string(v2.size() - 4)},
        {"string index out of range", bad_symbol,
         "string index 70000 out of range (the table has 13 entries) at byte " +
             std::to_string(table_end + 4)},
        {"element index out of range", with_reference(2),
         "element index 2 out of range (the file has 1 elements) at byte 97"},
        {"external element", with_reference(-2),
         "an external element reference (to an element in another file) is not supported at byte "
         "97"},
        {"compressed log", layer(3),
         "element 0 holds a compressed log layer, which is not supported at byte 114"},
        {"element count beyond the file",
         dmx_header("binary", 2) + '\0' + std::string(2, '\0') + le32(1000),
         "element count 1000 is more than the rest of the file holds at byte 49"},
        {"text: unquoted word", kv2 + "\"DmElement\" { name }",
         "unexpected character 'n' (everything but brackets and commas is quoted)", 2},
        {"text: open quote", kv2 + "\"DmElement\" {\n\"name\" \"string\" \"x }",
         "a quoted string is not closed", 3},
        {"text: missing brace", kv2 + "\"DmElement\" {\n\"a\" \"int\" \"1\"\n",
         "expected an attribute name or '}', found the end of the file", 4},
        {"text: bad vector", kv2 + "\"DmElement\" {\n\"p\" \"vector3\" \"1 2\" }",
         "not a valid vector3 value: \"1 2\"", 3},
        {"text: bad int", kv2 + "\"DmElement\" {\n\"p\" \"int\" \"1.5\" }",
         "not a valid int value: \"1.5\"", 3},
        {"text: bad binary", kv2 + "\"DmElement\" {\n\"b\" \"binary\" \"0aF9 g0\" }",
         "not a valid binary value: \"0aF9 g0\"", 3},
        {"text: element array without '['",
         kv2 + "\"DmElement\" {\n\"a\" \"element_array\" \"x\" }", "expected '[', found \"x\"", 3},
        {"text: value missing", kv2 + "\"DmElement\" {\n\"a\" \"int\" }",
         "expected a value, found }", 3},
        {"text: unknown id", kv2 + "\"DmElement\" {\n\"p\" \"element\" \"abc\" }",
         "element id abc names no element of the file", 3},
        {"text: id twice",
         kv2 + "\"A\" { \"id\" \"elementid\" \"x\" }\n\"B\" { \"id\" \"elementid\" \"x\" }",
         "element id x is used twice", 3},
        {"text: no element", kv2 + "// nothing\n", "the file holds no element", 3},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        Result<DmxFile> file = parse_dmx(c.bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message, "Could not read DMX file: " + c.message);
        // Checked for binary cases too, so that an error with no text line does not report one.
        EXPECT_EQ(file.error().line, c.line);
    }
    // A compressed blob that is empty is what exporters write when they do not compress.
    EXPECT_TRUE(parse_dmx(layer(0)));
}

// The bytes of `after` that differ from `before` (the two of one size).
std::vector<std::size_t> differing_bytes(const std::string& before, const std::string& after) {
    // Offsets come out in ascending order, so they can be compared with a literal list. Bytes
    // beyond the shorter input are not reported; a change of length needs a check of its own.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) at.push_back(i);
    }
    return at;
}

// Binary edits are compared with a freshly built file holding the new number, which proves that no
// other byte moved. Text edits are compared with the original text after replacing just the
// affected literals.
TEST(DmxEdit, NumbersAreWrittenInPlace) {
    for (int version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        DmxFile file = parsed(binary_dmx(version, small_model()));
        set_dmx_float(file, *find_dmx_attribute(file, 0, "pos"), 0, 1, 2.5f);
        EXPECT_EQ(written(file), binary_dmx(version, small_model("bone_L", 2.5f)));
        // Applied after the file was written once: writing does not use up the edits, and the next
        // read sees 2.5 turned into -2.5.
        negate_dmx_float(file, *find_dmx_attribute(file, 0, "pos"), 0, 1);
        EXPECT_EQ(dmx_float(file, *find_dmx_attribute(file, 0, "pos"), 0, 1), -2.5f);
    }
    const std::string text = small_text;
    DmxFile file = parsed(text);
    const DmxAttribute& pos = *find_dmx_attribute(file, 0, "pos");
    // The new text must be "0.1", not a longer expansion of the nearest float, and it must still
    // read back as exactly 0.1f, which is checked at the end.
    set_dmx_float(file, pos, 0, 0, 0.1f);
    negate_dmx_float(file, pos, 0, 1);
    negate_dmx_float(file, pos, 0, 2);  // a zero stays as written
    const DmxAttribute& faces = *find_dmx_attribute(file, 0, "faces");
    set_dmx_int(file, faces, 1, 2);
    set_dmx_int(file, faces, 2, 1);
    std::string expected = text;
    expected.replace(expected.find("\"1 -2 0\""), 8, "\"0.1 2 0\"");
    // The pattern spans two neighbouring items and the line break between them (3 + 1 + 2 + 2 + 3
    // = 11 characters), so the match cannot fall on some other "1" in the text.
    expected.replace(expected.find("\"1\",\r\n\t\t\"2\""), 11, "\"2\",\r\n\t\t\"1\"");
    EXPECT_EQ(written(file), expected);
    EXPECT_EQ(dmx_float(file, pos, 0, 0), 0.1f);
    EXPECT_EQ(dmx_int(file, faces, 1), 2);
}

TEST(DmxEdit, BinaryNegationFlipsOnlyTheSignBit) {
    const std::vector<TestDmxElement> model = {
        {"DmElement", "root", {{"q", DmxType::quaternion, floats({-0.0f, 0.25f, -1.0f, 0.0f})}}}};
    const std::string bytes = binary_dmx(2, model);
    DmxFile file = parsed(bytes);
    const DmxAttribute& q = *find_dmx_attribute(file, 0, "q");
    for (std::size_t c = 0; c < 4; ++c) negate_dmx_float(file, q, 0, c);
    const std::string once = written(file);
    // Zeros keep their bytes; the others differ in their top byte alone.
    const std::size_t at = q.value;
    // Floats are little-endian, so the sign bit of component c is in byte 4c + 3. Of -0, 0.25, -1
    // and 0 the second and third are not zero, which gives bytes 7 and 11.
    EXPECT_EQ(differing_bytes(bytes, once), (std::vector<std::size_t>{at + 7, at + 11}));
    // A second negation must restore the input exactly. The zeros can pass this because negation
    // leaves them alone, so -0 is still -0 and 0 still 0.
    for (std::size_t c = 0; c < 4; ++c) negate_dmx_float(file, q, 0, c);
    EXPECT_EQ(written(file), bytes);

    // Whole arrays, and keys rewritten by a rule that negates them, alike.
    const std::string keys = binary_dmx(
        5, {{"DmElement",
             "root",
             {{"q", DmxType::quaternion_array,
               array(2, floats({-0.0f, 0.25f, -1.0f, 0.0f, 0.0f, 1.0f, -0.0f, 2.0f}))}}}});
    // The assignment replaces the contents that `q` refers to, so the attribute is looked up again
    // below.
    file = parsed(keys);
    const DmxAttribute& all = *find_dmx_attribute(file, 0, "q");
    for (std::size_t c = 0; c < 4; ++c) negate_dmx_floats(file, all, c);
    // The value offset of an array points at its first item, past the four-byte count. The first
    // quaternion changes at 7 and 11 as before; the second starts at 16, and its y and w, being 1
    // and 2, change at 16 + 7 and 16 + 15.
    EXPECT_EQ(
        differing_bytes(keys, written(file)),
        (std::vector<std::size_t>{all.value + 7, all.value + 11, all.value + 23, all.value + 31}));
    // The rule turns -0 into 0 and 0 into -0, yet the result must equal the original bytes. A
    // component that differs from the stored one just in the sign of a zero therefore has to keep
    // its bytes.
    update_dmx_quaternions(file, all,
                           [](Quaternion v) { return Quaternion{-v.x, -v.y, -v.z, -v.w}; });
    EXPECT_EQ(written(file), keys);
}

// Items of a string array are stored inline in every version tested, and element names up to
// version 3. The longer text shifts everything behind it, so the result is compared whole and then
// parsed again, with the untouched second item read from its new place.
TEST(DmxEdit, RenamesInlineStringsOfAnyLength) {
    for (int version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        DmxFile file = parsed(binary_dmx(version, small_model()));
        rename_dmx_string(file, *find_dmx_attribute(file, 0, "names"), 0, "a_Left_longer");
        // From version 4 on the name is a table symbol, and its renaming follows the rules tested
        // in the next test.
        if (version <= 3) {
            ASSERT_TRUE(rename_dmx_element(file, 1, "bone_Left"));
        }
        const std::string expected = binary_dmx(
            version, small_model(version <= 3 ? "bone_Left" : "bone_L", -2.0f, "a_Left_longer"));
        const std::string copy = written(file);
        EXPECT_EQ(copy, expected);
        const DmxFile back = parsed(copy);
        EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "names"), 0), "a_Left_longer");
        EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "names"), 1), "b");
    }
}

TEST(DmxEdit, TableRenamesPointRewriteOrAppend) {
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        const std::string bytes = binary_dmx(version, small_model());
        // A symbol takes four bytes in version 5 and two in version 4; this bounds the bytes that
        // pointing a name elsewhere may touch.
        const std::size_t width = version == 5 ? 4 : 2;

        // "bone_R" is in the table already (the label): the name points to it, and the entry
        // "bone_L" stays, unused.
        DmxFile file = parsed(bytes);
        ASSERT_TRUE(rename_dmx_element(file, 1, "bone_R"));
        std::string copy = written(file);
        // An element's name is an index into `strings`, whose `where` is the symbol's byte offset
        // in the file as it was read. The offset also holds for the copy because nothing changes
        // length.
        const std::size_t name_at = file.strings[file.elements[1].name].where;
        // Must come before the comparison, since differing_bytes() ignores any tail that one of
        // the two has in addition.
        ASSERT_EQ(copy.size(), bytes.size());
        for (std::size_t at : differing_bytes(bytes, copy)) {
            EXPECT_TRUE(at >= name_at && at < name_at + width) << at;
        }
        DmxFile back = parsed(copy);
        EXPECT_EQ(dmx_element_name(back, 1), "bone_R");
        EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "label")), "bone_R");
        EXPECT_EQ(back.table.size(), file.table.size());

        // "bone_Left" is nowhere, and "bone_L" has no other use: the entry is rewritten, and
        // renaming back gives the original bytes.
        file = parsed(bytes);
        ASSERT_TRUE(rename_dmx_element(file, 1, "bone_Left"));
        copy = written(file);
        EXPECT_EQ(copy, binary_dmx(version, small_model("bone_Left")));
        back = parsed(copy);
        ASSERT_TRUE(rename_dmx_element(back, 1, "bone_L"));
        EXPECT_EQ(written(back), bytes);

        // "bone_R" is also the label: renaming the label alone appends a new entry and leaves
        // the element's name as it was.
        file = parsed(binary_dmx(version, small_model("bone_R")));
        rename_dmx_string(file, *find_dmx_attribute(file, 0, "label"), 0, "bone_Middle");
        copy = written(file);
        back = parsed(copy);
        // `file.table` still has its size from reading; the added entry shows up in the written
        // bytes and thus in `back`.
        EXPECT_EQ(back.table.size(), file.table.size() + 1);
        EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "label")), "bone_Middle");
        EXPECT_EQ(dmx_element_name(back, 1), "bone_R");
        const DmxAttribute& label = *find_dmx_attribute(back, 0, "label");
        // Symbols count from 0, so the first appended entry gets the old table size as its index.
        EXPECT_EQ(back.strings[label.value].symbol, static_cast<std::int32_t>(file.table.size()));
    }
}

TEST(DmxEdit, TableRenamesOfSwappedAndChainedNames) {
    // Two elements named by each other's twin, and a use of "arm_L" that is not renamed.
    const std::vector<TestDmxElement> model = {
        {"DmElement", "arm_L", {{"side", DmxType::string, "", {"arm_L"}}}},
        {"DmeDag", "arm_R", {}},
    };
    const std::string bytes = binary_dmx(5, model);
    DmxFile file = parsed(bytes);
    // Both new names are already in the table, so the two elements exchange symbols and the size
    // stays the same. Rewriting the entries instead would change "side", which still uses "arm_L".
    ASSERT_TRUE(rename_dmx_element(file, 0, "arm_R"));
    ASSERT_TRUE(rename_dmx_element(file, 1, "arm_L"));
    const std::string once = written(file);
    EXPECT_EQ(once.size(), bytes.size());
    DmxFile back = parsed(once);
    EXPECT_EQ(dmx_element_name(back, 0), "arm_R");
    EXPECT_EQ(dmx_element_name(back, 1), "arm_L");
    EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "side")), "arm_L");
    ASSERT_TRUE(rename_dmx_element(back, 0, "arm_L"));
    ASSERT_TRUE(rename_dmx_element(back, 1, "arm_R"));
    EXPECT_EQ(written(back), bytes);

    // A chain: "a" takes the entry "b", so "b" going to "c" cannot rewrite that entry.
    const std::vector<TestDmxElement> chain = {{"DmElement", "a", {}}, {"DmeDag", "b", {}}};
    file = parsed(binary_dmx(4, chain));
    // After this the entry "b" has a new user, element 0. The next rename must take that into
    // account, or element 0 would end up as "c" too.
    ASSERT_TRUE(rename_dmx_element(file, 0, "b"));
    ASSERT_TRUE(rename_dmx_element(file, 1, "c"));
    back = parsed(written(file));
    EXPECT_EQ(dmx_element_name(back, 0), "b");
    EXPECT_EQ(dmx_element_name(back, 1), "c");
}

// An element written with no name (symbol -1) takes a symbol when renamed, also when its new
// name goes to the first entry appended, whose index the table's "no entry" shares.
TEST(DmxEdit, ANamelessElementRenamedTakesASymbol) {
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        std::string bytes = binary_dmx(version, {{"DmElement", "a", {}}, {"DmeDag", "b", {}}});
        // Parsed once just to learn where the second element's name symbol is stored.
        const DmxFile named = parsed(bytes);
        const std::size_t width = version == 5 ? 4 : 2;
        // Filling the symbol's two or four bytes with 0xff makes it -1 in either width, and the
        // length of the file does not change.
        bytes.replace(named.strings[named.elements[1].name].where, width, width, '\xff');
        DmxFile file = parsed(bytes);
        ASSERT_EQ(dmx_element_name(file, 1), "");
        ASSERT_TRUE(rename_dmx_element(file, 1, "c"));
        const DmxFile back = parsed(written(file));
        EXPECT_EQ(dmx_element_name(back, 1), "c");
        EXPECT_EQ(dmx_element_name(back, 0), "a");
    }
}

// The new names are passed unescaped, and the writer has to add a backslash before each quote and
// backslash. Reading the copy back must give the names as they were passed.
TEST(DmxEdit, KeyValues2RenamesEscapeWhatTheyMust) {
    const std::string text = small_text;
    DmxFile file = parsed(text);
    ASSERT_TRUE(rename_dmx_element(file, 1, "bone_Left_longer"));
    rename_dmx_string(file, *find_dmx_attribute(file, 0, "label"), 0, "say \"a\\b\"");
    rename_dmx_string(file, *find_dmx_attribute(file, 0, "names"), 1, "c");
    std::string expected = text;
    expected.replace(expected.find("\"bone_L\""), 8, "\"bone_Left_longer\"");
    expected.replace(expected.find("\"bone_R\""), 8, "\"say \\\"a\\\\b\\\"\"");
    // The bracket in the search ties the match to the last item of "names"; replacing 3 characters
    // leaves the bracket in place.
    expected.replace(expected.find("\"b\"]"), 3, "\"c\"");
    const std::string copy = written(file);
    EXPECT_EQ(copy, expected);
    const DmxFile back = parsed(copy);
    EXPECT_EQ(dmx_element_name(back, 1), "bone_Left_longer");
    EXPECT_EQ(dmx_string(back, *find_dmx_attribute(back, 0, "label")), "say \"a\\b\"");
    // An element without a "name" attribute has no name to rename.
    DmxFile nameless = parsed("<!-- dmx encoding keyvalues2 1 format dmx 1 -->\n\"DmElement\" { }");
    // Unlike a nameless element in a binary file, which has a symbol to overwrite, this one has no
    // text to replace, so the rename returns an error that names the element by index, name and
    // type.
    Result<void> renamed = rename_dmx_element(nameless, 0, "x");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message,
              "cannot rename element 0 \"\" (DmElement): it has no \"name\" attribute");
}

}  // namespace
}  // namespace ambimod
