#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "io/file_system.hpp"
#include "io/path.hpp"

namespace ambimod {

struct QueuedPath {
    std::string path;
    std::optional<FileIdentity> identity;  ///< as it was when the path was queued
};

/// First-in first-out queue of the paths still to process. It counts what it holds by path and
/// by file, so that the run can ask in constant time whether a file is still waiting.
class WorkQueue {
  public:
    void push(std::string path, std::optional<FileIdentity> identity) {
        ++paths_[path];
        if (identity) ++files_[*identity];
        entries_.push_back({std::move(path), identity});
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    QueuedPath take() {
        QueuedPath front = std::move(entries_.front());
        entries_.pop_front();
        release(paths_, front.path);
        if (front.identity) release(files_, *front.identity);
        return front;
    }

    bool holds(std::string_view path) const { return paths_.contains(path); }
    bool holds(const FileIdentity& identity) const { return files_.contains(identity); }

  private:
    template <class Map, class Key>
    static void release(Map& counts, const Key& key) {
        auto entry = counts.find(key);
        if (entry != counts.end() && --entry->second == 0) counts.erase(entry);
    }

    std::deque<QueuedPath> entries_;
    std::unordered_map<std::string, std::size_t, PathHash, PathEqual> paths_;
    std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> files_;
};

}  // namespace ambimod
