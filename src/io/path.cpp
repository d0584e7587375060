/*
 * Takes paths apart by text alone, without touching the disk, and builds the paths of output files
 * from the parts. Comparison and hashing both walk a path forwards through Components, so they
 * agree on what counts as the same path. The name and directory functions instead search backwards
 * with last_component, whose start offset lets callers cut the original text. Returned
 * string_views point into the caller's path and must not outlive it.
 */
#include "io/path.hpp"

#include <functional>
#include <optional>

#include "io/utf8.hpp"

namespace ambimod {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A prefix needs no separator after it: "C:arm.smd" has the prefix "C:" and the name "arm.smd".
std::size_t drive_prefix_length(std::string_view path) {
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' ? 2 : 0;
}

// Walks the normalised components of a path: the drive prefix, the root (as "/"), then every
// name; empty names and "." (except a leading one of a relative path) are left out.
class Components {
  public:
    explicit Components(std::string_view path) : path_(path) {
        prefix_ = drive_prefix_length(path);
        pos_ = prefix_;
        has_root_ = pos_ < path.size() && is_separator(path[pos_]);
    }

    // Gives one component per call and false at the end. "C:\a\.\b" yields "C:", "/", "a" and "b";
    // the root is "/" whichever separator was written.
    bool next(std::string_view& out) {
        if (state_ == 0) {
            state_ = 1;
            if (prefix_ > 0) {
                out = path_.substr(0, prefix_);
                return true;
            }
        }
        if (state_ == 1) {
            state_ = 2;
            if (has_root_) {
                out = "/";
                return true;
            }
        }
        while (pos_ < path_.size()) {
            while (pos_ < path_.size() && is_separator(path_[pos_])) ++pos_;
            std::size_t start = pos_;
            while (pos_ < path_.size() && !is_separator(path_[pos_])) ++pos_;
            std::string_view name = path_.substr(start, pos_ - start);
            // Only a "." at the very start is kept, so "./a" and "a" are different paths, while
            // "a/./b" equals "a/b".
            bool leading = start == 0;
            if (name.empty() || (name == "." && !leading)) continue;
            out = name;
            return true;
        }
        return false;
    }

  private:
    std::string_view path_;
    std::size_t prefix_ = 0;
    std::size_t pos_ = 0;
    bool has_root_ = false;
    // 0: the prefix is due; 1: the root is due; 2: only names remain.
    int state_ = 0;
};

struct ComponentSpan {
    std::size_t start = 0;  // where the component begins in the path
    std::string_view name;  // empty: the path has only a root, a drive prefix, or nothing
};

// The last component, ignoring trailing separators and inner "." components.
ComponentSpan last_component(std::string_view path) {
    std::size_t prefix = drive_prefix_length(path);
    std::size_t end = path.size();
    while (true) {
        while (end > prefix && is_separator(path[end - 1])) --end;
        std::size_t start = end;
        while (start > prefix && !is_separator(path[start - 1])) --start;
        std::string_view name = path.substr(start, end - start);
        // Steps back over a trailing ".": "a/b/." gives "b" at offset 2. A path that is just "."
        // keeps it as its name, since nothing lies before it.
        if (name == "." && start > 0) {
            end = start;
            continue;
        }
        return {start, name};
    }
}

// The last component when it is a normal name; no name for ".", ".." and a bare root.
ComponentSpan find_file_name(std::string_view path) {
    ComponentSpan last = last_component(path);
    if (last.name == "." || last.name == "..") last.name = {};
    return last;
}

// The text in front of position `end` without the separators before it; a root stays.
std::string_view directory_before(std::string_view path, std::size_t end) {
    std::size_t prefix = drive_prefix_length(path);
    std::size_t stop = end;
    while (stop > prefix && is_separator(path[stop - 1])) --stop;
    // For "/a" the loop strips the only separator; putting it back gives "/" rather than an empty
    // path, which would mean the working directory. "C:a" has no separator to restore and gives
    // "C:".
    if (stop == prefix && end > prefix) stop = prefix + 1;  // keep the root separator
    return path.substr(0, stop);
}

struct SplitName {
    std::string_view stem;
    std::optional<std::string_view> extension;  // none without a dot (a leading dot is no dot)
};

// Only the last dot splits: "a.tar.gz" has the extension "gz". ".qc" is all stem, and "arm." has
// an empty extension, which is not the same as none.
SplitName split_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    Components left(a), right(b);
    std::string_view x, y;
    while (true) {
        bool more_left = left.next(x);
        bool more_right = right.next(y);
        // One path ended first, so it is a mere prefix of the other, as "a" is of "a/b".
        if (more_left != more_right) return false;
        if (!more_left) return true;
        if (x != y) return false;
    }
}

// Must walk the same components as same_path, or paths that PathEqual calls equal could land in
// different buckets of a hash table. Multiplying after each xor makes the order of the components
// count.
std::size_t path_hash(std::string_view path) {
    Components components(path);
    std::string_view part;
    std::size_t hash = 14695981039346656037ULL;
    while (components.next(part)) {
        hash ^= std::hash<std::string_view>{}(part);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool is_absolute(std::string_view path) {
    std::size_t prefix = drive_prefix_length(path);
    return prefix < path.size() && is_separator(path[prefix]);
}

std::string base_directory(std::string_view input_path) {
    // Uses last_component rather than find_file_name, so ".." counts as a name here: "a/.." gives
    // "a", not ".".
    ComponentSpan last = last_component(input_path);
    if (last.name.empty()) return ".";
    return std::string(directory_before(input_path, last.start));
}

std::optional<std::string_view> file_extension(std::string_view path) {
    ComponentSpan file = find_file_name(path);
    if (file.name.empty()) return std::nullopt;
    return split_name(file.name).extension;
}

std::string join_path(std::string_view dir, std::string_view rest, char separator) {
    std::string joined(dir);
    // A separator after a bare "C:" would turn a path relative to the drive's current folder into
    // one from its root.
    bool bare_drive = dir.size() == 2 && drive_prefix_length(dir) == 2;
    if (!dir.empty() && !is_separator(dir.back()) && !bare_drive) joined += separator;
    joined += rest;
    return joined;
}

char separator_of(std::string_view path) {
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? native_separator : path[last];
}

// "models/arm.smd" becomes "models/arm_l.smd" where the native separator is '/'. A stem that is
// not valid UTF-8 is an error, but such an extension merely gives way to the default.
Result<std::string> output_path(std::string_view path, std::string_view default_extension,
                                PathForm form) {
    ComponentSpan file = find_file_name(path);
    if (file.name.empty()) return fail("missing file name");
    const SplitName split = split_name(file.name);
    const std::string_view stem = split.stem;
    if (!is_valid_utf8(stem)) return fail("missing file name");
    std::string_view extension = default_extension;
    if (split.extension && is_valid_utf8(*split.extension)) extension = *split.extension;
    std::string name;
    // The 3 is the length of "_l.".
    name.reserve(stem.size() + 3 + extension.size());
    name.append(stem).append("_l.").append(extension);
    // Keeps the front exactly as written: "a//b.smd" gives "a//b_l.smd", where the joined form
    // collapses the doubled separator.
    if (form == PathForm::as_written) return std::string(path.substr(0, file.start)) + name;
    return join_path(directory_before(path, file.start), name);
}

std::string with_extension(std::string_view path, std::string_view extension) {
    ComponentSpan file = find_file_name(path);
    if (file.name.empty()) return std::string(path);
    // Cuts right after the name, then appends without replacing an extension already there:
    // "head.v2" with "smd" gives "head.v2.smd".
    std::string result(path.substr(0, file.start + file.name.size()));
    result.append(".").append(extension);
    return result;
}

std::string_view directory_part(std::string_view path) {
    ComponentSpan file = find_file_name(path);
    // Without a file name, as in "a/..", the whole path already names a directory and is returned
    // unchanged.
    return file.name.empty() ? path : directory_before(path, file.start);
}

std::string_view file_name(std::string_view path) {
    return find_file_name(path).name;
}

std::string system_path(std::string_view path) {
    std::string converted(path);
#ifndef _WIN32
    // On POSIX a backslash is an ordinary file name character, so a path written with it would
    // otherwise name a single file.
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
#endif
    return converted;
}

}  // namespace ambimod
