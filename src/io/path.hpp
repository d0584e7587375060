#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/error.hpp"

namespace ambimod {

// Paths follow the Windows component rules on every platform: '/' and '\' both separate, and a
// drive prefix ("C:") and a root exist. Joins use the platform's own separator.

#ifdef _WIN32
inline constexpr char native_separator = '\\';
#else
inline constexpr char native_separator = '/';
#endif

inline bool is_separator(char c) {
    return c == '/' || c == '\\';
}

/// Equal when both have the same component sequence: separators of either kind, repeated or
/// trailing separators and inner "." components do not count; ".." is an ordinary component;
/// letters are compared exactly.
bool same_path(std::string_view a, std::string_view b);

/// A hash over the same normalised component sequence as `same_path`.
std::size_t path_hash(std::string_view path);

struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return path_hash(path); }
};
struct PathEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return same_path(a, b); }
};

/// Starts with a separator, or with a drive prefix and a separator.
bool is_absolute(std::string_view path);

/// The directory against which script references resolve: the parent of the input path, which
/// is empty for a bare file name (so references resolve against the working directory), or "."
/// when the path has no file name at all (a root, a drive prefix, nothing).
std::string base_directory(std::string_view input_path);

/// The extension of the path's file name (after its last dot, not a leading dot); none when the
/// name has no dot or there is no file name.
std::optional<std::string_view> file_extension(std::string_view path);

/// The path with "." and `extension` put on its last name; separators and "." components after
/// that name are dropped ("head/" gives "head.smd"). A path without a file name stays as it is.
std::string with_extension(std::string_view path, std::string_view extension);

/// The path without its file name and without the separators in front of it; a root stays.
std::string_view directory_part(std::string_view path);

/// The last normal name of the path; empty when there is none (a root, "..", nothing).
std::string_view file_name(std::string_view path);

/// `dir` joined with `rest` by `separator`, the platform's by default (none added after an empty
/// `dir`, a trailing separator or a bare drive prefix).
std::string join_path(std::string_view dir, std::string_view rest,
                      char separator = native_separator);

/// The last separator the path writes; the platform's when it has none.
char separator_of(std::string_view path);

/// How `output_path` writes the path in front of the copy's name.
enum class PathForm {
    joined,      ///< the directory joined to the name by the platform's separator
    as_written,  ///< the path's text in front of its file name as it stands (a script's form)
};

/// The mirrored copy's path beside `path`: stem + "_l." + extension (the path's own, else
/// `default_extension`). Fails with "missing file name" when there is no file name.
Result<std::string> output_path(std::string_view path, std::string_view default_extension,
                                PathForm form = PathForm::joined);

/// The path as the operating system should see it: on POSIX every '\' becomes '/'.
std::string system_path(std::string_view path);

}  // namespace ambimod
