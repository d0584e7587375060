// Value access and in-place edits of a DMX file read by parse_dmx.

#include "dmx/dmx.hpp"

#include <array>
#include <cstring>

#include "dmx/internal.hpp"
#include "geometry/numbers.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace dmx_detail {

// Reads and edits DMX values in both encodings while leaving the layout of the file alone. Binary
// numbers are loaded from and stored into file.bytes directly, whereas keyvalues2 edits and all
// renamed strings are appended to file.pool and recorded as spans. A keyvalues2 value is reached
// from attribute to token, to the text inside its quotes, to one word, and an edit rebuilds that
// token and records it through replace_token. Later reads therefore see the newest text, and
// write_dmx splices the recorded spans into the untouched bytes. Returned views point into bytes
// or pool, so they should not be held across an edit that grows the pool.
std::string_view token_text(const DmxFile& file, std::uint32_t token) {
    // The map stays empty until the first edit, so it must be tested before it is indexed.
    if (!file.token_edit_of.empty() && file.token_edit_of[token] != 0) {
        // Stored numbers are one above the index into token_edits: 1 means token_edits[0], and 0
        // is left to mean "not edited".
        const DmxToken& edit = file.token_edits[file.token_edit_of[token] - 1];
        return std::string_view(file.pool).substr(edit.offset, edit.size);
    }
    const DmxToken& t = file.tokens[token];
    return std::string_view(file.bytes).substr(t.offset, t.size);
}

// Records new text for a whole token, including its quotes if it has them. Editing the same token
// again repoints its one span; the earlier text stays in the pool, unreferenced.
void replace_token(DmxFile& file, std::uint32_t token, std::string_view text) {
    if (file.token_edit_of.empty()) file.token_edit_of.assign(file.tokens.size(), 0);
    // Taken before the append, while the pool size is still the start of the new text: a pool of
    // 10 bytes and a text of 4 give the span {10, 4}.
    const DmxToken span{static_cast<std::uint32_t>(file.pool.size()),
                        static_cast<std::uint32_t>(text.size())};
    file.pool += text;
    std::uint32_t& edit = file.token_edit_of[token];
    if (edit == 0) {
        file.token_edits.push_back(span);
        // The size after the push is the new index plus one, so the first edit stores 1.
        edit = static_cast<std::uint32_t>(file.token_edits.size());
    } else {
        file.token_edits[edit - 1] = span;
    }
}

Word nth_word(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        // Too few words, or an empty text, give an empty word at the end, so a substr with the
        // result is still valid.
        if (pos == text.size()) return {pos, 0};
        std::size_t end = pos;
        while (end < text.size() && !is_blank(text[end])) ++end;
        if (index == 0) return {pos, end - pos};
        --index;
        pos = end;
    }
}

// Appends the decoded text to out without clearing what it already holds.
void unescape(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // The escaped character is consumed here, so two backslashes followed by n give one
        // backslash and the letter n, not a newline.
        c = text[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'b':
                out += '\b';
                break;
            case 'r':
                out += '\r';
                break;
            case 'f':
                out += '\f';
                break;
            case 'a':
                out += '\a';
                break;
            default:
                out += c;
                break;  // \\ \" \' \? and any other character stand for themselves
        }
    }
}

// Reverses unescape and adds the outer quotes, since the result replaces a whole token. Characters
// that unescape accepts bare, such as a single quote, are written bare.
void append_quoted(std::string_view text, std::string& out) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\a':
                out += "\\a";
                break;
            default:
                out += c;
                break;
        }
    }
    out += '"';
}

}  // namespace dmx_detail

// Counts the floats in one item, so an array type gives the same answer as its item type. Types
// not stored as floats give 0.
std::size_t dmx_float_components(DmxType type) {
    switch (dmx_item_type(type)) {
        case DmxType::float32:
            return 1;
        case DmxType::vector2:
            return 2;
        case DmxType::vector3:
        case DmxType::qangle:
            return 3;
        case DmxType::vector4:
        case DmxType::quaternion:
            return 4;
        case DmxType::matrix:
            return 16;
        default:
            return 0;
    }
}

std::string_view dmx_type_name(DmxType type) {
    static constexpr std::array<std::string_view, 15> names = {
        "",      "element", "int",     "float",   "bool",   "string",     "binary", "time",
        "color", "vector2", "vector3", "vector4", "qangle", "quaternion", "matrix"};
    static constexpr std::array<std::string_view, 15> array_names = {"",
                                                                     "element_array",
                                                                     "int_array",
                                                                     "float_array",
                                                                     "bool_array",
                                                                     "string_array",
                                                                     "binary_array",
                                                                     "time_array",
                                                                     "color_array",
                                                                     "vector2_array",
                                                                     "vector3_array",
                                                                     "vector4_array",
                                                                     "qangle_array",
                                                                     "quaternion_array",
                                                                     "matrix_array"};
    const auto code = static_cast<std::uint8_t>(type);
    // Rejects codes outside 1 to 28 before either table is indexed. The empty first name in each
    // table lets codes be used as indexes without subtracting one.
    if (code == 0 || code > 28) return "unknown";
    return code > dmx_array_offset ? array_names[code - dmx_array_offset] : names[code];
}

std::string_view dmx_text(const DmxFile& file, std::uint32_t string) {
    // The offset is meaningful only together with in_pool: a rename moves the string from bytes to
    // the pool and changes both.
    const DmxString& s = file.strings[string];
    const std::string& from = s.in_pool ? file.pool : file.bytes;
    return std::string_view(from).substr(s.text_offset, s.text_size);
}

std::string_view dmx_element_type(const DmxFile& file, DmxElementIndex element) {
    return dmx_text(file, file.elements[static_cast<std::size_t>(element)].type);
}

std::string_view dmx_element_name(const DmxFile& file, DmxElementIndex element) {
    const std::uint32_t name = file.elements[static_cast<std::size_t>(element)].name;
    // dmx_none is not an index into strings, so it is tested first. An unnamed element and one
    // with an empty name both read as empty here; rename_dmx_element tells them apart.
    return name == dmx_none ? std::string_view{} : dmx_text(file, name);
}

std::string_view dmx_attribute_name(const DmxFile& file, const DmxAttribute& attribute) {
    return dmx_text(file, attribute.name);
}

// Searches the element's contiguous run of attributes in order, comparing names exactly. The first
// of several equal names wins, and null means there is none. The result points into
// file.attributes.
const DmxAttribute* find_dmx_attribute(const DmxFile& file, DmxElementIndex element,
                                       std::string_view name) {
    const DmxElement& e = file.elements[static_cast<std::size_t>(element)];
    for (std::uint32_t i = 0; i < e.attribute_count; ++i) {
        const DmxAttribute& a = file.attributes[e.first_attribute + i];
        if (dmx_text(file, a.name) == name) return &a;
    }
    return nullptr;
}

// Builds text for messages, such as element 3 "box" (mesh).
std::string describe_dmx_element(const DmxFile& file, DmxElementIndex element) {
    std::string text = "element " + std::to_string(element);
    text += " \"";
    text += dmx_element_name(file, element);
    text += "\" (";
    text += dmx_element_type(file, element);
    text += ')';
    return text;
}

// For element values, attribute.value is the position of the first item in file.references.
DmxElementIndex dmx_element(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    return file.references[attribute.value + item];
}

namespace {

// The text inside the quotes of a keyvalues2 value item.
std::string_view item_text(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    // Consecutive items lie two tokens apart: with attribute.value 10, item 3 is token 16.
    return unquoted(token_text(file, static_cast<std::uint32_t>(attribute.value + 2 * item)));
}

// Reads the first word only, and gives 0 when match_int32 does not accept it.
std::int32_t text_int(std::string_view text) {
    const Word word = nth_word(text, 0);
    const IntegerToken token = match_int32(text.substr(word.offset, word.size));
    return token.ok ? static_cast<std::int32_t>(token.value) : 0;
}

// Replaces one word of a keyvalues2 value item, keeping the rest of its text.
void replace_word(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                  std::size_t component, std::string_view word_text) {
    const auto token = static_cast<std::uint32_t>(attribute.value + 2 * item);
    const std::string_view inner = unquoted(token_text(file, token));
    // Only this word changes: putting "-5" at component 1 of "1 2 3" gives "1 -5 3", with the
    // original spacing kept.
    const Word word = nth_word(inner, component);
    // The inner text may itself lie in file.pool, so the new token is assembled in its own string
    // before replace_token grows that pool.
    std::string text;
    text.reserve(inner.size() + word_text.size() + 2);
    text += '"';
    text += inner.substr(0, word.offset);
    text += word_text;
    text += inner.substr(word.offset + word.size);
    text += '"';
    replace_token(file, token, text);
}

// Every rename ends here. The plain text is stored for dmx_text to read; keyvalues2 also needs an
// escaped, quoted copy as a token edit for the writer. With a pool of 100 bytes, renaming to a"b
// puts 3 plain bytes at 100 and 6 quoted bytes at 103.
void set_string(DmxFile& file, std::uint32_t string, std::string_view text) {
    DmxString& s = file.strings[string];
    s.text_offset = static_cast<std::uint32_t>(file.pool.size());
    s.text_size = static_cast<std::uint32_t>(text.size());
    s.in_pool = true;
    // The binary writer picks the strings to splice by this flag; the keyvalues2 writer goes by
    // token edits instead.
    s.renamed = true;
    file.pool += text;
    if (file.encoding == DmxEncoding::keyvalues2) {
        std::string quoted;
        append_quoted(text, quoted);
        replace_token(file, s.where, quoted);
    }
}

}  // namespace

std::int32_t dmx_int(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    if (file.encoding == DmxEncoding::keyvalues2) return text_int(item_text(file, attribute, item));
    // The cast keeps the bit pattern, so 0xffffffff reads as -1.
    return static_cast<std::int32_t>(
        load_u32(file.bytes.data() + item_offset(file, attribute, item)));
}

bool dmx_bool(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        return text_int(item_text(file, attribute, item)) != 0;
    }
    return file.bytes[item_offset(file, attribute, item)] != 0;
}

// Reads one zero-based component of an item. In keyvalues2, a component that is missing or not a
// number reads as 0.
float dmx_float(const DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                std::size_t component) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        const std::string_view text = item_text(file, attribute, item);
        const Word word = nth_word(text, component);
        const Result<float> value = read_number(text.substr(word.offset, word.size));
        return value ? *value : 0.0f;
    }
    // Components are 4 bytes apart, so component 2 starts 8 bytes into the item.
    const std::uint32_t bits =
        load_u32(file.bytes.data() + item_offset(file, attribute, item) + 4 * component);
    float value;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// String values index file.strings in both encodings, so no branch on the encoding is needed.
std::string_view dmx_string(const DmxFile& file, const DmxAttribute& attribute, std::size_t item) {
    return dmx_text(file, static_cast<std::uint32_t>(attribute.value + item));
}

void set_dmx_int(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                 std::int32_t value) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        // The longest 32-bit value, -2147483648, takes 11 characters.
        std::array<char, 24> digits;
        const std::size_t size = format_integer(value, digits.data());
        replace_word(file, attribute, item, 0, std::string_view(digits.data(), size));
        return;
    }
    // Overwrites the same four bytes, so every offset into file.bytes stays valid.
    store_u32(file.bytes.data() + item_offset(file, attribute, item),
              static_cast<std::uint32_t>(value));
}

// In keyvalues2 the other components keep their written form, because only one word of the token
// is replaced.
void set_dmx_float(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                   std::size_t component, float value) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        std::array<char, max_float_text> digits;
        const std::size_t size = format_float(value, digits.data());
        replace_word(file, attribute, item, component, std::string_view(digits.data(), size));
        return;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    store_u32(file.bytes.data() + item_offset(file, attribute, item) + 4 * component, bits);
}

// Flips the sign of the written number instead of formatting it again, so its digits and precision
// survive: "1.50" becomes "-1.50", "-2" becomes "2" and "+3" becomes "-3".
void negate_dmx_float(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                      std::size_t component) {
    // Zero is left alone, which avoids writing "-0". In keyvalues2 this also stops at a missing or
    // unreadable component, which reads as 0, before a lone minus sign could be inserted.
    if (dmx_float(file, attribute, item, component) == 0.0f) return;
    if (file.encoding == DmxEncoding::keyvalues2) {
        const std::string_view inner = item_text(file, attribute, item);
        const Word word = nth_word(inner, component);
        const std::string_view written = inner.substr(word.offset, word.size);
        std::string negated;
        if (written.starts_with('-')) {
            negated = written.substr(1);
        } else {
            negated = '-';
            negated += written.starts_with('+') ? written.substr(1) : written;
        }
        replace_word(file, attribute, item, component, negated);
        return;
    }
    negate_float_bits(file.bytes.data() + item_offset(file, attribute, item) + 4 * component);
}

// Negates one component in every item of the attribute. Text items vary in length, so each goes
// through its own token; binary items have a fixed size and can be stepped over.
void negate_dmx_floats(DmxFile& file, const DmxAttribute& attribute, std::size_t component) {
    if (file.encoding == DmxEncoding::keyvalues2) {
        for (std::size_t i = 0; i < attribute.count; ++i) {
            negate_dmx_float(file, attribute, i, component);
        }
        return;
    }
    // Binary: one stride through the array, for meshes of millions of values.
    const std::size_t stride =
        fixed_item_size(dmx_item_type(attribute.type), file.encoding_version);
    // Starts at the chosen component of the first item. With component 1 and a stride of 12, the
    // loop visits bytes 4, 16 and 28 from the start of the values.
    char* p = file.bytes.data() + attribute.value + 4 * component;
    for (std::size_t i = 0; i < attribute.count; ++i, p += stride) negate_float_bits(p);
}

// Changes this one use of the string. If the text comes from a shared string table, write_dmx
// decides whether to reuse an entry, rewrite it or append a new one, so other uses keep their
// text.
void rename_dmx_string(DmxFile& file, const DmxAttribute& attribute, std::size_t item,
                       std::string_view text) {
    set_string(file, static_cast<std::uint32_t>(attribute.value + item), text);
}

Result<void> rename_dmx_element(DmxFile& file, DmxElementIndex element, std::string_view text) {
    const std::uint32_t name = file.elements[static_cast<std::size_t>(element)].name;
    // A rename needs an existing string to replace, so an element without one is reported and the
    // file is left unchanged.
    if (name == dmx_none) {
        return fail("cannot rename " + describe_dmx_element(file, element) +
                    ": it has no \"name\" attribute");
    }
    set_string(file, name, text);
    return {};
}

// Takes an index into file.strings directly, which also reaches strings that are not values, such
// as an element's type or an attribute's name.
void rename_dmx_text(DmxFile& file, std::uint32_t string, std::string_view text) {
    set_string(file, string, text);
}

}  // namespace ambimod
