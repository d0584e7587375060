#pragma once

// DMX files: a tree of typed elements, stored in a binary encoding (versions 1–5) or as
// keyvalues2 text. The reader keeps the file's bytes and records where every element, attribute
// and value lies in them; values are read from those bytes on demand and edited in place, so a
// file read and written back with no change is byte-identical and an edit touches only the bytes
// of the value it changes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.hpp"

namespace ambimod {

enum class DmxEncoding : std::uint8_t { binary, keyvalues2 };

/// Attribute types by their binary code; an array's code is its item's code + 14.
enum class DmxType : std::uint8_t {
    element = 1,  ///< an element index, -1 for none
    int32 = 2,
    float32 = 3,
    boolean = 4,
    string = 5,
    binary = 6,
    time = 7,  ///< tenths of milliseconds; in binary 1–2 this code is a 16-byte element id
    color = 8,
    vector2 = 9,
    vector3 = 10,
    vector4 = 11,
    qangle = 12,
    quaternion = 13,  ///< x y z w
    matrix = 14,
    element_array = 15,
    int32_array = 16,
    float32_array = 17,
    boolean_array = 18,
    string_array = 19,
    binary_array = 20,
    time_array = 21,
    color_array = 22,
    vector2_array = 23,
    vector3_array = 24,
    vector4_array = 25,
    qangle_array = 26,
    quaternion_array = 27,
    matrix_array = 28,
};

inline constexpr std::uint8_t dmx_array_offset = 14;

inline constexpr bool dmx_is_array(DmxType type) {
    return static_cast<std::uint8_t>(type) > dmx_array_offset;
}

/// The item type of an array type; a scalar type is its own item type.
inline constexpr DmxType dmx_item_type(DmxType type) {
    return dmx_is_array(type)
               ? static_cast<DmxType>(static_cast<std::uint8_t>(type) - dmx_array_offset)
               : type;
}

/// Float components of one item: 1 for float, 2–4 for vectors, qangles and quaternions, 16 for a
/// matrix; 0 for a type that holds no floats.
std::size_t dmx_float_components(DmxType type);

/// The type's name as keyvalues2 writes it ("vector3", "string_array", …).
std::string_view dmx_type_name(DmxType type);

/// An element's place in `DmxFile::elements`; -1 is no element (a null reference).
using DmxElementIndex = std::int32_t;
inline constexpr DmxElementIndex dmx_null = -1;

/// Marks a string, token or attribute that is not there.
inline constexpr std::uint32_t dmx_none = 0xffffffffu;

/// One place where a string is written: an element's type or name, an attribute's name, a string
/// value or one item of a string array. Read and renamed through the functions below.
struct DmxString {
    /// Binary: byte offset of the inline text or of the symbol; keyvalues2: the token index.
    std::uint32_t where = 0;
    /// The text now: a span of `DmxFile::bytes`, or of `DmxFile::pool` when `in_pool`.
    std::uint32_t text_offset = 0;
    std::uint32_t text_size = 0;
    /// Binary: the string table index as read when `in_table` (-1 when the file writes none).
    std::int32_t symbol = -1;
    bool in_table = false;  ///< binary: written as a symbol, not inline
    bool in_pool = false;
    bool renamed = false;
};

struct DmxAttribute {
    std::uint32_t name = 0;  ///< index into `DmxFile::strings`
    DmxType type = DmxType::int32;
    std::uint32_t count = 1;  ///< items of an array; 1 for a scalar
    /// Where the values are:
    /// - element types: index of the first in `DmxFile::references`;
    /// - string types: index of the first in `DmxFile::strings`;
    /// - others, binary: byte offset of the first item (after an array's count);
    /// - others, keyvalues2: token index of the first item (item i is token value + 2i).
    std::uint32_t value = 0;
};

struct DmxElement {
    std::uint32_t type = 0;  ///< index into `DmxFile::strings`
    std::uint32_t name =
        dmx_none;  ///< index into `DmxFile::strings`; keyvalues2 without "name": none
    /// Binary: byte offset of the 16 GUID bytes; keyvalues2: token index of the id's text, or none.
    std::uint32_t id = dmx_none;
    std::uint32_t first_attribute = 0;  ///< index into `DmxFile::attributes`
    std::uint32_t attribute_count = 0;  ///< in file order; keyvalues2's "id" and "name" excluded
};

/// One token of a keyvalues2 file: `{ } [ ] ,` or a quoted string with its quotes. The bytes
/// between tokens (blanks, line ends, comments) are kept as they are.
struct DmxToken {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct DmxFile {
    std::string bytes;  ///< the file as read; numbers edited in place (binary)
    DmxEncoding encoding = DmxEncoding::binary;
    int encoding_version = 0;
    std::string format;
    int format_version = 0;

    std::vector<DmxElement> elements;  ///< in file order; the root is element 0
    std::vector<DmxAttribute> attributes;
    std::vector<DmxString> strings;
    std::vector<DmxElementIndex> references;

    // Binary 2–5: the string table as read, and where its count and entries lie.
    std::uint32_t table_offset = 0;  ///< byte offset of the entry count
    std::uint32_t table_end = 0;     ///< byte offset after the last entry
    std::vector<DmxToken> table;     ///< each entry's text (without its NUL) in `bytes`

    // keyvalues2: the tokens, after the header line.
    std::vector<DmxToken> tokens;
    /// Token index → index into `token_edits` + 1; empty until the first edit.
    std::vector<std::uint32_t> token_edit_of;
    std::vector<DmxToken> token_edits;  ///< replacement token texts, spans of `pool`

    /// Texts that are not in `bytes`: unescaped strings, renames, replacement tokens.
    std::string pool;
};

/// Reads a DMX file (binary 1–5 or keyvalues2), keeping its bytes. Errors say what is wrong and
/// where: "... at byte N" in binary; in keyvalues2 the line is in `Error::line`.
Result<DmxFile> parse_dmx(std::string bytes);

/// The same for the bytes already in `file.bytes`, which are left as they are.
Result<void> read_dmx(DmxFile& file);

/// The file's bytes with every edit made since it was read. Errors: a string table that would
/// grow past what its version can number.
Result<std::string> write_dmx(const DmxFile& file);

/// The same, taking the bytes over and editing them in place when no edit changes their length.
Result<std::string> write_dmx(DmxFile&& file);

// Elements and attributes.

std::string_view dmx_text(const DmxFile& file, std::uint32_t string);
std::string_view dmx_element_type(const DmxFile& file, DmxElementIndex element);
/// The element's name; empty when it has none.
std::string_view dmx_element_name(const DmxFile& file, DmxElementIndex element);
std::string_view dmx_attribute_name(const DmxFile& file, const DmxAttribute& attribute);

/// The element's attribute named `name`, or nullptr.
const DmxAttribute* find_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                       std::string_view name);

/// "element 12 \"bip_hand_L\" (DmeTransform)": how errors name an element.
std::string describe_dmx_element(const DmxFile& file, DmxElementIndex element);

// Values. `item` counts an array's items (0 for a scalar); `component` a vector's floats. Every
// index must be in range: the reader checked the values' bytes and texts.

DmxElementIndex dmx_element(const DmxFile& file, const DmxAttribute& attribute,
                            std::size_t item = 0);
std::int32_t dmx_int(const DmxFile& file, const DmxAttribute& attribute, std::size_t item = 0);
bool dmx_bool(const DmxFile& file, const DmxAttribute& attribute, std::size_t item = 0);
float dmx_float(const DmxFile& file, const DmxAttribute& attribute, std::size_t item = 0,
                std::size_t component = 0);
std::string_view dmx_string(const DmxFile& file, const DmxAttribute& attribute,
                            std::size_t item = 0);

/// Writes an int in place (binary: its 4 bytes; keyvalues2: the item's token).
void set_dmx_int(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                 std::int32_t value);

/// Writes one float component in place: binary its 4 bytes, keyvalues2 that component's text as
/// the shortest decimal that reads back as `value`. The other components keep their bytes.
void set_dmx_float(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                   std::size_t component, float value);

/// Negates one float component as written: binary flips the sign bit, keyvalues2 adds or removes
/// the leading '-' of its text. A zero is left as it is, so negating twice gives back the bytes.
void negate_dmx_float(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                      std::size_t component);

/// Negates one float component of every item of an array, each as `negate_dmx_float` does.
void negate_dmx_floats(DmxFile& file, const DmxAttribute& attribute, std::size_t component);

/// Renames one string (a string value or a string array item). Binary 4–5 values go through the
/// string table; the writer chooses their entries (see write_dmx).
void rename_dmx_string(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                       std::string_view text);

/// Renames an element. Errors: a keyvalues2 element with no "name" attribute.
Result<void> rename_dmx_element(DmxFile& file, DmxElementIndex element, std::string_view text);

/// Renames any string by its index in `DmxFile::strings`.
void rename_dmx_text(DmxFile& file, std::uint32_t string, std::string_view text);

}  // namespace ambimod
