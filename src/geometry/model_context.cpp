/*
 * Answers bone-name membership queries.
 */
#include "geometry/model_context.hpp"

#include "io/ascii.hpp"

namespace ambimod {

// A key stored with capitals would never match.
bool is_model_bone(const ModelContext& model, std::string_view name) {
    return model.bone_names.contains(lower_ascii(name));
}

}  // namespace ambimod
