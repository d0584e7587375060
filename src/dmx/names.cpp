#include "dmx/names.hpp"

#include <cstddef>
#include <vector>

#include "geometry/side_names.hpp"
#include "io/ascii.hpp"

namespace ambimod {

void NameSet::add(std::string_view name) {
    lowered_.insert(lower_ascii(name));
}

bool NameSet::contains(std::string_view name) const {
    return lowered_.contains(lower_ascii(name));
}

std::string NameSet::mirrored(std::string_view name) const {
    std::string twin = twin_name(name);
    if (twin != name && contains(twin)) return twin;
    return std::string(name);
}

std::string NameSet::mirrored_join(std::string_view name) const {
    // next[i]: where the name of the set that starts at i ends, so that the rest from there is
    // a join too (the longest such name); none when no split of the rest works.
    const std::size_t none = name.size() + 1;
    std::vector<std::size_t> next(name.size() + 1, none);
    for (std::size_t i = name.size(); i-- > 0;) {
        for (std::size_t end = name.size(); end > i; --end) {
            const bool ends_part =
                end == name.size() || (name[end] == '_' && next[end + 1] != none);
            if (ends_part && contains(name.substr(i, end - i))) {
                next[i] = end;
                break;
            }
        }
    }
    if (name.empty() || next[0] == none) return mirrored(name);
    std::string out;
    out.reserve(name.size() + 8);
    for (std::size_t i = 0;;) {
        out += mirrored(name.substr(i, next[i] - i));
        if (next[i] == name.size()) break;
        out += '_';
        i = next[i] + 1;
    }
    return out;
}

}  // namespace ambimod
