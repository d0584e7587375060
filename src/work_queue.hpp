#pragma once

#include <deque>
#include <string>

namespace ambimod {

/// First-in first-out queue of the paths still to process; scripts append what they name.
struct WorkQueue {
    std::deque<std::string> paths;

    void push(std::string path) { paths.push_back(std::move(path)); }
    bool empty() const { return paths.empty(); }
    std::string take() {
        std::string front = std::move(paths.front());
        paths.pop_front();
        return front;
    }
};

}  // namespace ambimod
