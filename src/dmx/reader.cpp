// The DMX header and the binary encodings 1–5. The reader walks the file once and records where
// every string and value lies; fixed-size arrays are skipped whole, so reading costs little more
// than the count of attributes.

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "dmx/dmx.hpp"
#include "dmx/internal.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace dmx_detail {

// Puts the common prefix before the fault, so callers pass only what is wrong. `line` goes into
// the error as given; faults in the binary encodings carry their place in the text instead,
// through `at_byte`.
Error read_error(std::string what, std::size_t line) {
    return Error{"Could not read DMX file: " + std::move(what), {}, line};
}

}  // namespace dmx_detail

namespace {

std::string at_byte(std::size_t offset) {
    return " at byte " + std::to_string(offset);
}

// The header's words: "<!-- dmx encoding ENC VER format FMT FVER -->".
struct HeaderWords {
    std::string_view text;
    // Index of the next unread character. `read_header` gives a view that starts at byte 0 of the
    // file, so this is a file offset too, and it is returned as one.
    std::size_t pos = 0;

    // Steps over spaces and tabs only. A line end stops it, so the words of a header are not
    // looked for on the next line.
    void skip_blanks() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
    // The next run of characters up to a blank, a NUL or the end of the text. It is empty when
    // nothing is left there, which the callers take as a malformed header.
    std::string_view word() {
        skip_blanks();
        const std::size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '\0') ++pos;
        return text.substr(start, pos - start);
    }
    bool number(int& out) {
        const std::string_view w = word();
        // Nine digits give at most 999999999, which fits an `int`, so the sum below cannot
        // overflow. A sign is refused as a non-digit.
        if (w.empty() || w.size() > 9) return false;
        int value = 0;
        for (char c : w) {
            if (c < '0' || c > '9') return false;
            // For "18": 0 * 10 + 1 = 1, then 1 * 10 + 8 = 18.
            value = value * 10 + (c - '0');
        }
        out = value;
        return true;
    }
};

// Fills the encoding and format fields of `file` and returns the offset where the body starts:
// past the NUL for binary, right behind "-->" for keyvalues2.
Result<std::size_t> read_header(DmxFile& file) {
    const std::string_view bytes = file.bytes;
    if (!bytes.starts_with("<!--")) {
        return std::unexpected(read_error("not a DMX file: it does not begin with \"<!-- dmx\""));
    }
    // At most 512 bytes are searched, so a file without a proper header is not scanned to its end.
    // Position 4 is just behind "<!--".
    HeaderWords h{bytes.substr(0, std::min<std::size_t>(bytes.size(), 512)), 4};
    const std::string_view first = h.word();
    if (first == "DMXVersion") {
        return std::unexpected(read_error(
            "legacy header \"<!-- DMXVersion\" is not supported (re-save the file with a current "
            "exporter)"));
    }
    std::string_view encoding;
    int version = 0;
    int format_version = 0;
    std::string_view format;
    // Each `word()` or `number()` call consumes input, so this chain must stay in the order of the
    // header. `||` stops at the first mismatch, and the two assignments keep the words needed
    // later.
    if (first != "dmx" || h.word() != "encoding" || (encoding = h.word()).empty() ||
        !h.number(version) || h.word() != "format" || (format = h.word()).empty() ||
        !h.number(format_version) || h.word() != "-->") {
        return std::unexpected(read_error(
            "malformed header: expected \"<!-- dmx encoding ENCODING VERSION format FORMAT "
            "VERSION -->\""));
    }
    file.encoding_version = version;
    file.format = std::string(format);
    file.format_version = format_version;
    if (encoding == "binary") {
        file.encoding = DmxEncoding::binary;
        if (version < 1 || version > 5) {
            return std::unexpected(read_error("binary encoding version " + std::to_string(version) +
                                              " is not supported (versions 1 to 5 are)"));
        }
        // The header line ends with a line end and the NUL that terminates it as a string.
        const std::size_t nul = bytes.find_first_not_of("\r\n", h.pos);
        if (nul == std::string_view::npos || bytes[nul] != '\0') {
            return std::unexpected(
                read_error("binary header is not followed by a line end and a NUL byte"));
        }
        // With "-->" ending before byte 40, a line feed at 40 and the NUL at 41, the body starts
        // at 42.
        return nul + 1;
    }
    // Both spellings go to the same text reader, and the version number is stored without a range
    // check here.
    if (encoding == "keyvalues2" || encoding == "keyvalues2_flat") {
        file.encoding = DmxEncoding::keyvalues2;
        return h.pos;
    }
    return std::unexpected(read_error("encoding \"" + std::string(encoding) + "\" " +
                                      std::to_string(version) +
                                      " is not supported (binary 1 to 5 and keyvalues2 are)"));
}

// Walks the body with one cursor, `pos_`, which never passes the end of `bytes_`. Every step
// returns false on a fault after leaving the reason in `error_`; `read` alone turns that into a
// `Result`.
class BinaryReader {
  public:
    // `bytes_` is a view of `file.bytes`, so that string must not be changed or moved while the
    // reader is in use.
    BinaryReader(DmxFile& file, std::size_t start)
        : file_(file), bytes_(file.bytes), pos_(start), version_(file.encoding_version) {}

    // The order is that of the file: string table, then the type, name and id of all elements,
    // then their attributes. Symbols need the table first, and element references need the element
    // count.
    Result<void> read() {
        if (version_ >= 2 && !read_table()) return std::unexpected(std::move(error_));
        std::int32_t element_count = 0;
        // 18 is the smallest element over all versions: in version 1, two empty inline strings of
        // one NUL each plus the 16-byte id.
        if (!count(element_count, 18, "element")) {
            return std::unexpected(std::move(error_));
        }
        element_count_ = element_count;
        file_.elements.resize(static_cast<std::size_t>(element_count));
        for (DmxElement& element : file_.elements) {
            // Version 1 has no string table, so the type is inline there; names stay inline
            // through version 3.
            if (!(version_ == 1 ? inline_string(element.type) : symbol(element.type))) {
                return std::unexpected(std::move(error_));
            }
            if (!(version_ <= 3 ? inline_string(element.name) : symbol(element.name))) {
                return std::unexpected(std::move(error_));
            }
            if (!need(16)) return std::unexpected(std::move(error_));
            // Only the offset of the 16 id bytes is kept, not a copy.
            element.id = static_cast<std::uint32_t>(pos_);
            pos_ += 16;
        }
        for (std::size_t i = 0; i < file_.elements.size(); ++i) {
            if (!read_body(i)) return std::unexpected(std::move(error_));
        }
        return {};  // bytes after the last element are kept as they are
    }

  private:
    // Returns false so that a failing step can report and leave in one statement.
    bool error(std::string what, std::size_t offset) {
        error_ = read_error(std::move(what) + at_byte(offset));
        return false;
    }

    bool need(std::size_t size) {
        // Subtracting is sound because `pos_` is at most the size; a sum of `pos_` and a huge
        // `size` could wrap round.
        if (bytes_.size() - pos_ >= size) return true;
        return error("the file ends too early: " + std::to_string(size) + " bytes needed", pos_);
    }

    bool u8(std::uint8_t& out) {
        if (!need(1)) return false;
        out = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }

    bool i32(std::int32_t& out) {
        if (!need(4)) return false;
        out = static_cast<std::int32_t>(load_u32(bytes_.data() + pos_));
        pos_ += 4;
        return true;
    }

    // A count of things that take at least `min_size` bytes each: negative or more than the rest
    // of the file could hold is an error, before anything is reserved for them.
    bool count(std::int32_t& out, std::size_t min_size, const char* what) {
        // Kept because `i32` moves the cursor, and the error should point at the count itself.
        const std::size_t at = pos_;
        if (!i32(out)) return false;
        if (out < 0)
            return error("negative " + std::string(what) + " count " + std::to_string(out), at);
        // Dividing avoids an overflow that multiplying could cause. With 40 bytes left and 18 per
        // item, 2 are possible and a count of 3 is refused.
        if (static_cast<std::size_t>(out) > (bytes_.size() - pos_) / min_size) {
            return error(std::string(what) + " count " + std::to_string(out) +
                             " is more than the rest of the file holds",
                         at);
        }
        return true;
    }

    bool read_table() {
        file_.table_offset = static_cast<std::uint32_t>(pos_);
        std::int32_t entries = 0;
        // Versions 2 and 3 store a 16-bit count, 4 and 5 a 32-bit one. The short count is not held
        // against the file size, but it reserves at most 65535 entries, and a missing string fails
        // in the loop.
        if (version_ <= 3) {
            if (!need(2)) return false;
            entries = load_u16(bytes_.data() + pos_);
            pos_ += 2;
        } else if (!count(entries, 1, "string table")) {
            return false;
        }
        file_.table.reserve(static_cast<std::size_t>(entries));
        for (std::int32_t i = 0; i < entries; ++i) {
            const char* start = bytes_.data() + pos_;
            const void* end = std::memchr(start, '\0', bytes_.size() - pos_);
            if (end == nullptr)
                return error("string table entry " + std::to_string(i) + " is not terminated",
                             pos_);
            const auto size = static_cast<std::size_t>(static_cast<const char*>(end) - start);
            // The size leaves out the NUL. For "ab" at byte 50 the entry is {50, 2} and the cursor
            // goes on to 53.
            file_.table.push_back(
                {static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(size)});
            pos_ += size + 1;
        }
        // The range from `table_offset` to here covers the entry count as well as the strings.
        file_.table_end = static_cast<std::uint32_t>(pos_);
        return true;
    }

    // Adds one record per use, so two uses of the same table entry get records of their own, each
    // with its own place in the file.
    std::uint32_t add_string(const DmxString& s) {
        file_.strings.push_back(s);
        return static_cast<std::uint32_t>(file_.strings.size() - 1);
    }

    // The text lies where it is used, so `where` and `text_offset` are the same, unlike in
    // `symbol`.
    bool inline_string(std::uint32_t& out) {
        const char* start = bytes_.data() + pos_;
        const void* end = std::memchr(start, '\0', bytes_.size() - pos_);
        if (end == nullptr) return error("string is not terminated", pos_);
        const auto size = static_cast<std::size_t>(static_cast<const char*>(end) - start);
        DmxString s;
        s.where = s.text_offset = static_cast<std::uint32_t>(pos_);
        s.text_size = static_cast<std::uint32_t>(size);
        out = add_string(s);
        pos_ += size + 1;
        return true;
    }

    // Reads an index into the string table. `where` is the place of the index, while `text_offset`
    // points into the table.
    bool symbol(std::uint32_t& out) {
        const std::size_t width = symbol_width(version_);
        if (!need(width)) return false;
        std::int64_t index = 0;
        if (width == 2) {
            const std::uint16_t raw = load_u16(bytes_.data() + pos_);
            // The 16-bit form of -1 is widened by hand, so that both widths mean "no string" by
            // the same value. Other values stay unsigned: 0x8000 is entry 32768.
            index = raw == 0xffff ? -1 : raw;
        } else {
            index = static_cast<std::int32_t>(load_u32(bytes_.data() + pos_));
        }
        DmxString s;
        s.where = static_cast<std::uint32_t>(pos_);
        s.in_table = true;
        s.symbol = static_cast<std::int32_t>(index);
        if (index >= 0) {
            if (static_cast<std::size_t>(index) >= file_.table.size()) {
                return error("string index " + std::to_string(index) +
                                 " out of range (the table has " +
                                 std::to_string(file_.table.size()) + " entries)",
                             pos_);
            }
            s.text_offset = file_.table[static_cast<std::size_t>(index)].offset;
            // An index of -1 skips this branch and the error below, and is recorded without any
            // table text.
            s.text_size = file_.table[static_cast<std::size_t>(index)].size;
        } else if (index != -1) {
            return error("string index " + std::to_string(index) + " out of range", pos_);
        }
        out = add_string(s);
        // Moved only now, so that the errors above name the offset of the index.
        pos_ += width;
        return true;
    }

    bool reference() {
        const std::size_t at = pos_;
        std::int32_t index = 0;
        if (!i32(index)) return false;
        if (index == -2) {
            return error(
                "an external element reference (to an element in another file) is not "
                "supported",
                at);
        }
        // -1, a reference to nothing, is let through. With 3 elements the valid values are -1 to
        // 2.
        if (index < -1 || index >= element_count_) {
            return error("element index " + std::to_string(index) + " out of range (the file has " +
                             std::to_string(element_count_) + " elements)",
                         at);
        }
        file_.references.push_back(index);
        return true;
    }

    // Steps over a length and that many bytes. `count` with one byte per item has already shown
    // that they fit, so the cursor needs no further check.
    bool blob(std::size_t& size) {
        std::int32_t length = 0;
        if (!count(length, 1, "binary value byte")) return false;
        size = static_cast<std::size_t>(length);
        pos_ += size;
        return true;
    }

    bool read_body(std::size_t index) {
        DmxElement& element = file_.elements[index];
        std::int32_t attribute_count = 0;
        // 3 is the least an attribute takes: an empty inline name, the type byte and a one-byte
        // value such as an empty inline string.
        if (!count(attribute_count, 3, "attribute")) return false;
        // The attributes of an element are one run in `file_.attributes`. This holds because each
        // body is read to its end before the next begins.
        element.first_attribute = static_cast<std::uint32_t>(file_.attributes.size());
        element.attribute_count = static_cast<std::uint32_t>(attribute_count);
        for (std::int32_t i = 0; i < attribute_count; ++i) {
            DmxAttribute attribute;
            if (!(version_ == 1 ? inline_string(attribute.name) : symbol(attribute.name))) {
                return false;
            }
            const std::size_t type_at = pos_;
            std::uint8_t code = 0;
            if (!u8(code)) return false;
            // Checked before the cast, so that the switch on types in `read_value` works only on
            // known codes.
            if (code < 1 || code > 28) {
                return error("unknown attribute type " + std::to_string(code), type_at);
            }
            attribute.type = static_cast<DmxType>(code);
            if (!read_value(attribute)) return false;
            // Must follow `read_value`, which sets the offset that the check reads from.
            if (attribute.type == DmxType::binary && !check_compressed(index, attribute)) {
                return false;
            }
            file_.attributes.push_back(attribute);
        }
        return true;
    }

    // What `attribute.value` means depends on the item type: an index into `references` or
    // `strings`, or else a byte offset in the file. A scalar is handled as one item.
    bool read_value(DmxAttribute& attribute) {
        const DmxType item = dmx_item_type(attribute.type);
        const bool array = dmx_is_array(attribute.type);
        std::int32_t items = 1;
        if (array) {
            const std::size_t fixed = fixed_item_size(item, version_);
            // Items without a fixed size are bounded by their least size: 4 bytes for an element
            // index, 1 for a string or binary value. The loops below still check every item.
            if (!count(items,
                       fixed != 0                 ? fixed
                       : item == DmxType::element ? 4
                                                  : 1,
                       "array item")) {
                return false;
            }
        }
        attribute.count = static_cast<std::uint32_t>(items);
        switch (item) {
            case DmxType::element:
                // Taken before the loop adds to the list, so the items are at `value` up to `value
                // + count - 1`. The strings below work the same way.
                attribute.value = static_cast<std::uint32_t>(file_.references.size());
                for (std::int32_t i = 0; i < items; ++i) {
                    if (!reference()) return false;
                }
                return true;
            case DmxType::string: {
                attribute.value = static_cast<std::uint32_t>(file_.strings.size());
                // String arrays are inline in every version; scalars go through the table in 4–5.
                const bool table = !array && version_ >= 4;
                for (std::int32_t i = 0; i < items; ++i) {
                    std::uint32_t s = 0;
                    if (!(table ? symbol(s) : inline_string(s))) return false;
                }
                return true;
            }
            case DmxType::binary:
                // The offset of the first length field, not of the data behind it;
                // `check_compressed` relies on this.
                attribute.value = static_cast<std::uint32_t>(pos_);
                for (std::int32_t i = 0; i < items; ++i) {
                    std::size_t size = 0;
                    if (!blob(size)) return false;
                }
                return true;
            default: {
                const std::size_t size =
                    fixed_item_size(item, version_) * static_cast<std::size_t>(items);
                // For arrays `count` has already bounded the product; for a scalar this is the
                // only check.
                if (!need(size)) return false;
                attribute.value = static_cast<std::uint32_t>(pos_);
                pos_ += size;
                return true;
            }
        }
    }

    // Keys of a log layer packed into a `compressed` blob cannot be read or mirrored here.
    bool check_compressed(std::size_t index, const DmxAttribute& attribute) {
        if (dmx_text(file_, attribute.name) != "compressed") return true;
        if (!dmx_text(file_, file_.elements[index].type).ends_with("LogLayer")) return true;
        // The value starts with its length, so zero means an empty blob: no keys are packed in it
        // and the layer can be read.
        if (load_u32(bytes_.data() + attribute.value) == 0) return true;
        return error("element " + std::to_string(index) +
                         " holds a compressed log layer, which is not supported",
                     attribute.value);
    }

    DmxFile& file_;
    std::string_view bytes_;
    std::size_t pos_;
    int version_;
    std::int32_t element_count_ = 0;
    // Set by `error` and moved out by `read`; it means something only after a step has returned
    // false.
    Error error_;
};

}  // namespace

namespace dmx_detail {

// `start` is the offset that `read_header` returned for this file, whose `encoding_version` must
// be set by then.
Result<void> read_binary(DmxFile& file, std::size_t start) {
    return BinaryReader(file, start).read();
}

}  // namespace dmx_detail

// Expects `file.bytes` to be filled and adds the rest. After an error the other fields may be
// partly filled.
Result<void> read_dmx(DmxFile& file) {
    // Offsets are stored in 32 bits throughout; this limit is what makes the narrowing casts in
    // the binary reader lossless.
    if (file.bytes.size() > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(read_error("the file is larger than 2 GiB"));
    }
    Result<std::size_t> start = read_header(file);
    if (!start) return std::unexpected(std::move(start.error()));
    return file.encoding == DmxEncoding::binary ? read_binary(file, *start)
                                                : read_keyvalues2(file, *start);
}

Result<DmxFile> parse_dmx(std::string bytes) {
    DmxFile file;
    // The bytes must be in place before reading. The records hold offsets, not pointers, so they
    // stay valid when `file` is moved to the caller.
    file.bytes = std::move(bytes);
    Result<void> read = read_dmx(file);
    if (!read) return std::unexpected(std::move(read.error()));
    return file;
}

}  // namespace ambimod
