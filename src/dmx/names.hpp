#pragma once

// Side names inside one DMX name set: the flex controls of a model, its raw control names, its
// attachments. A name becomes its twin (side parts exchanged, `twin_name`) when the twin is a
// name of the same set, compared ignoring letter case; a name and its twin swap together.

#include <string>
#include <string_view>
#include <unordered_set>

namespace ambimod {

class NameSet {
  public:
    void add(std::string_view name);
    bool contains(std::string_view name) const;

    /// The name's twin when the twin is in the set, else the name itself.
    std::string mirrored(std::string_view name) const;

    /// A delta state's name is its raw control names joined by `_`: each of them mirrored, so
    /// that the new name is still such a join. A name that is not such a join is mirrored whole.
    std::string mirrored_join(std::string_view name) const;

  private:
    std::unordered_set<std::string> lowered_;
};

}  // namespace ambimod
