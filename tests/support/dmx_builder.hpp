#pragma once

// Builds small binary DMX files in the layout of each version, so tests can make the file they
// need (and the file an edit should give) from a plain description.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dmx/dmx.hpp"

namespace ambimod::testing {

struct TestDmxAttribute {
    std::string name;
    DmxType type;
    std::string payload;                 ///< value bytes, for every type but strings
    std::vector<std::string> strings{};  ///< string and string_array items
};

struct TestDmxElement {
    std::string type;
    std::string name;
    std::vector<TestDmxAttribute> attributes;
};

inline std::string le32(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return out;
}

inline std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        out += le32(bits);
    }
    return out;
}

inline std::string ints(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (std::int32_t v : values) out += le32(static_cast<std::uint32_t>(v));
    return out;
}

/// An array's payload: its count, then the items.
inline std::string array(std::uint32_t count, const std::string& items) {
    return le32(count) + items;
}

inline std::string dmx_header(const std::string& encoding, int version,
                              const std::string& format = "model", int format_version = 1) {
    return "<!-- dmx encoding " + encoding + " " + std::to_string(version) + " format " + format +
           " " + std::to_string(format_version) + " -->\n";
}

/// The file in binary `version` (1–5). Strings go through the table where the version says so;
/// the table lists them in the order they are first written, then `extra_table` entries.
inline std::string binary_dmx(int version, const std::vector<TestDmxElement>& elements,
                              const std::vector<std::string>& extra_table = {}) {
    std::vector<std::string> table;
    auto index = [&](const std::string& text) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i] == text) return i;
        }
        table.push_back(text);
        return table.size() - 1;
    };
    std::string body;
    auto string = [&](const std::string& text, bool in_table) {
        if (!in_table) {
            body += text;
            body += '\0';
            return;
        }
        const auto i = static_cast<std::uint32_t>(index(text));
        body += version >= 5 ? le32(i) : le32(i).substr(0, 2);
    };
    body += le32(static_cast<std::uint32_t>(elements.size()));
    for (std::size_t e = 0; e < elements.size(); ++e) {
        string(elements[e].type, version >= 2);
        string(elements[e].name, version >= 4);
        body += std::string(15, '\x11') + static_cast<char>(e);
    }
    for (const TestDmxElement& element : elements) {
        body += le32(static_cast<std::uint32_t>(element.attributes.size()));
        for (const TestDmxAttribute& a : element.attributes) {
            string(a.name, version >= 2);
            body += static_cast<char>(a.type);
            if (a.type == DmxType::string) {
                string(a.strings.at(0), version >= 4);
            } else if (a.type == DmxType::string_array) {
                body += le32(static_cast<std::uint32_t>(a.strings.size()));
                for (const std::string& s : a.strings) string(s, false);
            } else {
                body += a.payload;
            }
        }
    }
    for (const std::string& extra : extra_table) table.push_back(extra);
    std::string out = dmx_header("binary", version);
    out += '\0';
    if (version >= 2) {
        out += version >= 4 ? le32(static_cast<std::uint32_t>(table.size()))
                            : le32(static_cast<std::uint32_t>(table.size())).substr(0, 2);
        for (const std::string& s : table) {
            out += s;
            out += '\0';
        }
    }
    return out + body;
}

}  // namespace ambimod::testing
