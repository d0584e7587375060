/*
 * Resolves a path one name at a time from its root, keeping a list of every spelling found so far.
 * Each name is looked up in the listing of each folder on that list, so the list can grow where
 * entries differ only in case, and the search ends early once it is empty.
 */
#include "io/case_lookup.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "io/ascii.hpp"
#include "io/path.hpp"

namespace ambimod {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower_ascii(x) == lower_ascii(y);
           });
}

// The drive prefix and the separators of a root, which are looked up as written.
std::size_t root_length(std::string_view path) {
    std::size_t length = 0;
    if (path.size() >= 2 && path[1] == ':' && lower_ascii(path[0]) >= 'a' &&
        lower_ascii(path[0]) <= 'z') {
        length = 2;
    }
    while (length < path.size() && is_separator(path[length])) ++length;
    return length;
}

}  // namespace

std::vector<std::string> find_ignoring_case(FileSystem& files, std::string_view path) {
    std::size_t pos = root_length(path);
    std::vector<std::string> found{std::string(path.substr(0, pos))};
    while (pos < path.size() && !found.empty()) {
        std::size_t end = pos;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::size_t next = end;
        while (next < path.size() && is_separator(path[next])) ++next;
        const std::string_view name = path.substr(pos, end - pos);
        const std::string_view separators = path.substr(end, next - end);
        std::vector<std::string> longer;
        for (const std::string& folder : found) {
            // These are carried over without a lookup, as a folder listing may leave them out; the
            // disk one does.
            if (name == "." || name == "..") {
                longer.push_back(folder + std::string(name) + std::string(separators));
                continue;
            }
            const std::optional<std::vector<std::string>> entries = files.list_folder(folder);
            // A folder that cannot be listed, such as a plain file in mid-path, drops only its own
            // spelling.
            if (!entries) continue;
            // Decided for each folder: with entries "Arm.smd" and "arm.smd", the name "arm.smd"
            // finds one, while "ARM.smd" finds both.
            const bool as_written =
                std::find(entries->begin(), entries->end(), name) != entries->end();
            for (const std::string& entry : *entries) {
                if (as_written ? entry == name : same_ignoring_case(entry, name)) {
                    longer.push_back(folder + entry + std::string(separators));
                }
            }
        }
        found = std::move(longer);
        pos = next;
    }
    if (pos < path.size()) found.clear();
    return found;
}

}  // namespace ambimod
