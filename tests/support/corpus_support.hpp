#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace ambimod::testing {

/// The shared corpus of real model sources, read in place beside the repository.
inline std::filesystem::path corpus_root() {
    return std::filesystem::path(AMBIMOD_SOURCE_DIR) / ".." / "shared" / "corpus";
}

/// Whether the path's extension is one of `extensions` (".smd", ...), in any letter case.
inline bool has_extension(const std::filesystem::path& path,
                          std::initializer_list<const char*> extensions) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* e) { return extension == e; });
}

}  // namespace ambimod::testing
