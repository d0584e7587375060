// Writes a DMX file back: its bytes as read, with the numbers edited in place and every renamed
// string spliced in. Nothing is laid out anew, so whatever wrote the file, the untouched bytes
// stay as they were.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/internal.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace {

// `size` bytes at `offset` of the input replaced by `text` (a span of `Splices::texts`).
struct Splice {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t text_offset = 0;
    std::size_t text_size = 0;
};

struct Splices {
    std::vector<Splice> list;
    std::string texts;

    void add(std::size_t offset, std::size_t size, std::string_view text) {
        list.push_back({offset, size, texts.size(), text.size()});
        texts += text;
    }

    bool keep_length() const {
        return std::all_of(list.begin(), list.end(),
                           [](const Splice& s) { return s.size == s.text_size; });
    }

    // Splices that keep their length are copied over the bytes they replace (they never
    // overlap: each replaces its own string, symbol or token).
    void apply_in_place(std::string& bytes) const {
        for (const Splice& s : list) {
            std::copy_n(texts.data() + s.text_offset, s.text_size, bytes.data() + s.offset);
        }
    }

    std::string apply(std::string_view bytes) {
        // Splices at one offset keep the order they were added in.
        std::sort(list.begin(), list.end(), [](const Splice& a, const Splice& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.text_offset < b.text_offset;
        });
        std::size_t size = bytes.size();
        for (const Splice& s : list) size = size - s.size + s.text_size;
        std::string out;
        out.reserve(size);
        std::size_t pos = 0;
        for (const Splice& s : list) {
            out.append(bytes.substr(pos, s.offset - pos));
            out.append(std::string_view(texts).substr(s.text_offset, s.text_size));
            pos = s.offset + s.size;
        }
        out.append(bytes.substr(pos));
        return out;
    }
};

std::string symbol_bytes(std::int64_t symbol, std::size_t width) {
    std::string bytes(width, '\0');
    if (width == 2) {
        store_u16(bytes.data(), static_cast<std::uint16_t>(symbol));
    } else {
        store_u32(bytes.data(), static_cast<std::uint32_t>(symbol));
    }
    return bytes;
}

// Chooses the table entry of every renamed use of the string table: an existing entry equal to
// the new text; else the old entry rewritten, when every use of it takes the same new text and
// no other use was pointed at it; else a new entry at the end. Entries are settled in table
// order, so the choice does not depend on the order of the renames.
Result<void> place_table_renames(const DmxFile& file, Splices& splices) {
    const std::size_t entries = file.table.size();
    std::vector<std::uint32_t> uses_of(entries + 1, 0);  // the last counts uses of no entry (-1)
    std::vector<std::vector<std::uint32_t>> renamed_of(entries + 1);
    bool any = false;
    for (std::uint32_t i = 0; i < file.strings.size(); ++i) {
        const DmxString& s = file.strings[i];
        if (!s.in_table) continue;
        const std::size_t entry = s.symbol < 0 ? entries : static_cast<std::size_t>(s.symbol);
        ++uses_of[entry];
        if (s.renamed) {
            renamed_of[entry].push_back(i);
            any = true;
        }
    }
    if (!any) return {};

    std::vector<std::string> current;  // texts of the entries as they end up
    current.reserve(entries);
    for (const DmxToken& t : file.table) current.emplace_back(file.bytes.substr(t.offset, t.size));
    std::vector<bool> pointed_at(entries, false);
    std::vector<bool> rewritten(entries, false);
    const std::size_t width = symbol_width(file.encoding_version);
    const std::int64_t max_entries = file.encoding_version >= 5 ? 0x7fffffff : 0x7fff;

    for (std::size_t entry = 0; entry <= entries; ++entry) {
        const std::vector<std::uint32_t>& renamed = renamed_of[entry];
        if (renamed.empty()) continue;
        const std::string_view first = dmx_text(file, renamed.front());
        const bool alike = std::all_of(renamed.begin(), renamed.end(), [&](std::uint32_t use) {
            return dmx_text(file, use) == first;
        });
        for (const std::uint32_t use : renamed) {
            const std::string_view text = dmx_text(file, use);
            auto found = std::find(current.begin(), current.end(), text);
            std::size_t target = static_cast<std::size_t>(found - current.begin());
            if (found == current.end()) {
                if (entry < entries && alike && renamed.size() == uses_of[entry] &&
                    !pointed_at[entry]) {
                    current[entry] = text;
                    rewritten[entry] = true;
                    target = entry;
                } else {
                    if (static_cast<std::int64_t>(current.size()) >= max_entries) {
                        return fail("the string table is full: a renamed string needs entry " +
                                    std::to_string(current.size()));
                    }
                    current.emplace_back(text);
                    target = current.size() - 1;
                }
            }
            // A use of no entry (-1) always takes its new symbol: the first appended entry has
            // the index that stands for "no entry" in these tables.
            if (static_cast<std::int64_t>(target) != file.strings[use].symbol) {
                if (target < entries) pointed_at[target] = true;
                splices.add(file.strings[use].where, width,
                            symbol_bytes(static_cast<std::int64_t>(target), width));
            }
        }
    }

    for (std::size_t entry = 0; entry < entries; ++entry) {
        if (!rewritten[entry]) continue;
        splices.add(file.table[entry].offset, file.table[entry].size, current[entry]);
    }
    if (current.size() > entries) {
        std::string added;
        for (std::size_t i = entries; i < current.size(); ++i) {
            added += current[i];
            added += '\0';
        }
        splices.add(file.table_end, 0, added);
        const std::size_t count_width = file.encoding_version <= 3 ? 2 : 4;
        splices.add(file.table_offset, count_width,
                    symbol_bytes(static_cast<std::int64_t>(current.size()), count_width));
    }
    return {};
}

Result<Splices> binary_splices(const DmxFile& file) {
    Splices splices;
    for (const DmxString& s : file.strings) {
        if (!s.renamed || s.in_table) continue;
        const std::size_t size = std::string_view(file.bytes).substr(s.where).find('\0');
        splices.add(s.where, size, std::string_view(file.pool).substr(s.text_offset, s.text_size));
    }
    Result<void> table = place_table_renames(file, splices);
    if (!table) return std::unexpected(std::move(table.error()));
    return splices;
}

Splices text_splices(const DmxFile& file) {
    Splices splices;
    for (std::uint32_t token = 0; token < file.token_edit_of.size(); ++token) {
        if (file.token_edit_of[token] == 0) continue;
        splices.add(file.tokens[token].offset, file.tokens[token].size, token_text(file, token));
    }
    return splices;
}

Result<Splices> splices_of(const DmxFile& file) {
    if (file.encoding == DmxEncoding::keyvalues2) return text_splices(file);
    return binary_splices(file);
}

}  // namespace

Result<std::string> write_dmx(const DmxFile& file) {
    Result<Splices> splices = splices_of(file);
    if (!splices) return std::unexpected(std::move(splices.error()));
    return splices->apply(file.bytes);
}

Result<std::string> write_dmx(DmxFile&& file) {
    Result<Splices> splices = splices_of(file);
    if (!splices) return std::unexpected(std::move(splices.error()));
    // A new buffer only when a string grows or shrinks (a longer name, a table that grows).
    if (!splices->keep_length()) return splices->apply(file.bytes);
    splices->apply_in_place(file.bytes);
    return std::move(file.bytes);
}

}  // namespace ambimod
